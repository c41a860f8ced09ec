#pragma once
// Colour conversions of the calibration plug-in: chromaticity, L*a*b*, L*u*v*, LCh,
// linear RGB through the plug-in-wide matrix pair, colour temperature, standard
// illuminants, luminance, colour differences, fixed point and HLS.
//
// The RGB/XYZ matrix pair is one for the whole plug-in: every
// InitializeRGBXYZTransforms replaces it, whichever calibration object calls it,
// and every later XYZ2RGB/RGB2XYZ uses the latest. The computations of two
// calibration objects must therefore never interleave (the plug-in runs on its
// caller's thread and takes no lock).

#include "plugins/calibration/math/ColourTypes.h"

namespace curvant {

// D50 reference white of XYZ2LCH and the xyY L*u*v* conversion (Z is 82.52 here,
// while XYZ2Lab and XYZ2Luv use 82.49).
inline constexpr double Xn = 96.42;
inline constexpr double Yn = 100.0;
inline constexpr double Zn = 82.52;
extern const double xn_, yn_, un, vn;

void XYZNormalize(xyzColor& c);
xyYColor XYZ2xyY(xyzColor c);
xyzColor xyY2XYZ(xyYColor c);
double f(double t);
LabColor XYZ2Lab(xyzColor c);
LabColor xyY2Lab(xyYColor c);
LuvColor XYZ2Luv(xyzColor c);
LuvColor xyY2Luv(xyYColor c);
void XYZ2LCH(const xyzColor* in, LchColor* out);
void LCH2XYZ(const LchColor* in, xyzColor* out);

// Plug-in-wide matrices, zero until the first initialisation.
extern MAT3 matRGB2XYZ;
extern MAT3 matXYZ2RGB;
int16_t InitializeRGBXYZTransforms(const xyzColor* red, const xyzColor* green, const xyzColor* blue,
                                   const xyzColor* white);
rgbColor XYZ2RGB(const xyzColor& c);
xyzColor RGB2XYZ(const rgbColor& c);

int16_t XYZ2Kelvin(const xyzColor* c);
int16_t xyY2Kelvin(const xyYColor* c);
xyzColor Kelvin2XYZ(short kelvin);
xyzColor DValueToXYZ(short illuminant);

double XYZ2Luminance(const xyzColor& c);
double XYZ2FootLamberts(const xyzColor& c);

double CalculateDeltaE(xyYColor a, xyYColor b);
double CalculateDeltaEuv(xyzColor a, xyzColor b);
double CalculateDeltaE2000_Lab(LabColor a, LabColor b);
double CalculateDeltaE2000(xyYColor a, xyYColor b);
double CalculateDeltaE_Luv(xyYColor a, xyYColor b);
double CalculateDeltauv(xyzColor c);

bool XYZEqual(xyzColor a, xyzColor b);

// Double <-> s15.16, rounding to the nearest step and saturating at the range ends.
int32_t X2Fix(double x);
double Fix2X(int32_t v);
CMFixedXYZColor X2FixedXYZ(xyzColor c);
xyzColor FixedXYZ2X(CMFixedXYZColor c);

void HLS2RGB(const hlsColor* in, rgbColor* out);
double Value(double lo, double hi, double hue);

// The two Little CMS 1 services that Little CMS 2 no longer exports, with their
// old behaviour. BuildRGB2XYZtransferMatrix: columns are the primaries scaled so
// that RGB (1,1,1) gives the white with Y = 1; false (nothing written) when the
// primaries' chromaticities are degenerate. AdaptationMatrix: von Kries adaptation
// from one white to another in the cone space of coneMatrix (Bradford when null).
bool cmsBuildRGB2XYZtransferMatrix(MAT3* r, const xyYColor& white, const xyYColor& red,
                                   const xyYColor& green, const xyYColor& blue);
bool cmsAdaptationMatrix(MAT3* r, const MAT3* coneMatrix, const xyzColor& fromWhite,
                         const xyzColor& toWhite);

} // namespace curvant
