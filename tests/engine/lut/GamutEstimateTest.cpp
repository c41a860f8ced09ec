#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

}   // namespace
