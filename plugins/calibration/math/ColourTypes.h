#pragma once
// Colour records of the calibration plug-in. Every field is a double unless noted;
// xyzColor has the memory layout of the registered structure XYZColor.

#include <lcms2_plugin.h>

#include <cstdint>

namespace curvant {

struct xyzColor { double X = 0, Y = 0, Z = 0; };
struct rgbColor { double R = 0, G = 0, B = 0; };
struct xyYColor { double x = 0, y = 0, Y = 0; };
struct LabColor { double L = 0, a = 0, b = 0; };
struct LuvColor { double L = 0, u = 0, v = 0; };
struct LchColor { double L = 0, C = 0, H = 0; };   // H in radians
struct hlsColor { double H = 0, L = 0, S = 0; };   // H in degrees; outside 0..360 = no hue

// s15.16 fixed point, the form of XYZ values inside ICC data.
struct CMFixedXYZColor { int32_t X = 0, Y = 0, Z = 0; };

// The 3 x 3 matrix and vector of Little CMS: rows v[0..2], components n[0..2].
using MAT3 = cmsMAT3;
using VEC3 = cmsVEC3;

// A colour whose Y is this value has not been measured.
inline constexpr double kNotMeasured = -1.0;

inline xyzColor unmeasuredColor() { return xyzColor{0.0, kNotMeasured, 0.0}; }

} // namespace curvant
