/*
 * Converts single colours between XYZ and L*a*b*, Hunter Lab, Luv, LMS, xyY and chroma with hue.
 * The L*a*b* functions all rest on labOf and xyzOf and differ in the white they use and in what
 * they clip afterwards. Those taking structures mostly clip, while those taking separate floats
 * return the raw result. Each call depends on its arguments alone and keeps no state.
 */
#include "engine/colour/ColourConversions.h"

#include <cmath>

#include "engine/colour/LabHue.h"
#include "engine/spectral/SpectralFunctions.h"

namespace {

XYZCol d50White()
{
    return {kD50WhiteX, kD50WhiteY, kD50WhiteZ};
}

// Forward Lab companding: cube root above the threshold, the linear segment below
// (negative ratios included). The linear branch is evaluated in double precision.
float labCompand(float t)
{
    if (t > 0.008856)
        return std::pow(t, 0.33333334f);
    // The constant equals 16 / 116, so a ratio of 0 leads to a lightness of 116 * 16 / 116 - 16 =
    // 0.
    return static_cast<float>(7.787 * t + 0.13793103396892548);
}

// Inverse of labCompand. The threshold is about where the forward curve changes branch, 7.787 *
// 0.008856 + 0.137931 = 0.206893, and the factor is about 1 / 7.787.
float labExpand(float f)
{
    if (f >= 0.20689656f)
        return f * f * f;
    return (f - 0.13793103f) * 0.12841855f;
}

// A value that is not a number fails both comparisons and is returned as it is.
float clampTo(float v, float lo, float hi)
{
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return v;
}

void labOfCompanded(float fx, float fy, float fz, float* L, float* a, float* b)
{
    const LABCol lab = trelmo::labFromCompanded(fx, fy, fz);
    *L = lab.L;
    *a = lab.a;
    *b = lab.b;
}

void labOf(const XYZCol& in, const XYZCol& white, float* L, float* a, float* b)
{
    labOfCompanded(labCompand(in.X / white.X), labCompand(in.Y / white.Y), labCompand(in.Z / white.Z), L, a, b);
}

void xyzOf(float L, float a, float b, const XYZCol& white, float* X, float* Y, float* Z)
{
    // Lightness alone fixes fy, and a and b are offsets from it. For L = 50, fy is 66 / 116 =
    // 0.569, and its cube puts Y at about 0.184 of the white.
    const float fy = static_cast<float>((L + 16.0) / 116.0);
    const float fx = static_cast<float>(a / 500.0 + fy);
    const float fz = static_cast<float>(fy - b / 200.0);
    *X = white.X * labExpand(fx);
    *Y = white.Y * labExpand(fy);
    *Z = white.Z * labExpand(fz);
}

// Lightness and the two colour axes are switched separately because XYZ2LabNoLimit with a given
// white limits only the lightness.
void clipLab(LABCol* out, bool clipL, bool clipAB)
{
    if (clipL)
        out->L = clampTo(out->L, 0.0f, 100.0f);
    if (clipAB) {
        out->a = clampTo(out->a, -128.0f, 127.996f);
        out->b = clampTo(out->b, -128.0f, 127.996f);
    }
}

void clipXYZ(XYZCol* out)
{
    // L*a*b* values far outside real colours can give negative XYZ, which becomes 0 here. The
    // upper limit is 200, so results above 100 are kept.
    out->X = clampTo(out->X, 0.0f, 200.0f);
    out->Y = clampTo(out->Y, 0.0f, 200.0f);
    out->Z = clampTo(out->Z, 0.0f, 200.0f);
}

float nonNegative(float v)
{
    return v < 0.0f ? 0.0f : v;
}

}  // namespace

void XYZ2Lab(XYZCol* in, LABCol* out)
{
    labOf(*in, d50White(), &out->L, &out->a, &out->b);
    clipLab(out, true, true);
}

void XYZ2Lab(XYZCol* in, LABCol* out, XYZCol* white)
{
    labOf(*in, *white, &out->L, &out->a, &out->b);
    clipLab(out, true, true);
}

void XYZ2LabNoLimit(XYZCol* in, LABCol* out)
{
    labOf(*in, d50White(), &out->L, &out->a, &out->b);
}

float trelmo::labLightness(const XYZCol& in)
{
    // Lightness depends on Y only, so X and Z need not be companded.
    return labLightnessFromCompanded(labCompand(in.Y / kD50WhiteY));
}

float trelmo::labCompandedX(float X)
{
    return labCompand(X / kD50WhiteX);
}

float trelmo::labCompandedY(float Y)
{
    return labCompand(Y / kD50WhiteY);
}

float trelmo::labCompandedZ(float Z)
{
    return labCompand(Z / kD50WhiteZ);
}


void XYZ2LabNoLimit(XYZCol* in, LABCol* out, XYZCol* white)
{
    labOf(*in, *white, &out->L, &out->a, &out->b);
    // Despite the name, lightness is still held to 0..100 here; only a and b are free. The
    // overload without a white clips nothing.
    clipLab(out, true, false);
}

void XYZ2Lab(float X, float Y, float Z, float* L, float* a, float* b)
{
    // Writes the unclipped result, unlike the overloads that take structures.
    labOf(XYZCol{X, Y, Z}, d50White(), L, a, b);
}

void Lab2XYZ(LABCol* in, XYZCol* out)
{
    xyzOf(in->L, in->a, in->b, d50White(), &out->X, &out->Y, &out->Z);
    clipXYZ(out);
}

void Lab2XYZ(LABCol* in, XYZCol* out, XYZCol* white)
{
    xyzOf(in->L, in->a, in->b, *white, &out->X, &out->Y, &out->Z);
    clipXYZ(out);
}

void Lab2XYZ(LABCol* in, XYZCol* out, SPECTRUM* light, XYZ_COEFFS** observers, short observerIndex)
{
    // The white is worked out from the light's spectrum with the same observer, and must be ready
    // before xyzOf scales by it.
    XYZCol white{};
    Spectral2XYZ(light, &white, observers, observerIndex);
    xyzOf(in->L, in->a, in->b, white, &out->X, &out->Y, &out->Z);
    clipXYZ(out);
}

void Lab2XYZ(float L, float a, float b, float* X, float* Y, float* Z)
{
    xyzOf(L, a, b, d50White(), X, Y, Z);
}

void XYZ2HunterLab(XYZCol* in, LABCol* out, XYZCol* white)
{
    const float xr = in->X / white->X;
    const float yr = in->Y / white->Y;
    const float zr = in->Z / white->Z;
    // A Y at a quarter of the white gives 100 * 0.5 = 50. The two lines below divide by yr, so Y
    // has to be above 0.
    out->L = 100.0f * std::sqrt(yr);
    out->a = 175.0f * std::sqrt(0.0102f * white->X / yr) * (xr - yr);
    out->b = 70.0f * std::sqrt(0.00847f * white->Z / yr) * (yr - zr);
}

void HunterLab2XYZ(LABCol* in, XYZCol* out, XYZCol* white)
{
    // Undoes the square root of the forward direction, so L = 50 gives 0.25 again. The factors ka
    // and kb are then the same as there, and a and b can be divided by them; L must not be 0.
    const float yr = (in->L / 100.0f) * (in->L / 100.0f);
    const float ka = 175.0f * std::sqrt(0.0102f * white->X / yr);
    const float kb = 70.0f * std::sqrt(0.00847f * white->Z / yr);
    out->X = white->X * (yr + in->a / ka);
    out->Y = white->Y * yr;
    out->Z = white->Z * (yr - in->b / kb);
}

void XYZ2u1v1(float X, float Y, float Z, float* u, float* v)
{
    X = nonNegative(X);
    Y = nonNegative(Y);
    Z = nonNegative(Z);
    const float d = X + 15.0f * Y + 3.0f * Z;
    // With negatives already raised to 0, the sum is 0 only for X = Y = Z = 0, which has no
    // chromaticity.
    if (d == 0.0f) {
        *u = 0.0f;
        *v = 0.0f;
        return;
    }
    *u = 4.0f * X / d;
    *v = 9.0f * Y / d;
}

// Lightness is written first because u* and v* are scaled by it, and chroma and hue are then taken
// from those two. Y is measured against 100, so Y = 100 gives a lightness of 100.
void XYZ2LuvCh(float X, float Y, float Z, float* L, float* u, float* v, float* C, float* h)
{
    X = nonNegative(X);
    Y = nonNegative(Y);
    Z = nonNegative(Z);
    *L = static_cast<float>(116.0 * labCompand(Y / 100.0f) - 16.0);
    float up, vp;
    XYZ2u1v1(X, Y, Z, &up, &vp);
    *u = 13.0f * *L * (up - kD50WhiteU);
    *v = 13.0f * *L * (vp - kD50WhiteV);
    *C = std::sqrt(*u * *u + *v * *v);
    // A u* of 0 gives hue 0 whatever v* is.
    *h = (*u != 0.0f) ? trelmo::hueDegrees(*u, *v, 180.0f / 3.14159f) : 0.0f;
}

void Luv2XYZ(float L, float u, float v, float* X, float* Y, float* Z)
{
    const float fy = (L + 16.0f) / 116.0f;
    *Y = fy * fy * fy * 100.0f;
    // Both chromaticities below divide by 13 * L, so a lightness of 0 has to leave before them.
    if (L == 0.0f) {
        *X = 0.0f;
        *Z = 0.0f;
        return;
    }
    const float up = u / (13.0f * L) + kD50WhiteU;
    const float vp = v / (13.0f * L) + kD50WhiteV;
    const float e = 6.0f * up - 16.0f * vp + 12.0f;
    const float x = 9.0f * up / e;
    const float y = 4.0f * vp / e;
    *X = *Y * x / y;
    *Z = *X / x - *X - *Y;
}

void u1v12XYZ(float u, float v, float* X, float* Y, float* Z)
{
    *Y = 100.0f;
    // Turns u', v' into x, y. For u = 0.2 and v = 0.5, e is 5.2, x is 0.346 and y is 0.385, which
    // with Y = 100 gives X = 90 and Z = 70.
    const float e = 6.0f * u - 16.0f * v + 12.0f;
    const float x = 9.0f * u / e;
    const float y = 4.0f * v / e;
    *X = 100.0f * x / y;
    *Z = *X / x - *X - 100.0f;
}

void XYZ2LMS(float X, float Y, float Z, float* L, float* M, float* S, bool normalize)
{
    const float x = X / 100.0f, y = Y / 100.0f, z = Z / 100.0f;
    float l = 0.4f * x + 0.708f * y + -0.081f * z;
    float m = -0.226f * x + 1.165f * y + 0.046f * z;
    float s = 0.0f * x + 0.0f * y + 0.918f * z;
    // Each factor is the reciprocal of its matrix row's sum, for example 1 / (0.4 + 0.708 - 0.081)
    // = 0.97371, so X = Y = Z = 100 gives L = M = S = 100.
    if (normalize) {
        l *= 0.9737097684635386f;
        m *= 1.0152284730856576f;
        s *= 1.0893246391062057f;
    }
    *L = l * 100.0f;
    *M = m * 100.0f;
    *S = s * 100.0f;
}

void LMS2XYZ(float L, float M, float S, float* X, float* Y, float* Z, bool normalize)
{
    const float l = L / 100.0f, m = M / 100.0f, s = S / 100.0f;
    float x = 1.861f * l + -1.131f * m + 0.221f * s;
    float y = 0.361f * l + 0.639f * m + -0.00016f * s;
    float z = 0.0f * l + 0.0f * m + 1.089f * s;
    // The same idea in the other direction: 1 / (1.861 - 1.131 + 0.221) = 1.05152, so equal L, M
    // and S of 100 give X = Y = Z = 100.
    if (normalize) {
        x *= 1.0515248041523444f;
        y *= 1.0001600044639098f;
        z *= 0.9182736568046612f;
    }
    *X = x * 100.0f;
    *Y = y * 100.0f;
    *Z = z * 100.0f;
}

// y is computed before x, which reuses it: y * X / Y is X over the sum. Y must not be 0.
void XYZ2xyY(float X, float Y, float Z, float* x, float* y, float* Yout)
{
    *Yout = Y;
    *y = Y / (X + Y + Z);
    *x = *y * X / Y;
}

// Y / y is the sum X + Y + Z. With x = 0.3, y = 0.4 and Y = 40 the sum is 100, so X is 30 and Z is
// 30. y must not be 0.
void xyY2XYZ(float x, float y, float Y, float* X, float* Yout, float* Z)
{
    *X = x / y * Y;
    *Yout = Y;
    *Z = Y / y - *X - Y;
}

void ab2ch_360(float a, float b, float* C, float* h)
{
    trelmo::chromaHue(a, b, *C, *h);
}

// Rescales the hue from a circle of 360 to one of 100, so 180 becomes 50.
void ab2ch(float a, float b, float* C, float* h)
{
    ab2ch_360(a, b, C, h);
    *h *= 0.27777777f;
}

void ch2ab(float C, float h, float* a, float* b)
{
    trelmo::abFromChromaHue(C, h, *a, *b);
}
