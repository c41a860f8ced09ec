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
        {50, -128.5, 130}, {-0.0, -0.0, 0.0}, {50, 1e-300, -1e-300}, {nan, 0, 0},
        {50, nan, 10},     {50, 10, nan},     {inf, 0, 0},        {50, -inf, inf},
    };
    for (double L = -10; L <= 110; L += 7)
        for (double a = -160; a <= 160; a += 9)
            for (double b = -160; b <= 160; b += 9)
                out.push_back({L, a + L / 13, b - L / 11});
    return out;
}

// Each colour goes through the two-at-once evaluation in each lane, beside every other
// kind of colour, and must come back as squaredDeltaE gives it alone.
TEST(GamutEstimate, TwoAtOnceGiveEachColoursOwnSquaredDifference) {
    for (const char* name : {"sRGB Profile.icc", "P3D65.icc", "AdobeRGB1998.icc"}) {
        SCOPED_TRACE(name);
        const ProfileHandle profile = open(name);
        ASSERT_TRUE(profile);
        const trelmo::GamutEstimate estimate(profile.get());
        ASSERT_TRUE(estimate.isValid());
        const std::vector<Lab> colours = awkwardColours();
        const size_t n = colours.size();
        int held = 0;
        for (size_t i = 0; i < n; i++) {
            // The partner walks the list at another pace, so that every kind meets every kind.
            for (size_t j : {i, (i * 7 + 3) % n, n - 1 - i}) {
                const Lab& x = colours[i];
                const Lab& y = colours[j];
                const double L[2] = {x.L, y.L}, a[2] = {x.a, y.a}, b[2] = {x.b, y.b};
                double out[2];
                estimate.squaredDeltaE2(L, a, b, out);
                const double alone[2] = {estimate.squaredDeltaE(x.L, x.a, x.b),
                                         estimate.squaredDeltaE(y.L, y.a, y.b)};
                for (int lane = 0; lane < 2; lane++) {
                    ASSERT_TRUE(same(out[lane], alone[lane]))
                        << "lane " << lane << " of (" << x.L << ", " << x.a << ", " << x.b
                        << ") and (" << y.L << ", " << y.a << ", " << y.b << "): " << out[lane]
                        << " against " << alone[lane];
                }
                held += alone[0] > 0 ? 1 : 0;
            }
        }
        // Both ways of the estimate were taken, not only the one for colours it holds.
        EXPECT_GT(held, int(n));
        EXPECT_LT(held, int(3 * n));
    }
}

}   // namespace
