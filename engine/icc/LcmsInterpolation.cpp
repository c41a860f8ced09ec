#include "engine/icc/LcmsInterpolation.h"

#include <lcms2_plugin.h>

#include "engine/threads/Avx2Forms.h"

#if defined(TRELMO_AVX2_FORMS)
#include <immintrin.h>
#endif

namespace trelmo {

void Table16Interpolation::each(const uint16_t* const in[3], uint16_t* const out[3], int count) const {
    eachThrough(in, nullptr, nullptr, out, count);
}

void Table16Interpolation::eachThrough(const uint16_t* const in[3], const uint16_t* const inMap[3],
                                       const uint16_t* const outMap[3], uint16_t* const out[3], int count) const {
    if (processorHasAvx2()) {
        eachInLanes(in, inMap, outMap, out, count);
        return;
    }
    for (int j = 0; j < count; j++)
        oneThrough(in, inMap, outMap, out, j);
}

void Table16Interpolation::alongEach(int c, const uint16_t* in, uint16_t* out, int count) const {
    if (processorHasAvx2()) {
        alongInLanes(c, in, out, count);
        return;
    }
    alongOneByOne(c, in, out, 0, count);
}

void Table16Interpolation::alongOneByOne(int c, const uint16_t* in, uint16_t* out, int from, int count) const {
    for (int j = from; j < count; j++)
        out[j] = along(c, in ? in[j] : uint16_t(j));
}

#if !defined(TRELMO_AVX2_FORMS)
void Table16Interpolation::alongInLanes(int c, const uint16_t* in, uint16_t* out, int count) const {
    alongOneByOne(c, in, out, 0, count);
}

void Table16Interpolation::eachInLanes(const uint16_t* const in[3], const uint16_t* const inMap[3],
                                       const uint16_t* const outMap[3], uint16_t* const out[3], int count) const {
    for (int j = 0; j < count; j++)
        oneThrough(in, inMap, outMap, out, j);
}
#else
TRELMO_AVX2_BEGIN
namespace {

// Axis's node, step and rest in each lane. The word's scaled value is below 2^24 (at most
// 255 nodes), where (x + 1 + (x >> 16)) >> 16 is x / 65535.
struct AxisLanes {
    __m256i node, step, rest;
};

[[gnu::always_inline]] inline AxisLanes axisLanes(__m256i word, uint32_t domain, uint32_t stride) {
    const __m256i scaled = _mm256_mullo_epi32(word, _mm256_set1_epi32(int(domain)));
    const __m256i x = _mm256_add_epi32(scaled, _mm256_set1_epi32(0x7fff));
    const __m256i quotient =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 16)), 16);
    const __m256i fixed = _mm256_add_epi32(scaled, quotient);
    const __m256i strides = _mm256_set1_epi32(int(stride));
    const __m256i top = _mm256_cmpeq_epi32(word, _mm256_set1_epi32(0xffff));
    return {_mm256_mullo_epi32(_mm256_srli_epi32(fixed, 16), strides), _mm256_andnot_si256(top, strides),
            _mm256_and_si256(fixed, _mm256_set1_epi32(0xffff))};
}

[[gnu::always_inline]] inline __m256i wordsAt(const uint16_t* from) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// A node's three words in each lane: each lane's four words from the node read at once
// (the fourth the next node's, or the word past the table's end, which the table holds),
// and the eight lanes' reads turned into words side by side: fewer reads than gathers
// of the words would take.
struct Corner {
    __m256i v[3];
};

[[gnu::always_inline]] inline Corner cornerAt(const uint16_t* table, __m256i offset) {
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    auto two = [table, &at](int first) {
        const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + at[first]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(one), reinterpret_cast<const double*>(table + at[first + 1])));
    };
    // Lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, four words each.
    const __m256i near = _mm256_inserti128_si256(_mm256_castsi128_si256(two(0)), two(4), 1);
    const __m256i far = _mm256_inserti128_si256(_mm256_castsi128_si256(two(2)), two(6), 1);
    // Lanes 0, 2 | 4, 6 word by word, and 1, 3 | 5, 7.
    const __m256i even = _mm256_unpacklo_epi16(near, far), odd = _mm256_unpackhi_epi16(near, far);
    // Words 0 and 1 of lanes 0 to 3 | 4 to 7, and words 2 and 3.
    const __m256i first = _mm256_unpacklo_epi16(even, odd), second = _mm256_unpackhi_epi16(even, odd);
    const __m256i zero = _mm256_setzero_si256();
    return {{_mm256_unpacklo_epi16(first, zero), _mm256_unpackhi_epi16(first, zero), _mm256_unpacklo_epi16(second, zero)}};
}

// The two nodes a step apart along the third input, whose words lie side by side (a
// node's three, then the next node's three), in each lane: each lane's eight words from
// the first node read at once, and the eight lanes' reads turned into the six words side
// by side, lanes in order: the first node's three, then the second's.
struct CornerPair {
    __m256i v[6];
};

[[gnu::always_inline]] inline CornerPair cornerPairAt(const uint16_t* const at[8], size_t offset) {
    auto two = [&at, offset](int low) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at[low] + offset))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[low + 4] + offset)), 1);
    };
    // Lanes 0 | 4, 1 | 5, 2 | 6 and 3 | 7: eight words each.
    const __m256i l04 = two(0), l15 = two(1), l26 = two(2), l37 = two(3);
    // Words 0 to 3 and 4 to 7 of lanes 0, 1 | 4, 5 interleaved; the same of lanes 2, 3 | 6, 7.
    const __m256i a = _mm256_unpacklo_epi16(l04, l15), b = _mm256_unpackhi_epi16(l04, l15);
    const __m256i c = _mm256_unpacklo_epi16(l26, l37), d = _mm256_unpackhi_epi16(l26, l37);
    // Words 0 and 1, 2 and 3, 4 and 5 of lanes 0 to 3 | 4 to 7, each word's four side by side.
    const __m256i w01 = _mm256_unpacklo_epi32(a, c), w23 = _mm256_unpackhi_epi32(a, c);
    const __m256i w45 = _mm256_unpacklo_epi32(b, d);
    const __m256i zero = _mm256_setzero_si256();
    return {{_mm256_unpacklo_epi16(w01, zero), _mm256_unpackhi_epi16(w01, zero), _mm256_unpacklo_epi16(w23, zero),
             _mm256_unpackhi_epi16(w23, zero), _mm256_unpacklo_epi16(w45, zero), _mm256_unpackhi_epi16(w45, zero)}};
}

}   // namespace

// Eight colours' words of one input, each through the map where there is one. The map
// is read a word at a time: eight reads take less time than a gather of eight, and the
// words are put together in two 64-bit registers, not through memory, where a read of
// the eight words stored one by one would wait for the stores.
[[gnu::always_inline]] inline __m256i inputWords(const uint16_t* in, const uint16_t* map) {
    if (!map)
        return wordsAt(in);
    uint64_t low = 0, high = 0;
    for (int i = 0; i < 4; i++) {
        low |= uint64_t(map[in[i]]) << (16 * i);
        high |= uint64_t(map[in[i + 4]]) << (16 * i);
    }
    return _mm256_cvtepu16_epi32(_mm_set_epi64x(int64_t(high), int64_t(low)));
}

void Table16Interpolation::alongInLanes(int c, const uint16_t* in, uint16_t* out, int count) const {
    // along()'s steps in each lane: the word at the node below and at the next one along
    // input c (two words read at once from the copy, whose word past the end is there to
    // be read), their difference times the rest, rounded as the table's way of
    // interpolating rounds it.
    const __m256i mask = _mm256_set1_epi32(0xffff);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const auto* words = reinterpret_cast<const int*>(mTable + c);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256i word = in ? wordsAt(in + j) : _mm256_add_epi32(_mm256_set1_epi32(j), lanes);
        const AxisLanes a = axisLanes(word, mDomain[c], mStride[c]);
        const __m256i low = _mm256_and_si256(_mm256_i32gather_epi32(words, a.node, 2), mask);
        const __m256i high =
            _mm256_and_si256(_mm256_i32gather_epi32(words, _mm256_add_epi32(a.node, a.step), 2), mask);
        const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(high, low), a.rest);
        __m256i moved;
        if (mTrilinear) {
            moved = _mm256_srai_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(0x8000)), 16);
        } else {
            const __m256i rest = _mm256_add_epi32(product, _mm256_set1_epi32(0x8001));
            moved = _mm256_srai_epi32(_mm256_add_epi32(rest, _mm256_srai_epi32(rest, 16)), 16);
        }
        const __m256i result = _mm256_and_si256(_mm256_add_epi32(low, moved), mask);
        const __m256i packed = _mm256_packus_epi32(result, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)));
    }
    alongOneByOne(c, in, out, j, count);
}

void Table16Interpolation::eachInLanes(const uint16_t* const in[3], const uint16_t* const inMap[3],
                                       const uint16_t* const outMap[3], uint16_t* const out[3], int count) const {
    const __m256i mask = _mm256_set1_epi32(0xffff);
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const AxisLanes a[3] = {
            axisLanes(inputWords(in[0] + j, inMap ? inMap[0] : nullptr), mDomain[0], mStride[0]),
            axisLanes(inputWords(in[1] + j, inMap ? inMap[1] : nullptr), mDomain[1], mStride[1]),
            axisLanes(inputWords(in[2] + j, inMap ? inMap[2] : nullptr), mDomain[2], mStride[2])};
        const __m256i base = _mm256_add_epi32(_mm256_add_epi32(a[0].node, a[1].node), a[2].node);
        __m256i result[3];
        if (mTrilinear) {
            // trilinear's steps, each rounded to a word.
            auto lerp = [&](__m256i rest, __m256i low, __m256i high) {
                const __m256i moved = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(high, low), rest), _mm256_set1_epi32(0x8000)),
                    16);
                return _mm256_and_si256(_mm256_add_epi32(low, moved), mask);
            };
            // Every step is taken whole, the top word's too: there the rest is zero, and a
            // step of no rest gives the low corner's word whatever the high one holds, as
            // the step of none the top word takes. The third input's step is the three
            // words of a node, so each pair of corners along it is read at once.
            alignas(32) uint32_t node[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(node), base);
            const size_t y = mStride[1], x = mStride[0];
            const uint16_t* at[8];
            for (int i = 0; i < 8; i++)
                at[i] = mTable + node[i];
            const CornerPair d00 = cornerPairAt(at, 0), d01 = cornerPairAt(at, y);
            const CornerPair d10 = cornerPairAt(at, x), d11 = cornerPairAt(at, x + y);
            for (int c = 0; c < 3; c++) {
                // The pair's first node is the corner low along the third input.
                const __m256i dx00 = lerp(a[0].rest, d00.v[c], d10.v[c]), dx01 = lerp(a[0].rest, d00.v[c + 3], d10.v[c + 3]);
                const __m256i dx10 = lerp(a[0].rest, d01.v[c], d11.v[c]), dx11 = lerp(a[0].rest, d01.v[c + 3], d11.v[c + 3]);
                const __m256i dxy0 = lerp(a[1].rest, dx00, dx10), dxy1 = lerp(a[1].rest, dx01, dx11);
                result[c] = lerp(a[2].rest, dxy0, dxy1);
            }
        } else {
            // tetrahedral's sum v1 (r1 - r2) + v2 (r2 - r3) + v3 r3 - v0 r1 modulo 2^32: r1
            // the largest rest and r3 the least, the first corner a step along the input of
            // the largest, the second a step along every input but the least's, the third a
            // step along all three. Where rests tie, the factor that tells the ways apart is
            // zero, so that either way gives the same sum.
            const __m256i rx = a[0].rest, ry = a[1].rest, rz = a[2].rest;
            const __m256i r1 = _mm256_max_epi32(_mm256_max_epi32(rx, ry), rz);
            const __m256i r3 = _mm256_min_epi32(_mm256_min_epi32(rx, ry), rz);
            const __m256i r2 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(rx, ry), rz), r1), r3);
            // x the largest where rx >= ry and rx >= rz, else y where ry >= rz, else z; the
            // least likewise.
            const __m256i xAbove = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_max_epi32(rx, ry), rx),
                                                    _mm256_cmpeq_epi32(_mm256_max_epi32(rx, rz), rx));
            const __m256i yAboveZ = _mm256_cmpeq_epi32(_mm256_max_epi32(ry, rz), ry);
            const __m256i first =
                _mm256_blendv_epi8(_mm256_blendv_epi8(a[2].step, a[1].step, yAboveZ), a[0].step, xAbove);
            const __m256i xBelow = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epi32(rx, ry), rx),
                                                    _mm256_cmpeq_epi32(_mm256_min_epi32(rx, rz), rx));
            const __m256i yBelowZ = _mm256_cmpeq_epi32(_mm256_min_epi32(ry, rz), ry);
            const __m256i last =
                _mm256_blendv_epi8(_mm256_blendv_epi8(a[2].step, a[1].step, yBelowZ), a[0].step, xBelow);
            const __m256i all = _mm256_add_epi32(_mm256_add_epi32(a[0].step, a[1].step), a[2].step);
            const Corner v0 = cornerAt(mTable, base);
            const Corner v1 = cornerAt(mTable, _mm256_add_epi32(base, first));
            const Corner v2 = cornerAt(mTable, _mm256_add_epi32(base, _mm256_sub_epi32(all, last)));
            const Corner v3 = cornerAt(mTable, _mm256_add_epi32(base, all));
            const __m256i f1 = _mm256_sub_epi32(r1, r2), f2 = _mm256_sub_epi32(r2, r3);
            for (int c = 0; c < 3; c++) {
                __m256i rest = _mm256_add_epi32(_mm256_mullo_epi32(v1.v[c], f1), _mm256_mullo_epi32(v2.v[c], f2));
                rest = _mm256_add_epi32(rest, _mm256_add_epi32(_mm256_mullo_epi32(v3.v[c], r3), _mm256_set1_epi32(0x8001)));
                rest = _mm256_sub_epi32(rest, _mm256_mullo_epi32(v0.v[c], r1));
                const __m256i moved = _mm256_srai_epi32(_mm256_add_epi32(rest, _mm256_srai_epi32(rest, 16)), 16);
                result[c] = _mm256_and_si256(_mm256_add_epi32(v0.v[c], moved), mask);
            }
        }
        for (int c = 0; c < 3; c++) {
            if (outMap) {
                // Each lane's word through the map, a read at a time.
                alignas(32) uint32_t words[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(words), result[c]);
                const uint16_t* map = outMap[c];
                uint16_t* to = out[c] + j;
                for (int i = 0; i < 8; i++)
                    to[i] = map[words[i]];
                continue;
            }
            // The words of the eight lanes, each below 65536, packed in order.
            const __m256i packed = _mm256_packus_epi32(result[c], result[c]);
            const __m128i eight = _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + j), eight);
        }
    }
    for (; j < count; j++)
        oneThrough(in, inMap, outMap, out, j);
}
TRELMO_AVX2_END
#endif

std::optional<Table16Interpolation> Table16Interpolation::of(const _cms_interp_struc* table) {
    // A node's three words lie side by side, the third input's nodes one after the other.
    if (!table || table->nInputs != 3 || table->nOutputs != 3 || (table->dwFlags & CMS_LERP_FLAGS_FLOAT) ||
        !table->Table || !table->Interpolation.Lerp16 || table->opta[0] != 3)
        return std::nullopt;
    Table16Interpolation made;
    for (int i = 0; i < 3; i++) {
        if (table->Domain[i] < 1 || table->Domain[i] > 255)
            return std::nullopt;
        made.mDomain[i] = table->Domain[i];
    }
    // A copy with words more, zeros, which the lanes' reads reach past the last node: four
    // words at a node, and for trilinear tables eight words at each corner of a cell whose
    // steps along the first two inputs are taken at their top word too.
    const size_t words = size_t(table->Domain[0] + 1) * (table->Domain[1] + 1) * (table->Domain[2] + 1) * 3;
    const auto* from = static_cast<const uint16_t*>(table->Table);
    auto copy = std::make_shared<std::vector<uint16_t>>(from, from + words);
    copy->resize(words + size_t(table->opta[2]) + size_t(table->opta[1]) + 8, 0);
    made.mTable = copy->data();
    made.mCopy = std::move(copy);
    made.mStride[0] = table->opta[2];
    made.mStride[1] = table->opta[1];
    made.mStride[2] = table->opta[0];
    made.mTrilinear = (table->dwFlags & CMS_LERP_FLAGS_TRILINEAR) != 0;
    made.mSeparable = true;
    for (uint32_t i = 0; made.mSeparable && i <= made.mDomain[0]; i++)
        for (uint32_t j = 0; made.mSeparable && j <= made.mDomain[1]; j++)
            for (uint32_t k = 0; made.mSeparable && k <= made.mDomain[2]; k++) {
                const uint32_t along[3] = {i * made.mStride[0], j * made.mStride[1], k * made.mStride[2]};
                const uint16_t* node = made.mTable + along[0] + along[1] + along[2];
                for (uint32_t c = 0; c < 3; c++)
                    made.mSeparable = made.mSeparable && node[c] == made.mTable[along[c] + c];
            }

    auto same = [&](const uint16_t in[3]) {
        uint16_t expected[3], got[3];
        table->Interpolation.Lerp16(in, expected, table);
        made(in, got);
        for (int c = 0; c < 3; c++)
            if (got[c] != expected[c] || (made.mSeparable && made.along(c, in[c]) != expected[c]))
                return false;
        return true;
    };
    const uint16_t edges[] = {0, 1, 0x7fff, 0x8000, 0xfffe, 0xffff};
    for (uint16_t a : edges)
        for (uint16_t b : edges)
            for (uint16_t c : edges) {
                const uint16_t in[3] = {a, b, c};
                if (!same(in))
                    return std::nullopt;
            }
    // Words between, some with two inputs alike (their cells' fractions tie).
    uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return uint16_t(state >> 16);
    };
    for (int i = 0; i < 512; i++) {
        uint16_t in[3] = {next(), next(), next()};
        if (i % 4 == 0)
            in[1] = in[0];
        if (!same(in))
            return std::nullopt;
    }
    return made;
}

}   // namespace trelmo
