// The engine's reverse of a tone curve is Little CMS's, entry for entry, for every shape a
// profile's curve can take: rising, falling, with flat runs, not covering the whole range,
// running back and forth, of formulas.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/ToneCurveReverse.h"
#include "tests/engine/icc/EngineTestSupport.h"

namespace {

// Little CMS allocates these curves, so they must go back through cmsFreeToneCurve and not delete.
// unique_ptr skips the call for null, so a failed build can travel as an empty Curve.
struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// Samples f at evenly spaced points from 0 to 1. Results are clamped before scaling, so a shape
// that overshoots, such as noise below 0, flattens at the end of the range and does not wrap in
// the cast.
Curve tabulated(int entries, const std::function<double(double)>& f) {
    std::vector<cmsUInt16Number> t(static_cast<size_t>(entries));
    for (int i = 0; i < entries; i++) {
        // A single entry has no spacing: 0 / 0 would give a NaN, so it is sampled at 0.
        const double x = entries > 1 ? double(i) / (entries - 1) : 0.0;
        t[size_t(i)] = cmsUInt16Number(std::lround(std::clamp(f(x), 0.0, 1.0) * 65535.0));
    }
    return Curve(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), t.data()));
}

// Gives null where the profile does not open or has no green curve; the test's ASSERT_TRUE then
// reports it.
Curve profileCurve(const char* name) {
    const QByteArray bytes = enginetest::builtin(name);
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!p)
        return nullptr;
    const auto* c = static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigGreenTRCTag));
    // The tag belongs to the profile and goes with it on closing, so the curve is duplicated
    // first.
    Curve copy(c ? cmsDupToneCurve(c) : nullptr);
    cmsCloseProfile(p);
    return copy;
}

// Copies the 16-bit table, which the curve owns. Curves built from formulas carry one too, so they
// can be compared the same way.
std::vector<cmsUInt16Number> entriesOf(const cmsToneCurve* c) {
    const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(c);
    return std::vector<cmsUInt16Number>(t, t + cmsGetToneCurveEstimatedTableEntries(c));
}

TEST(ToneCurveReverse, GivesLittleCmsReverseEntryForEntry) {
    const double gamma = 2.2, srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    const double inverse[5] = {1 / 2.4, 1.055, 0.0, 12.92, 0.0031308};
    // Two power pieces that do not meet: at 0.5 the curve drops from 0.5^0.6, about 0.66, to
    // 0.5^1.8, about 0.29.
    const cmsCurveSegment twoPieces[2] = {
        {-1e22, 0.5, 6, {0.6, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr},
        {0.5, 1e22, 6, {1.8, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr},
    };
    // The seed is fixed, and the noise and the random tables draw from this one generator in turn,
    // so a draw added earlier changes the tables after it.
    std::mt19937 random(11);
    auto noisy = [&](double amplitude) {
        std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
        std::vector<double> bumps(300);
        for (double& b : bumps)
            b = jitter(random);
        // The bumps are copied in because the local vector is gone by the time tabulated calls the
        // function. x from 0 to 1 picks index 0 to 299, the last of the 300.
        return [bumps](double x) { return x + bumps[size_t(x * 299)]; };
    };
    struct Case {
        std::string name;
        Curve curve;
    };
    std::vector<Case> cases;
    cases.push_back({"a display profile's 4096-entry curve", profileCurve("sRGB Profile.icc")});
    cases.push_back({"gamma 2.2 in 256 entries", tabulated(256, [](double x) { return std::pow(x, 2.2); })});
    cases.push_back({"gamma 1.8 in 1024 entries", tabulated(1024, [](double x) { return std::pow(x, 1.8); })});
    cases.push_back({"a straight line of two entries", tabulated(2, [](double x) { return x; })});
    cases.push_back({"falling", tabulated(1024, [](double x) { return std::pow(1 - x, 2.2); })});
    cases.push_back({"flat at both ends",
                     tabulated(1024, [](double x) { return std::clamp((x - 0.2) * 2.0, 0.0, 1.0); })});
    cases.push_back({"falling, flat at both ends",
                     tabulated(1024, [](double x) { return std::clamp((0.8 - x) * 2.0, 0.0, 1.0); })});
    cases.push_back({"flat in the middle", tabulated(513, [](double x) { return x < 0.4 ? x : x < 0.6 ? 0.4 : x - 0.2; })});
    cases.push_back({"not reaching black or white", tabulated(300, [](double x) { return 0.1 + 0.7 * x * x; })});
    cases.push_back({"falling, not reaching either end", tabulated(300, [](double x) { return 0.9 - 0.6 * x; })});
    cases.push_back({"rising with a dip", tabulated(1024, [](double x) { return x + 0.2 * std::sin(x * 12); })});
    cases.push_back({"falling with a bump", tabulated(1024, [](double x) { return 1 - x + 0.1 * std::sin(x * 9); })});
    cases.push_back({"rising with noise", tabulated(4096, noisy(0.004))});
    cases.push_back({"ending where it starts", tabulated(700, [](double x) { return 0.5 + 0.4 * std::sin(x * 6.2831853); })});
    cases.push_back({"constant", tabulated(64, [](double) { return 0.3; })});
    cases.push_back({"one entry", tabulated(1, [](double) { return 0.7; })});
    cases.push_back({"a formula", Curve(cmsBuildParametricToneCurve(nullptr, 1, &gamma))});
    cases.push_back({"the sRGB formula", Curve(cmsBuildParametricToneCurve(nullptr, 4, srgb))});
    // Little CMS reverses a lone formula by negating its type only where that type is positive, so
    // this one is reversed through its table.
    cases.push_back({"a reversed formula", Curve(cmsBuildParametricToneCurve(nullptr, -4, inverse))});
    cases.push_back({"a formula in two pieces", Curve(cmsBuildSegmentedToneCurve(nullptr, 2, twoPieces))});
    for (int n : {17, 255, 1000, 4096}) {
        std::uniform_int_distribution<int> step(0, 40);
        std::vector<cmsUInt16Number> t(static_cast<size_t>(n));
        int v = 0;
        // Steps average about 65536 / n, so the table climbs over roughly the whole range, and
        // small draws can leave flat runs: with 4096 entries a draw of 1 adds 1 * 16 / 20 = 0, a
        // draw of 40 adds 32.
        for (cmsUInt16Number& e : t)
            e = cmsUInt16Number(std::min(65535, v += step(random) * (65536 / n) / 20));
        cases.push_back({"rising at random, " + std::to_string(n) + " entries",
                         Curve(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(n), t.data()))});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "one entry" && !c.curve)
            continue;   // a Little CMS that refuses such a table
        ASSERT_TRUE(c.curve);
        const Curve expected(cmsReverseToneCurve(c.curve.get()));
        const Curve got(trelmo::reverseToneCurve(trelmo::lcmsContext(), c.curve.get()));
        ASSERT_TRUE(expected && got);
        // The type is 0 for a table and negative for a formula reversed as a formula, so this
        // shows whether both took the same way.
        EXPECT_EQ(cmsGetToneCurveParametricType(got.get()), cmsGetToneCurveParametricType(expected.get()));
        EXPECT_EQ(entriesOf(got.get()), entriesOf(expected.get()));
        // For a formula the float evaluation uses its parameters and not the 16-bit table, so it
        // shows differences the table would round away.
        for (float v : {0.0f, 0.001f, 0.25f, 0.5f, 0.9999f, 1.0f})
            EXPECT_EQ(cmsEvalToneCurveFloat(got.get(), v), cmsEvalToneCurveFloat(expected.get(), v)) << v;
    }
}

}   // namespace
