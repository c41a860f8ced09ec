// One full redraw of the report's gamut section: the coverage of all eight
// reference gamuts for one display.

#include "analysis/colormath/ColorSpaces.h"

#include <benchmark/benchmark.h>

namespace {

// Gives the XYZ of a chromaticity with Y fixed at 1, so y must not be zero: (0.635, 0.335) becomes
// about (1.896, 1, 0.090).
XYZColor AtChromaticity(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

void CoverageOfAllEight(benchmark::State& state, XYZColor red, XYZColor green, XYZColor blue)
{
    // One iteration covers all eight indices, so the reported time is for the whole set, not for
    // one gamut.
    for (auto _ : state) {
        std::int64_t total = 0;
        for (std::int64_t index = 1; index <= 8; ++index)
            total += ColorSpaces::PercentOfColorspace_xy(index, red, green, blue);
        // Using the sum keeps the compiler from dropping the calls.
        benchmark::DoNotOptimize(total);
    }
}

void BM_CoverageOfSRGBSizedDisplay(benchmark::State& state)
{
    CoverageOfAllEight(state, AtChromaticity(0.635, 0.335), AtChromaticity(0.305, 0.595), AtChromaticity(0.152, 0.065));
}

void BM_CoverageOfWideGamutDisplay(benchmark::State& state)
{
    CoverageOfAllEight(state, AtChromaticity(0.70, 0.29), AtChromaticity(0.17, 0.78), AtChromaticity(0.135, 0.05));
}

} // namespace

BENCHMARK(BM_CoverageOfSRGBSizedDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverageOfWideGamutDisplay)->Unit(benchmark::kMillisecond);
