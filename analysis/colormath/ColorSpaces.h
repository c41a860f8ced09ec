#pragma once
// Conversions, the CIE76 difference and the reference gamuts used by the report.
// This path uses the rounded CIE 1976 constants and a white taken at Y = 100; the
// colour-accuracy test has its own, separate path in LCMS.h.

#include "analysis/colormath/Types.h"
#include "analysis/colormath/XYZColor.h"

#include <cstdint>
#include <vector>

namespace ColorSpaces {

// D65 white at Y = 1: (0.95047, 1.0, 1.08883).
void cmsD65_XYZ(XYZColor& white);

// The L*a*b* companding function with the 1976 constants (0.008856, 7.787).
double f(double t);

// The sample must be on the scale where the white has Y = 100; the white may be on
// any scale, only its ratios X/Y and Z/Y are used.
Types::LabColor XYZ2Lab(const XYZColor& sample, const XYZColor& white);
Types::LabColor xyY2Lab(Types::xyYColor color, const XYZColor& white);
Types::xyYColor XYZ2xyY(const XYZColor& color);

// CIE76 difference of two xyY colours under a white.
double CalculateDeltaE(double x1, double y1, double Y1, double x2, double y2, double Y2,
                       double Xw, double Yw, double Zw);
// Same, but any exception is shown to the user and answered with -1.
double CalculateDeltaE(Types::xyYColor first, Types::xyYColor second, const XYZColor& white);

// Reference gamuts: each writes red, green and blue primaries into entries 0, 1, 2
// of an array that already holds at least three entries (std::out_of_range if not).
void GetColorspaceAdobeRGB_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceSRGB_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceNTSC_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceP3_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceRec2020_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceACESAP1_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceACESAP0_xyY(std::vector<Types::xyYColor>& primaries);
void GetColorspaceDavinci_xyY(std::vector<Types::xyYColor>& primaries);

// Indices of the reference gamuts, in the order the report asks for them.
enum ReferenceGamut : std::int64_t {
    kAdobeRGB = 1,
    kSRGB = 2,
    kNTSC = 3,
    kP3 = 4,
    kRec2020 = 5,
    kACESAP1 = 6,
    kACESAP0 = 7,
    kDavinci = 8,
};

// Whole percentage (0 to 100) of the reference gamut `index` that lies inside the
// triangle of the measured red, green and blue, sampled on a 0.001 xy grid.
std::int64_t PercentOfColorspace_xy(std::int64_t index, XYZColor red, XYZColor green, XYZColor blue);

} // namespace ColorSpaces
