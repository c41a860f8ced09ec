#pragma once

// Stages of Little CMS's float pipelines worked out for sixteen colours at once, each
// colour's channel in a lane of doubles, with the same IEEE operations in the same order
// as the one-colour code of PipelineStages and LcmsFormulas (no contraction into fused
// operations): each lane's float is the one-colour code's float, bit for bit. The colours
// go channel by channel (in[c][j]: channel c of colour j).

#include <cstdint>

namespace trelmo::stagelanes {

inline constexpr int kStageLanes = 16;
using Lanes = float[kStageLanes];

// A matrix stage (row r: 0 + in0 m[3r] + in1 m[3r+1] + in2 m[3r+2], then the offset
// where there is one), each sum rounded to a float.
void matrix(const double m[9], const double* offset, const Lanes in[3], Lanes out[3]);
// SampledCurve::lookup of each value: where its result lies in a table of 65,536.
void lookups(const Lanes in, uint32_t at[kStageLanes]);
// PipelineStages::wordValue of each value's lookup word: a 16-bit table that gives
// every word back.
void wordsBack(const Lanes in, Lanes out);
// The change from L*a*b* to XYZ in the module's float encodings (labToXyz).
void labToXyz(const Lanes in[3], Lanes out[3]);
// The change from XYZ to L*a*b* in the module's float encodings as xyzToLabEncoded
// works it out, for the lanes where it gives its floats: bit j of the result is set
// where colour j's floats are in out, clear where the caller takes another path.
unsigned xyzToLab(const Lanes in[3], Lanes out[3]);

// PipelineStages::wordValue of each of the 16-bit words.
void fromWords(const uint16_t words[kStageLanes], Lanes out);
// tsk_ColorWorld_MAX::toWord of each float: rounded half up, 0 for what is not above
// zero (NaN too), 65535 from there up.
void toWords(const Lanes in, uint16_t words[kStageLanes]);
// tsk_GamutChecker::encodeLab of each colour (L*, a*, b*) into its words.
void encodeLab(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
               uint16_t outL[kStageLanes], uint16_t outA[kStageLanes], uint16_t outB[kStageLanes]);
// tsk_GamutChecker::decodeLab of each colour's words (L*, a*, b*).
void decodeLab(const uint16_t L[kStageLanes], const uint16_t a[kStageLanes], const uint16_t b[kStageLanes],
               double outL[kStageLanes], double outA[kStageLanes], double outB[kStageLanes]);
// The colours (bit j for colour j) whose words, decoded as decodeLab decodes them, differ
// from their L*, a*, b* by a square below bound: dL dL + da da + db db, in that order.
unsigned labWithin(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
                   const uint16_t wordsL[kStageLanes], const uint16_t wordsA[kStageLanes],
                   const uint16_t wordsB[kStageLanes], double bound);

}   // namespace trelmo::stagelanes
