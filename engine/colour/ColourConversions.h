#pragma once

// Conversions of the function layer between XYZ (0..100), CIE L*a*b*, Hunter Lab,
// CIE 1976 L*u*v* and u'v', a cone (LMS) space, xyY and chroma/hue. Stateless; the
// arithmetic is single precision where the results feed tables that other tools
// reproduce, so the constants and the order of operations are deliberate.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

// The function layer's fixed white (D50) and its u'v' chromaticity.
constexpr float kD50WhiteX = 96.422f;
constexpr float kD50WhiteY = 100.0f;
constexpr float kD50WhiteZ = 82.521f;
constexpr float kD50WhiteU = 0.20916004f;
constexpr float kD50WhiteV = 0.48807338f;

TRELMO_EXPORT void XYZ2Lab(XYZCol* in, LABCol* out);                       // D50, clipped
TRELMO_EXPORT void XYZ2Lab(XYZCol* in, LABCol* out, XYZCol* white);        // clipped
TRELMO_EXPORT void XYZ2LabNoLimit(XYZCol* in, LABCol* out);                // D50, not clipped
TRELMO_EXPORT void XYZ2LabNoLimit(XYZCol* in, LABCol* out, XYZCol* white); // L clipped only
TRELMO_EXPORT void XYZ2Lab(float X, float Y, float Z, float* L, float* a, float* b);

namespace trelmo {
// XYZ2LabNoLimit's L alone, the same float, for callers that need nothing else.
float labLightness(const XYZCol& in);
// XYZ2LabNoLimit in two halves, for callers that take the first from a table of it: each
// channel's ratio to the D50 white companded (the cube root, or the line near black), and
// L*a*b* from the three.
float labCompandedX(float X);
float labCompandedY(float Y);
float labCompandedZ(float Z);
inline float labLightnessFromCompanded(float fy)
{
    return static_cast<float>(116.0 * fy - 16.0);
}
inline LABCol labFromCompanded(float fx, float fy, float fz)
{
    LABCol out;
    out.L = labLightnessFromCompanded(fy);
    out.a = 500.0f * (fx - fy);
    out.b = 200.0f * (fy - fz);
    return out;
}
}   // namespace trelmo

TRELMO_EXPORT void Lab2XYZ(LABCol* in, XYZCol* out);                       // D50, clipped
TRELMO_EXPORT void Lab2XYZ(LABCol* in, XYZCol* out, XYZCol* white);        // clipped
TRELMO_EXPORT void Lab2XYZ(LABCol* in, XYZCol* out, SPECTRUM* light, XYZ_COEFFS** observers,
                           short observerIndex);                            // clipped
TRELMO_EXPORT void Lab2XYZ(float L, float a, float b, float* X, float* Y, float* Z);

TRELMO_EXPORT void XYZ2HunterLab(XYZCol* in, LABCol* out, XYZCol* white);
TRELMO_EXPORT void HunterLab2XYZ(LABCol* in, XYZCol* out, XYZCol* white);

TRELMO_EXPORT void XYZ2LuvCh(float X, float Y, float Z, float* L, float* u, float* v, float* C,
                             float* h);
TRELMO_EXPORT void XYZ2u1v1(float X, float Y, float Z, float* u, float* v);
TRELMO_EXPORT void Luv2XYZ(float L, float u, float v, float* X, float* Y, float* Z);
TRELMO_EXPORT void u1v12XYZ(float u, float v, float* X, float* Y, float* Z);

TRELMO_EXPORT void XYZ2LMS(float X, float Y, float Z, float* L, float* M, float* S, bool normalize);
TRELMO_EXPORT void LMS2XYZ(float L, float M, float S, float* X, float* Y, float* Z, bool normalize);

TRELMO_EXPORT void XYZ2xyY(float X, float Y, float Z, float* x, float* y, float* Yout);
TRELMO_EXPORT void xyY2XYZ(float x, float y, float Y, float* X, float* Yout, float* Z);

// Hue in degrees (0 <= h < 360) and in hundredths of a turn (0..100).
TRELMO_EXPORT void ab2ch_360(float a, float b, float* C, float* h);
TRELMO_EXPORT void ab2ch(float a, float b, float* C, float* h);
TRELMO_EXPORT void ch2ab(float C, float h, float* a, float* b);
