#pragma once

// Little CMS's 16-bit interpolation in a colour table of three inputs and three outputs,
// tetrahedral or trilinear as it chooses, in the same integer arithmetic, so that each
// output word is its own; inline, for the staged pipelines' steps.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <lcms2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct _cms_interp_struc;

namespace trelmo {

class Table16Interpolation {
public:
    // The table's interpolation where it is Little CMS's own of a 16-bit table of three
    // inputs and three outputs and gives its words for a spread of inputs (the corners,
    // the top edge, where the cell's far side is the cell itself, and words between);
    // none otherwise.
    static std::optional<Table16Interpolation> of(const _cms_interp_struc* table);

    [[gnu::always_inline]] void operator()(const uint16_t in[3], uint16_t out[3]) const {
        if (mTrilinear)
            trilinear(in, out);
        else
            tetrahedral(in, out);
    }

    // operator() for count colours given input by input (in[k][j]: input k of colour j),
    // into out[c][j]: eight colours at a time in the lanes of AVX2 where the processor has
    // it, in the same integer operations, so that each word is operator()'s.
    void each(const uint16_t* const in[3], uint16_t* const out[3], int count) const;
    // each() between two maps of words: input k of colour j is inMap[k][in[k][j]], and
    // out[c][j] is outMap[c] of output c's word. Each map holds 65,536 words.
    void eachThrough(const uint16_t* const in[3], const uint16_t* const inMap[3], const uint16_t* const outMap[3],
                     uint16_t* const out[3], int count) const;

    // Whether each output follows its own input alone: at every node, output c holds the
    // word of the node that shares only its place along input c. For such a table (the
    // generic XYZ and L*a*b* profiles' tables are) every difference between corners but
    // the one along input c is zero for output c, in either way of interpolating, so the
    // interpolation of output c is a step along input c alone: along().
    bool separable() const { return mSeparable; }
    // What along() reads for output c: how it interpolates, input c's nodes less one, and
    // output c's word at each node along input c.
    std::vector<uint16_t> alongKey(int c) const {
        std::vector<uint16_t> key = {uint16_t(mTrilinear), uint16_t(mDomain[c])};
        for (uint32_t i = 0; i <= mDomain[c]; i++)
            key.push_back(mTable[i * mStride[c] + uint32_t(c)]);
        return key;
    }
    // Output c of a separable table for the word of input c, as operator() gives it.
    [[gnu::always_inline]] uint16_t along(int c, uint16_t word) const {
        const Axis a = axis(c, word);
        const int32_t low = mTable[a.node + uint32_t(c)], high = mTable[a.node + a.step + uint32_t(c)];
        if (mTrilinear)
            return uint16_t(low + (int32_t(uint32_t(high - low) * uint32_t(a.rest) + 0x8000u) >> 16));
        const int32_t rest = int32_t(uint32_t(high - low) * uint32_t(a.rest) + 0x8001u);
        return uint16_t(low + (int32_t(uint32_t(rest) + uint32_t(rest >> 16)) >> 16));
    }

    // along() for count words of input c, in[j] (or j itself where in is none) into
    // out[j]: eight words at a time in the lanes of AVX2 where the processor has it, in the
    // same integer operations.
    void alongEach(int c, const uint16_t* in, uint16_t* out, int count) const;

private:
    Table16Interpolation() = default;
    void alongInLanes(int c, const uint16_t* in, uint16_t* out, int count) const;
    // alongEach's words from `from` up to count, one at a time.
    void alongOneByOne(int c, const uint16_t* in, uint16_t* out, int from, int count) const;
    // each() for eight colours at a time in AVX2's lanes; the colours past the last eight
    // go through operator().
    void eachInLanes(const uint16_t* const in[3], const uint16_t* const inMap[3], const uint16_t* const outMap[3],
                     uint16_t* const out[3], int count) const;
    // operator() of colour j between the maps (none: the words themselves).
    void oneThrough(const uint16_t* const in[3], const uint16_t* const inMap[3], const uint16_t* const outMap[3],
                    uint16_t* const out[3], int j) const {
        uint16_t words[3], result[3];
        for (int k = 0; k < 3; k++)
            words[k] = inMap ? inMap[k][in[k][j]] : in[k][j];
        (*this)(words, result);
        for (int c = 0; c < 3; c++)
            out[c][j] = outMap ? outMap[c][result[c]] : result[c];
    }

    // Where a word falls in the table along one input: the node below it (as an offset
    // into the table), the step to the next node (none at the top word), and how far
    // along the cell it lies in 16.16 fixed point, as Little CMS works them out.
    // (Little CMS works in signed integers; every value here is positive.)
    struct Axis {
        uint32_t node, step;
        int32_t rest;
    };
    Axis axis(int input, uint16_t word) const {
        const uint32_t scaled = uint32_t(word) * mDomain[input];
        const uint32_t fixed = scaled + (scaled + 0x7fff) / 0xffff;
        const uint32_t stride = mStride[input];
        return {stride * (fixed >> 16), word == 0xffff ? 0 : stride, int32_t(fixed & 0xffff)};
    }

    // The cell's corners are visited from its lowest along the inputs in the order of
    // how far along each the colour lies, farthest first; where two lie equally far,
    // either order gives the same sum. Products and sums wrap as 32-bit integers do in
    // Little CMS's arithmetic.
    [[gnu::always_inline]] void tetrahedral(const uint16_t in[3], uint16_t out[3]) const {
        const Axis a[3] = {axis(0, in[0]), axis(1, in[1]), axis(2, in[2])};
        int first = 0, second = 1, third = 2;
        if (a[second].rest > a[first].rest)
            std::swap(first, second);
        if (a[third].rest > a[second].rest) {
            std::swap(second, third);
            if (a[second].rest > a[first].rest)
                std::swap(first, second);
        }
        const uint16_t* t = mTable + a[0].node + a[1].node + a[2].node;
        const uint32_t o1 = a[first].step, o2 = o1 + a[second].step, o3 = o2 + a[third].step;
        const uint32_t r1 = uint32_t(a[first].rest), r2 = uint32_t(a[second].rest), r3 = uint32_t(a[third].rest);
#if defined(__SSE2__)
        // The three outputs side by side. Modulo 2^32 the sum is
        // v1 (r1 - r2) + v2 (r2 - r3) + v3 r3 - v0 r1, each factor a word (r1 >= r2 >= r3),
        // so each product is a 16-bit multiplication's low and high halves put together.
        auto corner = [t](uint32_t offset) {
            uint32_t low;
            std::memcpy(&low, t + offset, sizeof low);
            return _mm_insert_epi16(_mm_cvtsi32_si128(int(low)), t[offset + 2], 2);
        };
        auto times = [](__m128i v, uint32_t factor) {
            const __m128i f = _mm_set1_epi16(int16_t(uint16_t(factor)));
            return _mm_unpacklo_epi16(_mm_mullo_epi16(v, f), _mm_mulhi_epu16(v, f));
        };
        const __m128i v0 = corner(0);
        __m128i rest = _mm_add_epi32(times(corner(o1), r1 - r2), times(corner(o2), r2 - r3));
        rest = _mm_add_epi32(rest, _mm_add_epi32(times(corner(o3), r3), _mm_set1_epi32(0x8001)));
        rest = _mm_sub_epi32(rest, times(v0, r1));
        const __m128i moved = _mm_srai_epi32(_mm_add_epi32(rest, _mm_srai_epi32(rest, 16)), 16);
        const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(v0, _mm_setzero_si128()), moved);
        out[0] = uint16_t(_mm_extract_epi16(sum, 0));
        out[1] = uint16_t(_mm_extract_epi16(sum, 2));
        out[2] = uint16_t(_mm_extract_epi16(sum, 4));
#else
        for (int c = 0; c < 3; c++) {
            const int32_t v0 = t[c], v1 = t[o1 + c], v2 = t[o2 + c], v3 = t[o3 + c];
            const int32_t rest = int32_t(uint32_t(v1 - v0) * r1 + uint32_t(v2 - v1) * r2 + uint32_t(v3 - v2) * r3 + 0x8001u);
            out[c] = uint16_t(v0 + (int32_t(uint32_t(rest) + uint32_t(rest >> 16)) >> 16));
        }
#endif
    }

    // Along the first input, then the second, then the third, each step rounded to a word.
    [[gnu::always_inline]] void trilinear(const uint16_t in[3], uint16_t out[3]) const {
        const Axis x = axis(0, in[0]), y = axis(1, in[1]), z = axis(2, in[2]);
        const uint16_t* t = mTable + x.node + y.node + z.node;
        auto lerp = [](int32_t rest, int32_t low, int32_t high) {
            return int32_t(uint16_t(low + (int32_t(uint32_t(high - low) * uint32_t(rest) + 0x8000u) >> 16)));
        };
        for (int c = 0; c < 3; c++) {
            const int32_t d000 = t[c], d001 = t[z.step + c], d010 = t[y.step + c], d011 = t[y.step + z.step + c];
            const int32_t d100 = t[x.step + c], d101 = t[x.step + z.step + c], d110 = t[x.step + y.step + c],
                          d111 = t[x.step + y.step + z.step + c];
            const int32_t dx00 = lerp(x.rest, d000, d100), dx01 = lerp(x.rest, d001, d101);
            const int32_t dx10 = lerp(x.rest, d010, d110), dx11 = lerp(x.rest, d011, d111);
            const int32_t dxy0 = lerp(y.rest, dx00, dx10), dxy1 = lerp(y.rest, dx01, dx11);
            out[c] = uint16_t(lerp(z.rest, dxy0, dxy1));
        }
    }

    // The table's words, in mCopy.
    const uint16_t* mTable = nullptr;
    std::shared_ptr<const std::vector<uint16_t>> mCopy;
    // Per input, first to third: the nodes' count less one, and a node's stride.
    uint32_t mDomain[3] = {};
    uint32_t mStride[3] = {};
    bool mTrilinear = false;
    bool mSeparable = false;
};

}   // namespace trelmo
