#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "engine/lut/GamutEstimate.h"
#include "tests/engine/icc/EngineTestSupport.h"

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfileHandle = std::unique_ptr<void, ProfileCloser>;

ProfileHandle open(const char* name) {
    const QByteArray bytes = enginetest::builtin(name);
    return ProfileHandle(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

struct Lab {
    double L, a, b;
};

// The same double, bit for bit; any NaN matches any NaN, since the export only compares.
bool same(double x, double y) {
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) && std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Colours that take each of the estimate's ways: held by the device range or not, beyond
// L*a*b*'s 16-bit range, dark enough for the linear parts of L*a*b*'s curve, and NaN.
std::vector<Lab> awkwardColours() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Lab> out = {
        {50, 0, 0},        {50, 20, -10},     {60, 90, 70},       {88, -90, 85},
        {30, 60, -100},    {0, 0, 0},         {100, 0, 0},        {-5, 10, 10},
        {120, -3, 4},      {5, 3, -2},        {1, 40, 0},         {2, -1, -30},
        {8, 0, 0},         {8.0000001, 0, 0}, {50, 200, -200},    {50, -128, 127},
        {50, -128.5, 130}, {-0.0, -0.0, 0.0}, {50, 1e-300, -1e-300}, {50, 1e-45, -1e-40}, {nan, 0, 0},
        {50, nan, 10},     {50, 10, nan},     {inf, 0, 0},        {50, -inf, inf},
    };
    for (double L = -10; L <= 110; L += 7)
        for (double a = -160; a <= 160; a += 9)
            for (double b = -160; b <= 160; b += 9)
                out.push_back({L, a + L / 13, b - L / 11});
    return out;
}

// Each colour, taken to single precision as the export gives its colours, goes through
// the eight-at-once evaluation in each lane, beside every other kind of colour, in the
// processor's widest registers and in SSE2's, and must come back as squaredDeltaE gives
// it alone.
TEST(GamutEstimate, EightAtOnceGiveEachColoursOwnSquaredDifference) {
    using Lanes = trelmo::GamutEstimate::Lanes;
    for (const char* name : {"sRGB Profile.icc", "P3D65.icc", "AdobeRGB1998.icc"})
        for (Lanes lanes : {Lanes::Widest, Lanes::Two}) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(lanes == Lanes::Two ? "two lanes" : "the widest lanes");
            const ProfileHandle profile = open(name);
            ASSERT_TRUE(profile);
            const trelmo::GamutEstimate estimate(profile.get(), lanes);
            ASSERT_TRUE(estimate.isValid());
            if (lanes == Lanes::Two) {
                EXPECT_FALSE(estimate.fourLanes());
            }
            const std::vector<Lab> colours = awkwardColours();
            const size_t n = colours.size();
            for (size_t i = 0; i < n; i++) {
                // The partners walk the list at other paces, so that every kind meets
                // every kind in every lane.
                const Lab eight[8] = {colours[i],
                                      colours[(i * 7 + 3) % n],
                                      colours[n - 1 - i],
                                      colours[(i * 13 + 5) % n],
                                      colours[(i * 3 + 1) % n],
                                      colours[(i * 11 + 2) % n],
                                      colours[(i + n / 2) % n],
                                      colours[(i * 5 + 7) % n]};
                for (int shift = 0; shift < 8; shift += 3) {
                    float L[8], a[8], b[8];
                    double out[8];
                    for (int lane = 0; lane < 8; lane++) {
                        const Lab& c = eight[(lane + shift) % 8];
                        L[lane] = float(c.L);
                        a[lane] = float(c.a);
                        b[lane] = float(c.b);
                    }
                    estimate.squaredDeltaE8(L, a, b, out);
                    for (int lane = 0; lane < 8; lane++) {
                        const double alone = estimate.squaredDeltaE(L[lane], a[lane], b[lane]);
                        ASSERT_TRUE(same(out[lane], alone))
                            << "lane " << lane << " of (" << L[lane] << ", " << a[lane] << ", "
                            << b[lane] << "): " << out[lane] << " against " << alone;
                    }
                }
            }
            // Both ways of the estimate were taken, not only the one for colours it holds.
            int held = 0;
            for (const Lab& c : colours)
                held += estimate.squaredDeltaE(c.L, c.a, c.b) > 0 ? 1 : 0;
            EXPECT_GT(held, 100);
            EXPECT_LT(held, int(n) - 100);
        }
}

// Every float of one period of the quick cube roots, 1 to 8, lies within their stated
// error of the root; scaling by 8 scales the roots by 2 exactly (shown over a spread of
// other binades), so the error holds for every positive normal float.
TEST(GamutEstimate, QuickCubeRootsLieWithinTheirErrorForEveryFloat) {
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "the quick form needs AVX2";
    }
    double worst = 0;
    float t[8], y[8];
    int filled = 0;
    auto check = [&] {
        trelmo::GamutEstimate::quickCubeRoots8(t, y);
        for (int lane = 0; lane < filled; lane++) {
            const double root = std::cbrt(double(t[lane]));
            worst = std::max(worst, std::fabs(double(y[lane]) - root) / root);
        }
        filled = 0;
    };
    for (float v = 1.0f; v < 8.0f; v = std::nextafter(v, 9.0f)) {
        t[filled++] = v;
        if (filled == 8)
            check();
    }
    if (filled > 0)
        check();
    EXPECT_LE(worst, trelmo::GamutEstimate::kQuickRootError);
    EXPECT_GT(worst, trelmo::GamutEstimate::kQuickRootError / 2) << "the error stated is far too wide";

    std::mt19937 random(5);
    for (int i = 0; i < 20000; i++) {
        uint32_t bits = 0x3f800000u + uint32_t(random() % 0x1800000u);   // 1 to 8
        float base;
        std::memcpy(&base, &bits, sizeof base);
        for (int lane = 0; lane < 8; lane++)
            t[lane] = std::ldexp(base, 3 * (lane - 4) - int(random() % 9));
        float x[8], scaled[8], back[8];
        for (int lane = 0; lane < 8; lane++)
            x[lane] = t[lane] * 8.0f;
        trelmo::GamutEstimate::quickCubeRoots8(t, y);
        trelmo::GamutEstimate::quickCubeRoots8(x, scaled);
        for (int lane = 0; lane < 8; lane++) {
            back[lane] = scaled[lane] / 2.0f;
            ASSERT_EQ(std::memcmp(&back[lane], &y[lane], sizeof(float)), 0) << "at " << t[lane];
        }
    }
}

// Colours of every kind, and many near the device range's edge and at the ends of the
// 16-bit L*a*b* range, where the single precision strays farthest.
std::vector<Lab> quickColours() {
    std::vector<Lab> out = awkwardColours();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 60000; i++) {
        const float L = i % 3 == 0 ? 12.0f * unit(random) : 100.0f * unit(random);
        const float C = 150.0f * unit(random), h = 6.2832f * unit(random);
        out.push_back({L, C * std::cos(h), C * std::sin(h)});
        out.push_back({100.0f * unit(random), i % 2 ? -128.0f - 20 * unit(random) : 127.0f + unit(random),
                       i % 4 < 2 ? -128.0f : 260.0f * unit(random) - 130.0f});
    }
    return out;
}

// The quick form's squares, handed back as they are by Sides that place every colour
// outside (outsideSure 0), lie within quickError of the doubles' differences for every
// RGB profile the engine carries; SSE2's lanes have no quick form.
TEST(GamutEstimate, QuickSquaresLieWithinTheQuickErrorOfTheDoubles) {
    if (!__builtin_cpu_supports("avx2")) {
        GTEST_SKIP() << "the quick form needs AVX2";
    }
    const std::vector<Lab> colours = quickColours();
    for (const char* name : {"sRGB Profile.icc", "P3D65.icc", "AdobeRGB1998.icc", "Rec2020-Rec1886.icc",
                             "KalvexRGB.icc", "SMPTE-C.icc"}) {
        SCOPED_TRACE(name);
        const ProfileHandle profile = open(name);
        ASSERT_TRUE(profile);
        const trelmo::GamutEstimate estimate(profile.get());
        ASSERT_LT(estimate.quickError(), 0.2);
        EXPECT_EQ(trelmo::GamutEstimate(profile.get(), trelmo::GamutEstimate::Lanes::Two).quickError(), HUGE_VAL);
        trelmo::GamutEstimate::Sides raw;
        raw.quick = true;
        std::fill(std::begin(raw.outsideSure), std::end(raw.outsideSure), 0.0f);
        double worst = 0;
        for (size_t i = 0; i + 8 <= colours.size(); i += 8) {
            float L[8], a[8], b[8];
            double out[8];
            for (int lane = 0; lane < 8; lane++) {
                L[lane] = float(colours[i + size_t(lane)].L);
                a[lane] = float(colours[i + size_t(lane)].a);
                b[lane] = float(colours[i + size_t(lane)].b);
            }
            estimate.squaredDeltaE8(raw, L, a, b, out);
            for (int lane = 0; lane < 8; lane++) {
                const double doubles = estimate.squaredDeltaE(L[lane], a[lane], b[lane]);
                if (std::isnan(doubles) || std::isinf(doubles))
                    continue;
                worst = std::max(worst, std::fabs(std::sqrt(out[lane]) - std::sqrt(doubles)));
            }
        }
        EXPECT_LE(worst, estimate.quickError());
        EXPECT_GT(worst, 1e-3) << "the colours did not reach where single precision strays";
        // The classes of colours on less steep parts of the curve have narrower bounds.
        for (int k = 1; k < trelmo::GamutEstimate::kQuickClasses; k++) {
            EXPECT_LT(estimate.quickError(k), estimate.quickError(k - 1));
        }
    }
}

// Colour i and seven partners spread over the list, taken to single precision.
void eightOf(const std::vector<Lab>& colours, size_t i, float L[8], float a[8], float b[8]) {
    for (int lane = 0; lane < 8; lane++) {
        const Lab& c = colours[(i + size_t(lane) * 4999) % colours.size()];
        L[lane] = float(c.L);
        a[lane] = float(c.a);
        b[lane] = float(c.b);
    }
}

// Beside any two bounds, each value squaredDeltaE8 gives with their Sides lies where
// squaredDeltaE's own value lies, in the widest lanes and in SSE2's: with the export's
// bounds, and with bounds right at a colour's own value, where the quick form cannot tell
// and the colour gets the doubles' value itself.
TEST(GamutEstimate, SidesPlaceEachColourWhereTheDoublesPlaceIt) {
    using Lanes = trelmo::GamutEstimate::Lanes;
    std::vector<Lab> colours = quickColours();
    colours.resize(12000);
    for (const char* name : {"sRGB Profile.icc", "P3D65.icc"})
        for (Lanes lanes : {Lanes::Widest, Lanes::Two}) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(lanes == Lanes::Two ? "two lanes" : "the widest lanes");
            const ProfileHandle profile = open(name);
            ASSERT_TRUE(profile);
            const trelmo::GamutEstimate estimate(profile.get(), lanes);
            const size_t n = colours.size();
            std::vector<double> doubles(n);
            for (size_t i = 0; i < n; i++)
                doubles[i] = estimate.squaredDeltaE(float(colours[i].L), float(colours[i].a), float(colours[i].b));
            // The export's bounds, bounds at colours' own values (just above, at, and a
            // quick error below), and degenerate ones.
            std::vector<std::pair<double, double>> bounds = {{7.1496, 5.4108}, {3.2 * 3.2, 1.8 * 1.8}, {0.0, 0.0},
                                                            {1e-30, 0.0},     {4.0, 4.0},             {HUGE_VAL, 1.0}};
            for (size_t i = 0; i < n && bounds.size() < 40; i += 997) {
                const double e2 = doubles[i];
                if (!(e2 > 0.5 && e2 < 1e4))
                    continue;
                const double r = std::sqrt(e2), q = std::min(estimate.quickError(), 0.5);
                bounds.push_back({e2, e2 * 0.5});
                bounds.push_back({std::nextafter(e2, HUGE_VAL), std::nextafter(e2, 0.0)});
                bounds.push_back({(r + 0.5 * q) * (r + 0.5 * q), (r - 0.5 * q) * (r - 0.5 * q)});
                bounds.push_back({(r + 2.5 * q) * (r + 2.5 * q), (r - 2.5 * q) * (r - 2.5 * q)});
            }
            long fromDoubles = 0, placedQuickly = 0;
            for (const auto& [outsideFrom, insideBelow] : bounds) {
                const trelmo::GamutEstimate::Sides sides = estimate.sidesOf(outsideFrom, insideBelow);
                for (size_t i = 0; i < n; i += 3) {
                    float L[8], a[8], b[8];
                    double out[8];
                    eightOf(colours, i, L, a, b);
                    estimate.squaredDeltaE8(sides, L, a, b, out);
                    for (int lane = 0; lane < 8; lane++) {
                        const double e2 = doubles[(i + size_t(lane) * 4999) % n];
                        ASSERT_EQ(out[lane] >= outsideFrom, e2 >= outsideFrom)
                            << "(" << L[lane] << ", " << a[lane] << ", " << b[lane] << ") beside " << outsideFrom;
                        ASSERT_EQ(out[lane] < insideBelow, e2 < insideBelow)
                            << "(" << L[lane] << ", " << a[lane] << ", " << b[lane] << ") beside " << insideBelow;
                        // (A colour the device range holds is 0 either way.)
                        if (!same(out[lane], e2)) {
                            placedQuickly++;
                        } else if (e2 != 0) {
                            fromDoubles++;
                        }
                    }
                }
            }
            // Each colour with a bound right at its own value, and one just above it: no
            // class can place it, and it gets the doubles' value.
            for (size_t i = 0; i < n; i++) {
                const double e2 = doubles[i];
                if (!(e2 > 0 && e2 < 1e30))
                    continue;
                for (const auto& [outsideFrom, insideBelow] :
                     {std::pair{e2, e2 * 0.25}, std::pair{e2 * 4, e2}, std::pair{std::nextafter(e2, HUGE_VAL), 0.0}}) {
                    const trelmo::GamutEstimate::Sides sides = estimate.sidesOf(outsideFrom, insideBelow);
                    float L[8], a[8], b[8];
                    double out[8];
                    eightOf(colours, i, L, a, b);
                    estimate.squaredDeltaE8(sides, L, a, b, out);
                    ASSERT_TRUE(same(out[0], e2)) << "(" << L[0] << ", " << a[0] << ", " << b[0] << "): " << out[0]
                                                  << " against " << e2;
                }
            }
            if (lanes == Lanes::Two || !__builtin_cpu_supports("avx2")) {
                EXPECT_EQ(placedQuickly, 0);
            } else {
                // Both ways were taken: most colours placed in single precision, those at
                // a bound by the doubles.
                EXPECT_GT(placedQuickly, 10 * fromDoubles);
                EXPECT_GT(fromDoubles, 1000);
            }
        }
}

}   // namespace
