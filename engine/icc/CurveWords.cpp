#include "engine/icc/CurveWords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/icc/LcmsRounding.h"

namespace trelmo::lcmsformulas {
namespace {

static_assert(CurveWords::kBucketThresholds == 3, "below2To20 makes three comparisons");

// The widest bucket of an exponent that holds a threshold: a place in it and kNone fit
// in 16 bits apart.
constexpr uint32_t kWidestShift = 15;

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The bits of the least float whose double is at or above d > 0, as a branch test
// R >= d on the double of a float input sees it.
uint32_t firstAtOrAbove(double d) {
    float f = float(d);
    if (double(f) < d)
        f = std::nextafter(f, 2.0f * f + 1.0f);
    return bitsOf(f);
}

// The buckets are bounded in all: a curve that needs more is left to its evaluation.
constexpr size_t kMostBuckets = size_t(1) << 17;

// The powers taken: exponents within these bounds move their results by at least a
// sixteenth of their base's relative step, and libm's pow is within 0.52 ulp.
constexpr double kLeastExponent = 1.0 / 16.0, kGreatestExponent = 16.0;

}   // namespace

// Each kind's results rise with R where the evaluation takes them:
//   type 1, R^g, and type -1, R^(1/g): for R >= 0 a power of the input's own double,
//   which moves by at least 2^-24 relatively from one float to the next; a power with
//   an exponent from 1/16 to 16 then moves by at least 2^-28, far more than twice libm's
//   error of 0.52 ulp (2^-52), so the rounded powers keep their order. Below zero
//   Little CMS gives R or 0, neither above zero.
//   type 4, (a R + b)^g from d up, c R below: with a > 0 the base rises with R (each
//   rounded operation keeps its order); from one float R >= d to the next it moves by
//   at least a d 2^-24 / (a d + b), at least 2^-44 where b <= 2^20 a d, again far more
//   than the power's error. With c >= 0 the straight part rises; with d > 0 every R
//   below zero gives c R, not above zero.
//   type -4, (R^(1/g) - b) / a from its branch point up, R / c below: the power of the
//   input's own double again, and a, c > 0.
// Where the parts meet, the thresholds' maker checks the words.
bool CurveWords::takes(const cmsToneCurve* curve) {
    if (!ParametricCurve::takes(curve))
        return false;
    const int type = cmsGetToneCurveParametricType(curve);
    const double* p = cmsGetToneCurveParams(curve);
    if (!(p[0] >= kLeastExponent && p[0] <= kGreatestExponent))
        return false;
    switch (type) {
    case 1:
    case -1:
        return true;
    case 4:
        return p[1] > 0 && p[3] >= 0 && p[4] > 0 && (p[2] <= 0 || p[1] * p[4] >= p[2] * 0x1p-20);
    case -4:
        return p[1] > 0 && p[3] > 0;
    default:
        return false;
    }
}

CurveWords::CurveWords(const cmsToneCurve* curve) : mCurve(curve), mSource(curve) {
    mValid = takes(curve) && makeThresholds() && makeBuckets();
}

uint16_t CurveWords::exact(float v) const { return resultWord(mCurve(v)); }

uint16_t CurveWords::operator()(float v) const {
    const uint32_t bits = bitsOf(v);
    if (bits < kTopBits)
        return below2To20(bits);
    // Below zero (not -0, not NaN) nothing is above zero (takes).
    if (v < 0)
        return 0;
    return exact(v);
}

void CurveWords::each(const float* in, uint16_t* out, int count) const {
    for (int i = 0; i < count; i++) {
        const uint32_t bits = bitsOf(in[i]);
        out[i] = bits < kTopBits ? below2To20(bits) : in[i] < 0 ? 0 : exact(in[i]);
    }
}

// For each word w from 1 up, the least bits k below kTopBits with word(k) >= w (kTopBits
// where there is none). A first guess for each from the inverse formula in doubles, the
// words of the inputs next to it worked out for all words at once (ParametricCurve::each,
// the powers in lanes); where the threshold does not lie among them, a search from the
// guess between the threshold below and kTopBits, by the curve's value at each step.
// Every answer is the evaluation's own: the guesses only save steps.
bool CurveWords::makeThresholds() {
    const int type = cmsGetToneCurveParametricType(mSource);
    const double* p = cmsGetToneCurveParams(mSource);
    const double g = p[0];
    // The least result that rounds to w, and the input the formula gives it.
    auto guess = [&](int w) {
        const double y = (w - 0.5) / 65535.0;
        double x = 0;
        switch (type) {
        case 1:
            x = std::pow(y, 1.0 / g);
            break;
        case -1:
            x = std::pow(y, g);
            break;
        case 4: {
            const double e = p[1] * p[4] + p[2];
            const double atBranch = e > 0 ? std::pow(e, g) : 0.0;
            x = y >= atBranch || p[3] <= 0 ? (std::pow(y, 1.0 / g) - p[2]) / p[1] : y / p[3];
            break;
        }
        case -4:
            x = y >= p[4] ? std::pow(p[1] * y + p[2], g) : y * p[3];
            break;
        default:
            break;
        }
        if (!(x > 0))
            return 0u;
        if (!(x < 0x1p20))
            return kTopBits - 1;
        return std::min(bitsOf(float(x)), kTopBits - 1);
    };
    auto word = [&](uint32_t bits) { return int(exact(floatOf(bits))); };

    // The guess and the inputs next to it, kWindow either side, for every word at once.
    constexpr int kWords = 65536, kWindow = 1, kProbes = 2 * kWindow + 1;
    std::vector<uint32_t> at(kWords, kWindow);
    for (int w = 1; w < kWords; w++)
        at[size_t(w)] = std::clamp(guess(w), uint32_t(kWindow), kTopBits - 1 - kWindow);
    std::vector<float> in(size_t(kWords) * kProbes), results(in.size());
    for (int w = 0; w < kWords; w++)
        for (int d = 0; d < kProbes; d++)
            in[size_t(w) * kProbes + size_t(d)] = floatOf(at[size_t(w)] + uint32_t(d) - kWindow);
    mCurve.each(in.data(), results.data(), int(in.size()));

    mThresholds.assign(size_t(kWords) + kBucketThresholds, UINT32_MAX);
    mThresholds[0] = 0;
    for (int w = 1; w < kWords; w++) {
        const uint32_t lo = mThresholds[size_t(w) - 1];
        const uint32_t k = at[size_t(w)];
        // The first probe whose word reaches w, where the first of all does not.
        const float* r = &results[size_t(w) * kProbes];
        int d = 0;
        while (d < kProbes && resultWord(r[d]) < w)
            d++;
        if (d > 0 && d < kProbes && k - kWindow + uint32_t(d) >= lo) {
            mThresholds[size_t(w)] = k - kWindow + uint32_t(d);
            continue;
        }
        // The answer lies in (a, b]: word(a) < w (or a below lo), word(b) >= w (or b is
        // kTopBits, none).
        int64_t a = int64_t(lo) - 1, b = kTopBits;
        if (lo >= kTopBits) {
            mThresholds[size_t(w)] = kTopBits;
            continue;
        }
        const int64_t start = std::clamp<int64_t>(k, lo, int64_t(kTopBits) - 1);
        if (word(uint32_t(start)) >= w) {
            b = start;
            for (int64_t step = 1; b - step > a; step *= 2) {
                if (word(uint32_t(b - step)) < w) {
                    a = b - step;
                    break;
                }
                b -= step;
            }
        } else {
            a = start;
            for (int64_t step = 1; a + step < b; step *= 2) {
                if (word(uint32_t(a + step)) >= w) {
                    b = a + step;
                    break;
                }
                a += step;
            }
        }
        while (b - a > 1) {
            const int64_t m = a + (b - a) / 2;
            (word(uint32_t(m)) >= w ? b : a) = m;
        }
        mThresholds[size_t(w)] = uint32_t(b);
    }
    // Where a straight part meets the power, the words must not fall from the last input
    // of the one to the first of the other.
    double branch = 0;
    if (type == 4)
        branch = p[4];
    if (type == -4) {
        const double e = p[1] * p[4] + p[2];
        branch = e < 0 ? 0 : std::pow(e, g);
    }
    if (branch > 0) {
        const uint32_t first = firstAtOrAbove(branch);
        if (first > 0 && first < kTopBits && word(first - 1) > word(first))
            return false;
    }
    // The thresholds in order, as what the evaluation gives rises (takes()).
    return std::is_sorted(mThresholds.begin(), mThresholds.begin() + kWords);
}

// For each exponent of the inputs below 2^20, buckets of its floats as wide as they can be
// with at most kBucketThresholds thresholds in each, and each bucket's word at its first
// input and the places of its thresholds after that.
bool CurveWords::makeBuckets() {
    const uint32_t* t = mThresholds.data();
    const uint32_t* end = t + 65536;
    for (uint32_t e = 0; e < (kTopBits >> 23); e++) {
        const uint32_t start = e << 23;
        const uint32_t* from = std::upper_bound(t + 1, end, start);
        const uint32_t* to = std::lower_bound(from, end, start + (1u << 23));
        const uint32_t firstBucket = uint32_t(mBuckets.size());
        uint32_t shift = 23;
        if (from != to) {
            // K + 1 thresholds apart fall in two buckets where the buckets are no wider
            // than the highest bit in which the two differ.
            shift = kWidestShift;
            for (const uint32_t* k = from; k + kBucketThresholds < to; k++) {
                const uint32_t apart = *k ^ k[kBucketThresholds];
                if (apart == 0)
                    return false;
                shift = std::min(shift, uint32_t(31 - __builtin_clz(apart)));
            }
        }
        // One bucket of an exponent without thresholds, whose places are then all below
        // kNone.
        const uint32_t mask = ((1u << shift) - 1) & ((1u << kWidestShift) - 1);
        mExponents[e] = firstBucket | uint64_t(shift) << 32 | uint64_t(mask) << 40;
        const uint32_t count = 1u << (23 - shift);
        if (mBuckets.size() + count > kMostBuckets)
            return false;
        const uint32_t* k = t + 1;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t first = start + (i << shift);
            k = std::upper_bound(k, end, first);
            uint64_t b = uint64_t(k - (t + 1));
            for (int j = 0; j < kBucketThresholds; j++) {
                const bool inside = k + j < end && k[j] - first <= mask && from != to;
                b |= uint64_t(inside ? k[j] - first : kNone) << (16 * (j + 1));
            }
            mBuckets.push_back(b);
        }
    }
    return true;
}

}   // namespace trelmo::lcmsformulas
