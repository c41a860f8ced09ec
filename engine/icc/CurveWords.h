#pragma once

// The 16-bit sample (resultWord) of a parametric tone curve's result, for any float input,
// found without working the curve out. For each word the curve has a threshold: the least
// float input whose result rounds to that word or above, found by the curve's own
// evaluation (ParametricCurve, Little CMS's float). Where the results never fall as the
// input rises, an input's word is the number of thresholds at or below it; a table by the
// input's exponent and leading bits gives the word at the start of the input's bucket,
// and where the bucket's thresholds (at most kBucketThresholds) lie in it, the word itself.

#include <cstdint>
#include <vector>

#include <lcms2.h>

#include "engine/icc/LcmsFormulas.h"

namespace trelmo::lcmsformulas {

class CurveWords {
public:
    // Whether the curve is one whose results, as Little CMS evaluates them, never fall as
    // its input rises: ICC types 1 and 4 and their reversals, the exponent from 1/16 to 16,
    // the slopes of the straight parts and of the powers' bases positive, and each power's
    // base moving by far more than libm's error from one float input to the next (so that
    // the power's rounding cannot turn two neighbours round). Where the straight part
    // meets the power, the words are checked to rise there too when the thresholds are made.
    static bool takes(const cmsToneCurve* curve);

    // The thresholds of a curve takes() takes; isValid() is false where they could not be
    // made: where the words fall where the two parts meet, where more than
    // kBucketThresholds words begin at one input (a leap there), or where the buckets
    // would grow too many.
    explicit CurveWords(const cmsToneCurve* curve);
    bool isValid() const { return mValid; }

    // resultWord(ParametricCurve(curve)(v)), for every float v.
    uint16_t operator()(float v) const;
    // out[i] = (*this)(in[i]) for i < count.
    void each(const float* in, uint16_t* out, int count) const;

    // The most thresholds one bucket holds.
    static constexpr int kBucketThresholds = 3;
    // Inputs from this float's bits up (2^20) are worked out by the curve.
    static constexpr uint32_t kTopBits = 0x49800000;
    // The threshold of each word (word 0's is 0); kTopBits where no input below 2^20
    // reaches the word.
    const uint32_t* thresholds() const { return mThresholds.data(); }
    size_t buckets() const { return mBuckets.size(); }

private:
    uint16_t exact(float v) const;
    uint16_t below2To20(uint32_t bits) const { return below2To20(mExponents, mBuckets.data(), bits); }
    static uint16_t below2To20(const uint64_t* exponents, const uint64_t* buckets, uint32_t bits) {
        const uint64_t e = exponents[bits >> 23];
        const uint32_t m = bits & 0x7fffff, at = m & uint32_t(e >> 40);
        const uint64_t b = buckets[uint32_t(e) + (m >> ((e >> 32) & 0xff))];
        return uint16_t(uint32_t(b & 0xffff) + uint32_t(at >= ((b >> 16) & 0xffff)) +
                        uint32_t(at >= ((b >> 32) & 0xffff)) + uint32_t(at >= (b >> 48)));
    }
    bool makeThresholds();
    bool makeBuckets();

    // mExponents: the floats of one exponent in buckets of 2^shift, each input's place in
    // its bucket (the input less the bucket's first) within a mask: 2^15 wide at most
    // where the exponent holds a threshold, one bucket where it holds none. In one word:
    // the first bucket's index, the shift from bit 32, the mask from bit 40.
    // mBuckets: a bucket in one word, the word at its first input, and from bits 16, 32
    // and 48 the places of its thresholds (kNone for none).
    static constexpr uint16_t kNone = 0xffff;

    ParametricCurve mCurve;
    const cmsToneCurve* mSource;
    // 65,536 thresholds and kBucketThresholds past the last (none reached).
    std::vector<uint32_t> mThresholds;
    uint64_t mExponents[kTopBits >> 23] = {};
    std::vector<uint64_t> mBuckets;
    bool mValid = false;
};

}   // namespace trelmo::lcmsformulas
