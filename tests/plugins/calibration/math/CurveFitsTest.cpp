/*
 * Exercises the curve smoothers, polynomial interpolation, the uv conversion and the search for a
 * display's black level. Inputs are built from a known formula where possible, so the right answer
 * is known in advance and only rounding or the search's own tolerance separates it from the
 * result.
 */
#include "plugins/calibration/math/CurveFits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace curvant;

TEST(CurveFits, SmoothingPassesThroughTheEnds)
{
    const std::vector<double> noisy{0.1, 0.05, 0.2, 0.45, 0.5, 0.7, 0.95, 0.9};
    // Eight values are resampled to twenty. The ends are pinned to 0 and 1 even though the data
    // start at 0.1 and stop at 0.9.
    for (auto smooth : {SmoothDataB, SmoothDataC}) {
        std::vector<double> out(20);
        smooth(noisy.data(), static_cast<int>(noisy.size()), out.data(), 20);
        EXPECT_EQ(out.front(), 0.0);
        EXPECT_EQ(out.back(), 1.0);
        for (double v : out) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
    }
    // In place, on a straight line: the line comes back.
    std::vector<double> line(9);
    for (int i = 0; i < 9; ++i)
        line[i] = i / 8.0;
    // Source and destination are the same buffer, so the input must not be overwritten before it
    // has been used.
    SmoothDataB(line.data(), 9, line.data(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(line[i], i / 8.0, 1e-12);
}

TEST(CurveFits, Polint)
{
    // Slot 0 is unused, since polint counts from 1. Four points determine a cubic, which
    // reproduces this quadratic exactly.
    double xa[5], ya[5];
    for (int i = 1; i <= 4; ++i) {
        xa[i] = i * 0.3;
        ya[i] = 2 * xa[i] * xa[i] - xa[i] + 1;
    }
    double dy = 0;
    EXPECT_NEAR(polint(xa, ya, 4, 0.77, &dy), 2 * 0.77 * 0.77 - 0.77 + 1, 1e-12);
    EXPECT_NEAR(polint(xa, ya, 4, xa[3], &dy), ya[3], 1e-12);

    // Points 1 and 2 share the abscissa 0.2, which would put a zero in a divisor; the test asks
    // only for a finite result.
    double dx[4] = {0, 0.2, 0.2, 0.8}, dyv[4] = {0, 1, 1, 3};
    const double v = polint(dx, dyv, 3, 0.5, &dy);   // two equal abscissae
    EXPECT_TRUE(std::isfinite(v));
}

TEST(CurveFits, ChromaticityOfD65)
{
    VEC3 d65;
    // u = 4X / (X + 15Y + 3Z) = 3.802 / 19.2175 = 0.1978.
    _cmsVEC3init(&d65, 0.9505, 1.0, 1.089);
    uvColor uv;
    XYZ2uv(&uv, &d65);
    EXPECT_NEAR(uv.u, 0.1978, 1e-4);
    EXPECT_NEAR(uv.v, 0.4683, 1e-4);
}

TEST(CurveFits, BlackEstimateFindsTheFlareOfAnAdditiveDisplay)
{
    // Primaries with a constant flare added: taking the flare off makes each ramp's
    // chromaticity constant, which is what the search minimises.
    const double prim[3][3] = {{41.2, 21.3, 1.9}, {35.8, 71.5, 11.9}, {18.0, 7.2, 95.0}};
    const double flare[3] = {0.3, 0.35, 0.4};
    std::vector<VEC3> grids[3];
    for (int c = 0; c < 3; ++c) {
        grids[c].resize(256);
        for (int L = 0; L < 256; ++L) {
            // At level 0 the drive is zero, so the first entry of each ramp is the flare alone.
            const double drive = std::pow(L / 255.0, 2.2);
            _cmsVEC3init(&grids[c][L], prim[c][0] * drive + flare[0], prim[c][1] * drive + flare[1],
                         prim[c][2] * drive + flare[2]);
        }
    }
    VEC3 black;
    simplex(grids[0].data(), grids[1].data(), grids[2].data(), &black);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(black.n[k], 0.0);
        EXPECT_NEAR(black.n[k], flare[k], 0.05) << k;
    }
}
