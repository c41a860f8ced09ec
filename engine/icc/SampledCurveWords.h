#pragma once

// A sampled tone curve's 16-bit evaluation of every word, as Little CMS's linear
// interpolation in the curve's table of entries works it out (LinLerp1D), and the floats
// of many words: the two tables a staged pipeline looks a sampled curve up in. Each is
// worked out eight words at a time in AVX2's lanes where the processor has it, in the
// same integer and floating-point operations as word by word.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelmo {

// The interpolation of each word w in the table of entries into out[w]: the word scaled
// to the table's domain in 16.16 fixed point, and the step between two entries rounded,
// in Little CMS's integer operations; and in cellStarts the first word of each cell of
// the table after the first that a word falls in, rising. False, and nothing written,
// for fewer than two entries or more than 32,768, whose scaled words would pass an int.
bool lerpEveryWord(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts);

// out[i] = float(words[i]) / 65535.0f for count words (PipelineStages::wordValue).
void wordValues(const uint16_t* words, float* out, size_t count);

// The word by word forms of both, for comparing the lanes with.
bool lerpEveryWordAlone(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts);
void wordValuesAlone(const uint16_t* words, float* out, size_t count);

}   // namespace trelmo
