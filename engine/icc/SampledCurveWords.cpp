#include "engine/icc/SampledCurveWords.h"

#include "engine/threads/Avx2Forms.h"

#if defined(TRELMO_AVX2_FORMS)
#include <immintrin.h>
#endif

namespace trelmo {
namespace {

float valueOf(uint16_t w) { return float(double(w) * (1.0 / 65535.0)); }

// Word w's interpolation, and the cell of the table it falls in.
[[gnu::always_inline]] inline uint16_t lerpWord(const uint16_t* table, uint32_t domain, uint32_t w, int& at) {
    int fixed = int(domain * w);
    fixed += (fixed + 0x7fff) / 0xffff;
    at = fixed >> 16;
    const int rest = fixed & 0xffff;
    const uint16_t low = table[at], high = table[at + 1];
    const uint32_t step = uint32_t(high - low) * uint32_t(rest) + 0x8000u;
    return uint16_t((step >> 16) + low);
}

// Words w to 65,534 one at a time after a word of cell `cell`, each word that starts a
// cell written at `start`, then the last word; answers the end of the starts written.
uint32_t* lerpWordsFrom(const uint16_t* table, uint32_t domain, uint32_t w, int cell, uint16_t* out, uint32_t* start) {
    for (; w < 65535; w++) {
        int at;
        out[w] = lerpWord(table, domain, w, at);
        *start = w;
        start += at != cell;
        cell = at;
    }
    out[65535] = table[domain];
    return start;
}

}   // namespace

bool lerpEveryWordAlone(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts) {
    if (!table || entries < 2 || entries > 32768)
        return false;
    const uint32_t domain = entries - 1;
    // A word's cell is never below the last word's, nor more than one above it (the
    // domain is less than the words).
    cellStarts.assign(entries, 0);
    const uint32_t* end = lerpWordsFrom(table, domain, 0, 0, out, cellStarts.data());
    cellStarts.resize(size_t(end - cellStarts.data()));
    return true;
}

void wordValuesAlone(const uint16_t* words, float* out, size_t count) {
    for (size_t i = 0; i < count; i++)
        out[i] = valueOf(words[i]);
}

#if !defined(TRELMO_AVX2_FORMS)
bool lerpEveryWord(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts) {
    return lerpEveryWordAlone(table, entries, out, cellStarts);
}

void wordValues(const uint16_t* words, float* out, size_t count) { wordValuesAlone(words, out, count); }
#else
namespace {
TRELMO_AVX2_BEGIN

// lerpEveryWordAlone eight words at a time. The scaled word plus 0x7fff stays below
// 2^31 + 2^16, where (x + 1 + (x >> 16)) >> 16 is x / 65535; the two entries around a word
// are one read of two words (the cell below the last entry ends at it).
bool lerpEveryWordLanes(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts) {
    if (!table || entries < 2 || entries > 32768)
        return false;
    const uint32_t domain = entries - 1;
    cellStarts.resize(entries);
    uint32_t* start = cellStarts.data();
    const __m256i domains = _mm256_set1_epi32(int(domain)), half = _mm256_set1_epi32(0x7fff);
    const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xffff), round = _mm256_set1_epi32(0x8000);
    const __m256i previousLane = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    __m256i words = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i eight = _mm256_set1_epi32(8);
    // The cell of the word before the lanes' first, in lane 7.
    __m256i before = _mm256_setzero_si256();
    const auto* pairs = reinterpret_cast<const int*>(table);
    uint32_t w = 0;
    for (; w + 8 <= 65535; w += 8, words = _mm256_add_epi32(words, eight)) {
        const __m256i scaled = _mm256_mullo_epi32(words, domains);
        const __m256i x = _mm256_add_epi32(scaled, half);
        const __m256i fixed = _mm256_add_epi32(
            scaled, _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 16)), 16));
        const __m256i at = _mm256_srli_epi32(fixed, 16), rest = _mm256_and_si256(fixed, low16);
        const __m256i pair = _mm256_i32gather_epi32(pairs, at, 2);
        const __m256i low = _mm256_and_si256(pair, low16), high = _mm256_srli_epi32(pair, 16);
        const __m256i step = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(high, low), rest), round);
        const __m256i result = _mm256_and_si256(_mm256_add_epi32(_mm256_srli_epi32(step, 16), low), low16);
        const __m256i packed = _mm256_packus_epi32(result, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w),
                         _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)));
        // Each lane's cell beside the cell of the word before it.
        const __m256i shifted = _mm256_permutevar8x32_epi32(at, previousLane);
        const __m256i previous = _mm256_blend_epi32(shifted, _mm256_permutevar8x32_epi32(before, previousLane), 1);
        for (unsigned moved = unsigned(~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(at, previous)))) & 0xffu;
             moved != 0; moved &= moved - 1)
            *start++ = w + uint32_t(__builtin_ctz(moved));
        before = at;
    }
    start = lerpWordsFrom(table, domain, w, _mm256_extract_epi32(before, 7), out, start);
    cellStarts.resize(size_t(start - cellStarts.data()));
    return true;
}

void wordValuesLanes(const uint16_t* words, float* out, size_t count) {
    const __m256d scale = _mm256_set1_pd(1.0 / 65535.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)));
        const __m128 lowHalf = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(w)), scale));
        const __m128 highHalf = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1)), scale));
        _mm256_storeu_ps(out + i, _mm256_set_m128(highHalf, lowHalf));
    }
    for (; i < count; i++)
        out[i] = valueOf(words[i]);
}

TRELMO_AVX2_END
}   // namespace

bool lerpEveryWord(const uint16_t* table, uint32_t entries, uint16_t* out, std::vector<uint32_t>& cellStarts) {
    return processorHasAvx2() ? lerpEveryWordLanes(table, entries, out, cellStarts)
                              : lerpEveryWordAlone(table, entries, out, cellStarts);
}

void wordValues(const uint16_t* words, float* out, size_t count) {
    if (processorHasAvx2())
        wordValuesLanes(words, out, count);
    else
        wordValuesAlone(words, out, count);
}
#endif

}   // namespace trelmo
