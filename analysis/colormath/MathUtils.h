#pragma once
// Stateless colour functions of the report: correlated colour temperature,
// chromaticity, a power-law gamma fit and an sRGB swatch for a chromaticity. The
// program keeps one instance in globals::gMath.

#include "analysis/colormath/Types.h"
#include "analysis/colormath/XYZColor.h"

#include <cstdint>
#include <vector>

class MathUtils {
public:
    // Gamma of readings of evenly spaced grey steps, darkest first, fitted through
    // the origin in log-log space against the 8-bit level of each step. NaN when no
    // step takes part; std::out_of_range for an empty array.
    double CalcGamma(const std::vector<double>& readings) const;

    // 0xRRGGBB of the chromaticity at a fixed low luminance, largest channel at full
    // scale; white for anything outside the sRGB triangle. Needs y > 0.
    std::int64_t ColorFromxy(double x, double y) const;

    // Correlated colour temperature in kelvin by Robertson's method, truncated; 0
    // when there is none (near-black, or outside the span of the isotemperature
    // lines).
    std::int64_t ColorTemperature(XYZColor color) const;

    // Chromaticity; NaN for X + Y + Z = 0.
    Types::xyColor XYZToxy(XYZColor color) const;
};
