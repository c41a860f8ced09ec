// A parametric curve's 16-bit samples found by thresholds are the samples of Little CMS's
// own floats: at every threshold and its neighbours, at every word's float, across the
// range at random and at the floats a matrix can hand over beyond it; and curves whose
// results could fall as the input rises are left to their evaluation.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/CurveWords.h"
#include "engine/icc/LcmsRounding.h"
#include "tests/engine/icc/EngineTestSupport.h"

namespace curvewordstest {
namespace {

using trelmo::lcmsformulas::CurveWords;

struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

Curve parametric(int type, std::vector<double> p) {
    p.resize(10);
    return Curve(cmsBuildParametricToneCurve(nullptr, type, p.data()));
}

// A built-in profile's green tone curve.
Curve builtinCurve(const char* name) {
    const QByteArray bytes = enginetest::builtin(name);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    const auto* trc = h ? static_cast<const cmsToneCurve*>(cmsReadTag(h, cmsSigGreenTRCTag)) : nullptr;
    Curve copy(trc ? cmsDupToneCurve(trc) : nullptr);
    if (h)
        cmsCloseProfile(h);
    return copy;
}

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint16_t expected(const cmsToneCurve* curve, float v) { return trelmo::resultWord(cmsEvalToneCurveFloat(curve, v)); }

const double kSrgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};

TEST(CurveWords, SamplesAreThoseOfLittleCmsFloatsForEveryInputTried) {
    struct Case {
        const char* what;
        Curve curve;
    };
    std::vector<Case> cases;
    for (const char* name : {"P3D65.icc", "AdobeRGB1998.icc", "KalvexRGB.icc", "Rec2020-Rec1886.icc"}) {
        Curve forward = builtinCurve(name);
        ASSERT_TRUE(forward) << name;
        Curve reversed(cmsReverseToneCurve(forward.get()));
        cases.push_back({name, std::move(forward)});
        cases.push_back({name, std::move(reversed)});
    }
    cases.push_back({"the sRGB formula", parametric(4, {kSrgb, kSrgb + 5})});
    cases.push_back({"the sRGB formula, reversed", parametric(-4, {kSrgb, kSrgb + 5})});
    // An offset below zero (the power's base reaches zero above its branch point), and
    // steep and flat powers.
    cases.push_back({"a base below zero at its branch point", parametric(4, {2.2, 1.2, -0.1, 0.0, 0.05})});
    cases.push_back({"an exponent of 4", parametric(1, {4.0})});
    cases.push_back({"an exponent of 1/8", parametric(1, {1.0 / 8.0})});
    cases.push_back({"a straight line", parametric(1, {1.0})});

    std::mt19937 random(91);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.curve);
        ASSERT_TRUE(CurveWords::takes(c.curve.get()));
        const CurveWords words(c.curve.get());
        ASSERT_TRUE(words.isValid());
        std::vector<float> inputs = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p20f, std::nextafter(0x1p20f, 0.0f), 3e38f,
                                     -3e38f, std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()};
        // Every threshold and the floats either side of it.
        for (int w = 1; w < 65536; w++)
            for (int d = -2; d <= 2; d++)
                if (words.thresholds()[w] < CurveWords::kTopBits)
                    inputs.push_back(floatOf(uint32_t(int64_t(words.thresholds()[w]) + d)));
        // Every word's float, and the same from above the range.
        for (int w = 0; w < 65536; w++) {
            inputs.push_back(float(w) / 65535.0f);
            inputs.push_back(1.3f * float(w) / 65535.0f);
        }
        // At random from -1 to 2, and over all floats below 2^20.
        std::uniform_real_distribution<float> range(-1.0f, 2.0f);
        std::uniform_int_distribution<uint32_t> anyBits(0, CurveWords::kTopBits - 1);
        for (int i = 0; i < 50000; i++) {
            inputs.push_back(range(random));
            inputs.push_back(floatOf(anyBits(random)));
        }
        // One at a time, and a row at a time (a count no multiple of anything).
        std::vector<uint16_t> row(inputs.size());
        words.each(inputs.data(), row.data(), int(inputs.size()) - 1);
        long differ = 0, rowDiffer = 0;
        for (size_t i = 0; i < inputs.size(); i++) {
            const uint16_t want = expected(c.curve.get(), inputs[i]);
            differ += words(inputs[i]) != want ? 1 : 0;
            if (i + 1 < inputs.size())
                rowDiffer += row[i] != want ? 1 : 0;
        }
        EXPECT_EQ(differ, 0) << "of " << inputs.size();
        EXPECT_EQ(rowDiffer, 0) << "of " << inputs.size() - 1;
    }
}

// Curves whose results may fall as the input rises are not taken, or, where the fall
// lies where the straight part meets the power, not made; nor where the results leap
// there by more words at one input than a bucket holds, or whose words lie so close
// together that they need more buckets than the bound.
TEST(CurveWords, CurvesThatMayFallAreLeftToTheirEvaluation) {
    struct Case {
        const char* what;
        Curve curve;
        bool taken;
    };
    Case cases[] = {
        {"a falling power", parametric(4, {2.2, -1.0, 1.0, 0.0, 0.5}), false},
        {"a falling straight part", parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, -0.1, 0.04045}), false},
        {"an exponent below 1/16", parametric(1, {0.01}), false},
        {"an exponent above 16", parametric(-1, {20.0}), false},
        {"type 3", parametric(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}), false},
        {"type 5", parametric(5, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0.0, 0.0}), false},
        {"a base that hardly moves from one float to the next", parametric(4, {2.4, 1e-9, 0.5, 1.0, 1e-9}), false},
        // The straight part ends three times as high as the power begins.
        {"a step down where the parts meet", parametric(-4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / (3 * 12.92), 0.04045}),
         true},
        // The straight part ends at a sixth of where the power begins.
        {"a step up where the parts meet", parametric(-4, {2.4, 1 / 1.055, 0.055 / 1.055, 0.5, 0.04045}), true},
        // Words 16 inputs apart near 1, in more buckets than the bound.
        {"an exponent of 16", parametric(1, {16.0}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.curve);
        EXPECT_EQ(CurveWords::takes(c.curve.get()), c.taken);
        if (c.taken) {
            EXPECT_FALSE(CurveWords(c.curve.get()).isValid());
        }
    }
}

}   // namespace
}   // namespace curvewordstest
