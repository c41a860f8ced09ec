// Little CMS's XYZ to L*a*b* change and its parametric tone curves, worked out here with
// a quicker power, give Little CMS's floats bit for bit; where the quick power could move
// a result across the edge between two floats it declines, and the library answers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsFormulas.h"
#include "engine/icc/PowerLanes.h"

namespace lcmsformulastest {
namespace {

using namespace trelmo::lcmsformulas;

constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The change as the staged pipelines hand it to Little CMS.
void libraryXyzToLab(const float in[3], float out[3]) {
    const cmsCIEXYZ xyz = {in[0] * kMaxEncodableXyz, in[1] * kMaxEncodableXyz, in[2] * kMaxEncodableXyz};
    cmsCIELab lab;
    cmsXYZ2Lab(nullptr, &lab, &xyz);
    out[0] = float(lab.L / 100.0);
    out[1] = float((lab.a + 128.0) / 255.0);
    out[2] = float((lab.b + 128.0) / 255.0);
}

float floatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(LcmsFormulas, RoundsAlikeOnlyWellInsideOneFloatsRange) {
    const float one = 1.0f, third = 1.0f / 3.0f;
    const double halfUp = (double(third) + double(std::nextafter(third, 1.0f))) / 2;
    // Below 1 the floats lie half as far apart as above it.
    const double halfBelowOne = (1.0 + double(std::nextafter(one, 0.0f))) / 2;
    struct Case {
        double d, gap;
        bool alike;
    } cases[] = {
        {1.0, 1e-12, true},
        {-1.0, 1e-12, true},
        {third, 1e-12, true},
        {halfUp, 1e-12, false},                  // a tie
        {halfUp - 1e-11, 1e-12, true},
        {halfUp - 1e-13, 1e-12, false},
        {-(halfUp - 1e-13), 1e-12, false},
        {halfUp + 1e-11, 1e-12, true},           // the next float's side, well inside
        {halfBelowOne + 1e-13, 1e-12, false},    // the narrower side of a power of two
        {halfBelowOne + 1e-11, 1e-12, true},
        {1.0 + 2e-8, 1e-12, true},               // the wider side
        {0.0, 1e-30, false},
        {1e-50, 1e-60, true},                    // far below the least float: zero
        {-1e-50, 1e-60, true},
        {1e-50, 1e-49, false},                   // a zero of either sign
        {0x1p-150, 1e-60, false},                // half the least float: a tie
        {std::nan(""), 1e-12, false},
        {1e31, 1e-12, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundsAlike(c.d, c.gap), c.alike) << c.d << " gap " << c.gap;
}

// The bounds the guards rest on: the quick power within the bound it gives of libm's pow,
// and the quick cube root within 2^-48 of Little CMS's pow(t, 1.0 / 3.0), over the inputs they are taken
// for. Each is checked against a quarter of its bound, so that a libm less accurate than
// the one this was measured with shows here before any result could differ.
TEST(LcmsFormulas, QuickPowersStayWellWithinTheBoundsTheGuardsAssume) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> logs(std::log(0x1p-149), std::log(0x1p10));
    const double exponents[] = {1 / 2.4, 2.4, 1 / 2.2, 2.2, 1 / 1.8, 1.8, 1 / 2.6, 2.6, 0.5, 3.0, 1.0};
    double worstPow = 0;
    long taken = 0;
    for (double y : exponents)
        for (int i = 0; i < 40000; i++) {
            const double x = i % 2 ? std::exp(logs(random)) : std::ldexp(double(random() % 65536) + 1.0, -16);
            double q, bound;
            if (!quickPow(x, y, q, bound))
                continue;
            taken++;
            const double exact = std::pow(x, y);
            worstPow = std::max(worstPow, std::fabs(q - exact) / exact / bound);
        }
    EXPECT_EQ(taken, long(std::size(exponents)) * 40000);
    EXPECT_LT(worstPow, 0.25);

    std::uniform_real_distribution<double> upTo16(0.008, 16.0);
    double worstRoot = 0;
    for (int i = 0; i < 400000; i++) {
        const double t = i % 2 ? upTo16(random) : double(floatOfBits(uint32_t(random() % 0x3f800000u))) + 0.009;
        const double exact = std::pow(t, 1.0 / 3.0);
        worstRoot = std::max(worstRoot, std::fabs(quickCubeRoot(t) - exact) / exact);
    }
    EXPECT_LT(worstRoot, 0x1p-50);

    // The lanes' powers (for whole rows of an image) against libm's, whose own error is
    // under 2^-52: within a quarter of the bound their guards take, over the range the
    // lanes take, its ends included.
    const double laneExponents[] = {1 / 2.4, 2.4, 1 / 2.2, 2.2, 1 / 2.6, 2.6, 1 / 1.8, 0.5, 1.0, 16.0, -16.0, 1 / 16.0};
    std::uniform_real_distribution<double> laneLogs(std::log(0x1p-30), std::log(16.0));
    double worstLane = 0;
    for (double y : laneExponents)
        for (int i = 0; i < 4096; i++) {
            double x[kPowerLanes], p[kPowerLanes], t[kPowerLanes];
            for (int j = 0; j < kPowerLanes; j++) {
                const int at = i * kPowerLanes + j;
                x[j] = at == 0 ? 0x1p-30 : at == 1 ? 16.0 : at % 3 ? std::exp(laneLogs(random)) : (at % 65536) / 65535.0 + 0x1p-30;
                ASSERT_TRUE(lanesTake(x[j], y)) << x[j] << "^" << y;
            }
            powLanes(x, y, p, t);
            for (int j = 0; j < kPowerLanes; j++) {
                const double exact = std::pow(x[j], y);
                worstLane = std::max(worstLane, std::fabs(p[j] - exact) / exact / lanesPowBound(t[j]));
            }
        }
    EXPECT_LT(worstLane, 0.25);
    for (auto [x, y] : {std::pair{0.0, 2.2}, {0x1p-31, 2.2}, {16.5, 2.2}, {0.5, 17.0}, {std::nan(""), 1.0}})
        EXPECT_FALSE(lanesTake(x, y)) << x << "^" << y;

    // Outside the range its bound holds for, the quick power declines.
    double q = 0, bound = 0;
    for (auto [x, y] : {std::pair{0.0, 2.2}, {-1.0, 2.2}, {1e-30, 30.0}, {0x1p101, 1.0}, {std::nan(""), 1.0}})
        EXPECT_FALSE(quickPow(x, y, q, bound)) << x << "^" << y;
}

TEST(LcmsFormulas, XyzToLabGivesLittleCmsFloatsOrDeclines) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> usual(0.0f, 0.55f), beyond(-0.2f, 1.2f);
    long quick = 0, declined = 0, differ = 0;
    auto check = [&](const float in[3]) {
        float expected[3], got[3];
        libraryXyzToLab(in, expected);
        if (!xyzToLabEncoded(in, got)) {
            declined++;
            return;
        }
        quick++;
        for (int c = 0; c < 3; c++)
            differ += sameBits(expected[c], got[c]) ? 0 : 1;
    };
    for (int i = 0; i < 600000; i++) {
        const bool wide = i % 8 == 0;
        const float in[3] = {wide ? beyond(random) : usual(random), wide ? beyond(random) : usual(random),
                             wide ? beyond(random) : usual(random)};
        check(in);
    }
    // Both branches of Little CMS's f, and the edge between them, (24/116)^3 of the white.
    const float edges[] = {0.0f, 1e-6f, 0.004f, 0.0088f, 0.00886f, 0.0089f, 0.1f, 0.5f, 0.52f, 1.0f};
    for (float x : edges)
        for (float y : edges)
            for (float z : edges) {
                const float in[3] = {x, y, z};
                check(in);
            }
    // Each channel on the floats nearest the bend itself, where a ratio to the white taken
    // by a product instead of a quotient may fall on the bend's other side.
    const double bend = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    const double whites[3] = {cmsD50X, cmsD50Y, cmsD50Z};
    for (int c = 0; c < 3; c++) {
        float v = float(bend * whites[c] / (1.0 + 32767.0 / 32768.0));
        for (int i = 0; i < 3; i++)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 7; i++, v = std::nextafter(v, 1.0f)) {
            float in[3] = {0.3f, 0.4f, 0.2f};
            in[c] = v;
            check(in);
        }
    }
    EXPECT_EQ(differ, 0);
    // The guard is rare: a few in 10^4 near the edges of floats, plus what lies outside.
    EXPECT_GT(quick, 590000);
    EXPECT_GT(declined, 0);

    // Inputs whose encoding lies within the guard's gap of a float's edge (found by a
    // search over random colours): declined, though the quick cube root would most likely
    // have rounded right, and beyond its range (t > 16) and NaN.
    const float guarded[][3] = {
        {0.205763116f, 0.228249177f, 0.316421807f},
        {0.30926621f, 0.0194117315f, 0.387590408f},
        {0.179682434f, 0.464295328f, 0.00297800219f},
        {40.0f, 0.5f, 0.5f},
        {0.5f, std::nanf(""), 0.5f},
    };
    for (const auto& in : guarded) {
        float got[3] = {-1, -1, -1};
        EXPECT_FALSE(xyzToLabEncoded(in, got)) << in[0] << " " << in[1] << " " << in[2];
        EXPECT_EQ(got[0], -1.0f);
    }
}

struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

// The change from L*a*b* to XYZ, bit for bit the library's: at the bend (L* = 8 puts y
// exactly on 24/116) and the doubles either side, with a* and b* that move x and z across
// it; the range's ends and beyond; random colours.
TEST(LcmsFormulas, LabToXyzGivesLittleCmsDoubles) {
    std::vector<double> lightness = {0, 100, -10, 150}, ab = {0, -128, 127, -300, 300};
    for (double towards : {0.0, 16.0}) {
        double L = 8.0;
        for (int s = 0; s < 4; s++)
            lightness.push_back(L = std::nextafter(L, towards));
    }
    lightness.push_back(8.0);
    for (double tiny : {1e-300, 1e-15, 1e-12, 1e-9})
        ab.insert(ab.end(), {tiny, -tiny});
    std::vector<cmsCIELab> labs;
    for (double L : lightness)
        for (double a : ab)
            for (double b : ab)
                labs.push_back({L, a, b});
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200000; i++)
        labs.push_back({unit(random) * 100.0, unit(random) * 255.0 - 128.0, unit(random) * 255.0 - 128.0});
    int differ = 0;
    for (const cmsCIELab& lab : labs) {
        cmsCIEXYZ expected, got;
        cmsLab2XYZ(nullptr, &expected, &lab);
        labToXyz(lab, got);
        differ += std::memcmp(&expected, &got, sizeof got) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differ, 0);
}

TEST(LcmsFormulas, ParametricCurvesGiveLittleCmsFloatsOrDecline) {
    struct Case {
        const char* name;
        int type;
        std::vector<double> params;
    } cases[] = {
        {"gamma 2.2", 1, {2.2}},
        {"gamma 1.8", 1, {1.8}},
        {"CIE 122-1966", 2, {2.4, 1.1, -0.1}},
        {"IEC 61966-3", 3, {2.2, 1.05, -0.05, 0.02}},
        {"sRGB", 4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
        {"a Rec. 709 shape", 4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}},
        {"with offsets", 5, {2.6, 0.95, 0.05, 0.08, 0.03, 0.01, 0.002}},
    };
    long quick = 0, declined = 0;
    for (const Case& c : cases) {
        for (int direction : {1, -1}) {
            SCOPED_TRACE(std::string(c.name) + (direction < 0 ? ", reversed" : ""));
            Curve curve(cmsBuildParametricToneCurve(nullptr, direction * c.type, c.params.data()));
            ASSERT_TRUE(curve);
            ASSERT_TRUE(ParametricCurve::takes(curve.get()));
            const ParametricCurve worked(curve.get());
            long differ = 0;
            std::vector<float> values, expectations;
            auto check = [&](float v) {
                const float expected = cmsEvalToneCurveFloat(curve.get(), v);
                values.push_back(v);
                expectations.push_back(expected);
                float got;
                if (worked.quick(v, got)) {
                    quick++;
                    differ += sameBits(expected, got) ? 0 : 1;
                } else {
                    declined++;
                }
                differ += sameBits(expected, worked(v)) ? 0 : 1;
            };
            // Floats from 0 to 1 at an odd stride of their bits, and on either side of
            // each branch point.
            for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 4099)
                check(floatOfBits(bits));
            for (double p : c.params)
                for (float v : {float(p), std::nextafter(float(p), 0.0f), std::nextafter(float(p), 2.0f)})
                    check(v);
            for (float v : {-1.0f, -1e-6f, 0.0f, 1.0f, 1.5f, 40.0f, 1e30f, std::nanf(""), 0x1p-30f, 0x1p-31f, 16.0f})
                check(v);
            EXPECT_EQ(differ, 0);
            // All of them at once, as a row of an image goes (pure powers in lanes).
            std::vector<float> each(values.size());
            worked.each(values.data(), each.data(), int(values.size()));
            long eachDiffer = 0;
            for (size_t i = 0; i < values.size(); i++)
                eachDiffer += sameBits(expectations[i], each[i]) ? 0 : 1;
            EXPECT_EQ(eachDiffer, 0);
        }
    }
    EXPECT_GT(declined, 0);
    EXPECT_LT(declined * 100, quick);

    // Curves at Little CMS's special cases (a parameter it divides by near zero, a power
    // infinite at zero) and of other types are not taken; and a guarded input of the sRGB reversal, within the
    // gap of a float's edge, declines and is answered by the library.
    const double flat[5] = {2.4, 0.0, 0.0, 0.0, 0.0};
    Curve degenerate(cmsBuildParametricToneCurve(nullptr, -4, flat));
    const double s[3] = {1.0, 0.0, 1.0};
    Curve sShaped(cmsBuildParametricToneCurve(nullptr, 108, s));
    const double negative = -2.2;
    Curve infiniteAtZero(cmsBuildParametricToneCurve(nullptr, 1, &negative));
    EXPECT_FALSE(ParametricCurve::takes(infiniteAtZero.get()));
    EXPECT_FALSE(ParametricCurve::takes(degenerate.get()));
    EXPECT_FALSE(ParametricCurve::takes(sShaped.get()));
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    Curve reversed(cmsBuildParametricToneCurve(nullptr, -4, srgb));
    const ParametricCurve worked(reversed.get());
    for (float v : {0.00319255213f, 0.00323158852f, 0.0032800897f}) {
        float got;
        EXPECT_FALSE(worked.quick(v, got)) << v;
        const float expected = cmsEvalToneCurveFloat(reversed.get(), v), answered = worked(v);
        EXPECT_TRUE(sameBits(expected, answered)) << v;
    }
}

}   // namespace
}   // namespace lcmsformulastest
