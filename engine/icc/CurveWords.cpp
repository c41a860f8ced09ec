#include "engine/icc/CurveWords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/icc/LcmsRounding.h"
#include "engine/threads/Workers.h"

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
    // The tables' places in locals: the stores to out leave them where they are.
    const uint64_t* exponents = mExponents;
    const uint64_t* buckets = mBuckets.data();
    for (int i = 0; i < count; i++) {
        const uint32_t bits = bitsOf(in[i]);
        out[i] = bits < kTopBits ? below2To20(exponents, buckets, bits) : in[i] < 0 ? 0 : exact(in[i]);
    }
}

// For each word w from 1 up, the least bits k below kTopBits with word(k) >= w (kTopBits
// where there is none). A first guess for each from the inverse formula in doubles, the
// words of the inputs next to it worked out for many words at once (ParametricCurve::each,
// the powers in lanes); where the threshold does not lie among them, a search from the
// guess, by the curve's value at each step. Every answer is the evaluation's own: the
// guesses only save steps.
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

    // The words in runs, on the cores: for each run, the guess and the inputs next to it,
    // kWindow either side, worked out for all its words at once.
    constexpr int kWords = 65536, kRun = 4096, kWindow = 1, kProbes = 2 * kWindow + 1;
    mThresholds.assign(size_t(kWords) + kBucketThresholds, UINT32_MAX);
    mThresholds[0] = 0;
    forEachIndex(kWords / kRun, usableCores(), [&](int run) {
        const int first = std::max(1, run * kRun), end = (run + 1) * kRun;
        std::vector<uint32_t> at(size_t(end - first));
        std::vector<float> in(at.size() * kProbes), results(in.size());
        for (int w = first; w < end; w++) {
            const size_t i = size_t(w - first);
            at[i] = std::clamp(guess(w), uint32_t(kWindow), kTopBits - 1 - kWindow);
            for (int d = 0; d < kProbes; d++)
                in[i * kProbes + size_t(d)] = floatOf(at[i] + uint32_t(d) - kWindow);
        }
        mCurve.each(in.data(), results.data(), int(in.size()));
        for (int w = first; w < end; w++) {
            const size_t i = size_t(w - first);
            const uint32_t k = at[i];
            // The first probe whose word reaches w, where the first of all does not: the
            // words rise, so no input below it reaches w.
            const float* r = &results[i * kProbes];
            int d = 0;
            while (d < kProbes && resultWord(r[d]) < w)
                d++;
            if (d > 0 && d < kProbes) {
                mThresholds[size_t(w)] = k - kWindow + uint32_t(d);
                continue;
            }
            // The answer lies in (a, b]: word(a) < w (or a below zero), word(b) >= w (or b
            // is kTopBits, none); galloping from the guess, then halving.
            int64_t a = -1, b = kTopBits;
            if (word(k) >= w) {
                b = k;
                for (int64_t step = 1; b - step > a; step *= 2) {
                    if (word(uint32_t(b - step)) < w) {
                        a = b - step;
                        break;
                    }
                    b -= step;
                }
            } else {
                a = k;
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
    });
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
            while (k < end && *k <= first)
                k++;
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
