/*
 * Converts colours between XYZ, several RGB encodings, an opponent A/T/D form, HSV, HLS and a
 * seven-part split, and maps luminance to and from DICOM display steps. The functions keep no
 * state between calls; most write their results through pointers given by the caller. The XYZ and
 * RGB conversions mostly share one pattern: scale the input, apply a 3x3 matrix through multiply,
 * optionally normalise, then scale and limit. HSV from XYZ goes by way of RGB, and the
 * display-step functions share one forward polynomial and a search over it. Scales differ between
 * functions (0 to 1, 100, 255 or 65535), so check both ends before chaining two of them.
 */
#include "engine/transfer/DeviceTransfer.h"

#include <algorithm>
#include <cmath>

#include "engine/colour/tsk_Colorimetry.h"

namespace {

using Matrix = float[3][3];

// out = M · (in / 100), products accumulated in float.
void multiply(const Matrix& M, float a, float b, float c, float* p, float* q, float* r)
{
    // The inputs are used as they come; scaling by 100, 255 or 65535 is done by the callers. Each
    // output is one matrix row times the input column.
    const float v[3] = {a, b, c};
    float* out[3] = {p, q, r};
    for (int i = 0; i < 3; ++i)
        *out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

float clampf(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// std::pow gives not-a-number for a negative base with a fractional exponent, so the power is
// taken of the magnitude and the sign put back: -0.25 with exponent 0.5 gives -0.5.
float signedPower(float v, float e)
{
    return v < 0.0f ? -std::pow(-v, e) : std::pow(v, e);
}

constexpr Matrix kXYZ2RGB = {{1.6469f, -0.37577f, -0.25722f}, {-0.65843f, 1.51938f, 0.13999f},
                             {0.1204f, -0.07451f, 1.16186f}};
// The inverse of kXYZ2RGB to within rounding, so a change to one needs the matching change to the
// other.
constexpr Matrix kRGB2XYZ = {{0.66629f, 0.17101f, 0.1269f}, {0.29337f, 0.72959f, -0.02296f},
                             {-0.05023f, 0.02907f, 0.84607f}};
constexpr Matrix kRGB162XYZ = {{0.407f, 0.253f, 0.099f}, {0.221f, 0.534f, 0.045f}, {0.023f, 0.118f, 0.495f}};
constexpr Matrix kXYZ2RGB16 = {{3.269f, -1.4357f, -0.524f}, {-1.369f, 2.512f, 0.047f}, {0.175f, -0.532f, 2.035f}};
constexpr Matrix kXYZ2RGB16Gamma = {{1.6469f, -0.37577f, -0.25722f}, {-0.65843f, 1.51938f, 0.13999f},
                                    {0.1204f, -0.07451f, 1.11619f}};
constexpr Matrix kXYZ2RGB16MonGamma = {{2.48f, -1.14f, -0.33f}, {-1.04f, 2.01f, 0.03f}, {0.13f, -0.43f, 1.29f}};
constexpr Matrix kRGB162XYZGamma = {{0.66629f, 0.171f, 0.1269f}, {0.29337f, 0.72959f, -0.02296f},
                                    {-0.05023f, 0.02907f, 0.84606f}};
constexpr Matrix kRGB82XYZ = {{0.25712f, 0.066193f, 0.049236f}, {0.11517f, 0.28594f, -0.008957f},
                              {-0.02633f, 0.01479f, 0.43821f}};

// The gamma encodings share one path: white-relative XYZ limited to 0..150, a matrix,
// optional row normalisation, the inverse gamma with the sign kept, 0..65535.
void gammaEncode(float X, float Y, float Z, const float white[3], const Matrix& M, const float norm[3],
                 float gamma, bool normalize, float* R, float* G, float* B)
{
    // Dividing by the white makes the white itself 1, 1, 1 before the matrix. The gamma must not
    // be 0, since its reciprocal is the exponent below.
    const float x = clampf(X / white[0], 0.0f, 150.0f);
    const float y = clampf(Y / white[1], 0.0f, 150.0f);
    const float z = clampf(Z / white[2], 0.0f, 150.0f);
    float rgb[3];
    multiply(M, x, y, z, &rgb[0], &rgb[1], &rgb[2]);
    float* out[3] = {R, G, B};
    // Only the upper end is capped here. A negative channel stays negative, which the float
    // outputs can carry. With gamma 2, a channel of 0.25 becomes 0.5 and is written as 32767.5.
    for (int i = 0; i < 3; ++i) {
        float v = normalize ? rgb[i] * norm[i] : rgb[i];
        v = signedPower(v, 1.0f / gamma) * 65535.0f;
        *out[i] = v > 65535.0f ? 65535.0f : v;
    }
}

constexpr float kD50[3] = {96.422f, 100.0f, 82.521f};
constexpr float kD65[3] = {95.047f, 100.0f, 108.883f};
// Each factor is the reciprocal of a row sum of kXYZ2RGB16Gamma, so white gives 1 in each channel.
// For the first row, 1.6469 - 0.37577 - 0.25722 = 1.01391, and 1 / 1.01391 is about 0.98628.
// Recompute these whenever the matrix changes; kMonNorm follows kXYZ2RGB16MonGamma in the same
// way.
constexpr float kGammaNorm[3] = {0.9862807799471717f, 0.9990609174568478f, 0.8605260050718936f};
constexpr float kMonNorm[3] = {0.9900990192498218f, 1.0f, 1.0101010611854955f};

float hueFromOpponent(float t, float d)
{
    float h = t != 0.0f ? static_cast<float>(std::atan(std::fabs(d / t)) * 180.0 / M_PI) : 0.0f;
    // The arctangent of a magnitude covers only 0 to 90 degrees, so the signs of t and d choose
    // the quadrant. With t = -1 and d = -1, 45 becomes 135, then -135, then 225.
    if (t < 0.0f)
        h = 180.0f - h;
    if (d < 0.0f)
        h = -h;
    if (h < 0.0f)
        h += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float; this brings it back to 0.
    if (h >= 360.0f)
        h -= 360.0f;
    return h;
}

// Undoes the scaling in RGB162ATD. There t = T * a / e and S = e / a2, so T = t * S * a, where t
// is C / 100 times the cosine of the hue; D uses the sine likewise.
void opponentFromACHS(float A, float C, float H, float S, float* a2, float* T, float* D)
{
    const float a = A / 100.0f;
    *a2 = a * a;
    // For black, RGB162ATD's quotient e / a2 is 0 / 0, so T and D are set to 0 here without using
    // S.
    if (a != 0.0f) {
        const double rad = H * M_PI / 180.0;
        *T = static_cast<float>(S * a * (C / 100.0f) * std::cos(rad));
        *D = static_cast<float>(S * a * (C / 100.0f) * std::sin(rad));
    } else {
        *T = 0.0f;
        *D = 0.0f;
    }
}

}  // namespace

// Takes and returns values on a 0 to 100 scale. Nothing is limited, so colours outside the RGB
// range come out negative or above 100.
void XYZ2RGB(float a, float b, float c, float* p, float* q, float* r)
{
    multiply(kXYZ2RGB, a / 100.0f, b / 100.0f, c / 100.0f, p, q, r);
    *p *= 100.0f;
    *q *= 100.0f;
    *r *= 100.0f;
}

void RGB2XYZ(float a, float b, float c, float* p, float* q, float* r)
{
    multiply(kRGB2XYZ, a / 100.0f, b / 100.0f, c / 100.0f, p, q, r);
    *p *= 100.0f;
    *q *= 100.0f;
    *r *= 100.0f;
}

void XYZ2RGB16(float X, float Y, float Z, unsigned short* R, unsigned short* G, unsigned short* B, bool normalize)
{
    // Reciprocals of the row sums of kXYZ2RGB16: the first row adds up to 1.3093, and 1 / 1.3093
    // is about 0.76377. With normalize set, X = Y = Z = 100 therefore reaches full scale, up to
    // rounding.
    static constexpr float norm[3] = {0.7637669299413905f, 0.8403360098653185f, 0.5959475237610458f};
    float rgb[3];
    multiply(kXYZ2RGB16, std::max(X, 0.0f) / 100.0f, std::max(Y, 0.0f) / 100.0f, std::max(Z, 0.0f) / 100.0f,
             &rgb[0], &rgb[1], &rgb[2]);
    unsigned short* out[3] = {R, G, B};
    // The limits must come before the cast, because converting an out-of-range float to unsigned
    // short is undefined. The cast drops the fraction and does not round.
    for (int i = 0; i < 3; ++i) {
        const float v = (normalize ? rgb[i] * norm[i] : rgb[i]) * 65535.0f;
        *out[i] = static_cast<unsigned short>(clampf(v, 0.0f, 65535.0f));
    }
}

void XYZ2RGB16Gamma(float X, float Y, float Z, float* R, float* G, float* B, float gamma, bool normalize)
{
    gammaEncode(X, Y, Z, kD50, kXYZ2RGB16Gamma, kGammaNorm, gamma, normalize, R, G, B);
}

void XYZ2RGB16MonGamma(float X, float Y, float Z, float* R, float* G, float* B, float gamma, bool normalize)
{
    gammaEncode(X, Y, Z, kD50, kXYZ2RGB16MonGamma, kMonNorm, gamma, normalize, R, G, B);
}

void XYZ2RGB16GammaD65(float X, float Y, float Z, float* R, float* G, float* B, float gamma, bool normalize)
{
    // Differs from XYZ2RGB16Gamma only in the white divided out. After that division the D65 white
    // is 1, 1, 1 just as D50 is there, so the same matrix and row factors serve.
    gammaEncode(X, Y, Z, kD65, kXYZ2RGB16Gamma, kGammaNorm, gamma, normalize, R, G, B);
}

void RGB2XYZ(float R, float G, float B, float* X, float* Y, float* Z, unsigned short* lutR, unsigned short* lutG,
             unsigned short* lutB, float* matrix)
{
    const unsigned short* luts[3] = {lutR, lutG, lutB};
    const float channels[3] = {R, G, B};
    float linear[3];
    for (int i = 0; i < 3; ++i) {
        // Device tables hold 65536 entries; the index is kept inside them.
        const long index = std::clamp<long>(std::lround(channels[i]), 0, 65535);
        // The table turns a device value into linear light on 0 to 1. The channel was rounded to
        // the nearest entry, with no interpolation between entries.
        linear[i] = luts[i][index] / 65535.0f;
    }
    float* out[3] = {X, Y, Z};
    for (int i = 0; i < 3; ++i) {
        // The caller's matrix needs 12 floats: nine coefficients row by row, then one offset for
        // each of X, Y and Z. Offsets are added before the factor 100, so an offset of 0.01 raises
        // the result by 1.
        const float v = matrix[3 * i] * linear[0] + matrix[3 * i + 1] * linear[1] + matrix[3 * i + 2] * linear[2] +
                        matrix[9 + i];
        *out[i] = clampf(v * 100.0f, 0.0f, 200.0f);
    }
}

void RGB162XYZ(unsigned short R, unsigned short G, unsigned short B, float* X, float* Y, float* Z, bool normalize)
{
    // Reciprocals of the row sums of kRGB162XYZ, such as 1 / 0.759 = 1.31752. With normalize set,
    // full-scale RGB gives 100 for each of X, Y and Z, not the XYZ of a particular white.
    static constexpr float norm[3] = {1.3175231543251535f, 1.2499999813735487f, 1.5723269520754317f};
    float xyz[3];
    multiply(kRGB162XYZ, R / 65535.0f, G / 65535.0f, B / 65535.0f, &xyz[0], &xyz[1], &xyz[2]);
    float* out[3] = {X, Y, Z};
    for (int i = 0; i < 3; ++i)
        *out[i] = (normalize ? xyz[i] * norm[i] : xyz[i]) * 100.0f;
}

void RGB162XYZGamma(float R, float G, float B, float* X, float* Y, float* Z, float gamma, bool normalize)
{
    static constexpr float norm[3] = {1.03713997605404f, 1.0000000596046483f, 1.2122681956208756f};
    float xyz[3];
    // The gamma is undone before the matrix, which needs linear values; signedPower keeps negative
    // channels usable. The result is scaled by the D50 white, so with normalize set full-scale RGB
    // gives about 96.42, 100 and 82.52.
    multiply(kRGB162XYZGamma, signedPower(R / 65535.0f, gamma), signedPower(G / 65535.0f, gamma),
             signedPower(B / 65535.0f, gamma), &xyz[0], &xyz[1], &xyz[2]);
    float* out[3] = {X, Y, Z};
    for (int i = 0; i < 3; ++i)
        *out[i] = clampf((normalize ? xyz[i] * norm[i] : xyz[i]) * kD50[i], 0.0f, 150.0f);
}

void RGB82XYZ(float R, float G, float B, float* X, float* Y, float* Z)
{
    // Brings the row sums up to XYZ scale. RGB of 255, 255, 255 gives sums of about 0.3725, 0.3922
    // and 0.4267, which become about 96.4, 100 and 82.5.
    static constexpr float scale[3] = {258.6889636516571f, 255.0f, 193.26117128133774f};
    float xyz[3];
    multiply(kRGB82XYZ, R / 255.0f, G / 255.0f, B / 255.0f, &xyz[0], &xyz[1], &xyz[2]);
    float* out[3] = {X, Y, Z};
    for (int i = 0; i < 3; ++i)
        *out[i] = clampf(xyz[i] * scale[i], 0.0f, 150.0f);
}

// T and D are returned as plain differences, while C and H come from the same differences
// multiplied by a / e. S carries e / a2, which ATD2XYZ and ATD2RGB16 need to get back from C and H
// to T and D.
void RGB162ATD(float R, float G, float B, float* A, float* T, float* D, float* S, float* C, float* H)
{
    const float r = std::max(R / 65535.0f, 0.0f);
    const float g = std::max(G / 65535.0f, 0.0f);
    const float b = std::max(B / 65535.0f, 0.0f);
    const float a2 = (r + 3.0f * g) / 4.0f;
    const float a = std::sqrt(a2);
    const float tt = r - g;
    const float dd = (r + g - 2.0f * b) / 2.0f;
    const float e = r + 1.5f * g + b;
    const float s = e / a2;
    float t = 0.0f, d = 0.0f;
    // With r, g and b limited to 0 or more, e is 0 only when they are all 0; C is then 0 too.
    if (e != 0.0f) {
        t = tt * a / e;
        d = dd * a / e;
    }
    *A = a * 100.0f;
    *T = tt;
    *D = dd;
    *S = s;
    *C = std::sqrt(t * t + d * d) * 100.0f;
    *H = hueFromOpponent(t, d);
}

void ATD2XYZ(float A, float C, float H, float S, float* X, float* Y, float* Z)
{
    float a2, T, D;
    opponentFromACHS(A, C, H, S, &a2, &T, &D);
    *X = clampf((0.9642f * a2 + 0.50706f * T - 0.13414f * D) * 100.0f, 0.0f, 150.0f);
    *Y = clampf((0.9996f * a2 + 0.03137f * T + 0.02295f * D) * 100.0f, 0.0f, 150.0f);
    *Z = clampf((0.8249f * a2 + 0.16614f * T - 0.84616f * D) * 100.0f, 0.0f, 150.0f);
}

void ATD2RGB16(float A, float C, float H, float S, float* R, float* G, float* B)
{
    float a2, T, D;
    // These sums solve the definitions in RGB162ATD. With a2 = (r + 3g) / 4 and T = r - g, a2 +
    // 0.75T is r and a2 - 0.25T is g. Likewise a2 + 0.25T is (r + g) / 2, and taking off D leaves
    // b.
    opponentFromACHS(A, C, H, S, &a2, &T, &D);
    *R = clampf((a2 + 0.75f * T) * 65535.0f, 0.0f, 65535.0f);
    *G = clampf((a2 - 0.25f * T) * 65535.0f, 0.0f, 65535.0f);
    *B = clampf((a2 + 0.25f * T - D) * 65535.0f, 0.0f, 65535.0f);
}

void RGBtoHSV(RGBCol* in, HSVCol* out)
{
    const float mx = std::max({in->r, in->g, in->b});
    const float mn = std::min({in->r, in->g, in->b});
    out->v = mx;
    // Black has no saturation to divide out. Its hue is marked -1, which HSVtoRGB never reads
    // because it returns early when the saturation is 0.
    if (mx == 0.0f) {
        out->s = 0.0f;
        out->h = -1.0f;
        return;
    }
    const float delta = mx - mn;
    out->s = delta / mx;
    // A grey has no hue; it is reported as hue 0 rather than dividing by zero.
    if (delta == 0.0f) {
        out->h = 0.0f;
        return;
    }
    float h;
    // The largest channel picks a third of the circle, counted in units of 60 degrees. For (0.2,
    // 0.4, 0.6) blue is largest: (0.2 - 0.4) / 0.4 + 4 = 3.5, a hue of 210.
    if (in->r == mx)
        h = (in->g - in->b) / delta;
    else if (in->g == mx)
        h = (in->b - in->r) / delta + 2.0f;
    else
        h = (in->r - in->g) / delta + 4.0f;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out->h = h;
}

// Expects a hue from 0 to below 360, as RGBtoHSV gives for colours other than black.
void HSVtoRGB(HSVCol* in, RGBCol* out)
{
    const float V = in->v, S = in->s;
    if (S == 0.0f) {
        out->r = out->g = out->b = V;
        return;
    }
    // The sector i decides which channels take V, p and the ramp q or t. Hue 210 with S = 2/3 and
    // V = 0.6 gives i = 3 and f = 0.5, so p = 0.2, q = 0.4 and the result is (0.2, 0.4, 0.6).
    const int i = static_cast<int>(std::floor(in->h / 60.0f));
    const float f = in->h / 60.0f - i;
    const float p = V * (1.0f - S);
    const float q = V * (1.0f - S * f);
    const float t = V * (1.0f - S * (1.0f - f));
    switch (i) {
    case 0: *out = {V, t, p}; break;
    case 1: *out = {q, V, p}; break;
    case 2: *out = {p, V, t}; break;
    case 3: *out = {p, q, V}; break;
    case 4: *out = {t, p, V}; break;
    default: *out = {V, p, q}; break;
    }
}

void XYZtoHSV(XYZCol* in, HSVCol* out, bool linear)
{
    const float X = in->X / 100.0f, Y = in->Y / 100.0f, Z = in->Z / 100.0f;
    RGBCol rgb{clampf(1.345183f * X - 0.2550558f * Y - 0.050546274f * Z, 0.0f, 1.0f),
               clampf(-0.544119f * X + 1.507663f * Y + 0.020445682f * Z, 0.0f, 1.0f),
               clampf(1.2121212f * Z, 0.0f, 1.0f)};
    RGBtoHSV(&rgb, out);
    // The curve is applied to V alone, after the split, so hue and saturation stay those of the
    // RGB computed above. HSVtoXYZ applies the opposite curve to V before rebuilding RGB, so both
    // need the same flag for a round trip.
    if (linear)
        out->v = static_cast<float>(tsk_ColorimetryIF::sRGB_Gamma_inverse(out->v));
}

void HSVtoXYZ(HSVCol* in, XYZCol* out, bool linear)
{
    HSVCol hsv = *in;
    if (linear)
        hsv.v = static_cast<float>(tsk_ColorimetryIF::sRGB_Gamma_forward(hsv.v));
    RGBCol rgb;
    HSVtoRGB(&hsv, &rgb);
    const float r = clampf(rgb.r, 0.0f, 1.0f), g = clampf(rgb.g, 0.0f, 1.0f), b = clampf(rgb.b, 0.0f, 1.0f);
    // Equal channels of 1 give the row sums 0.964, 1 and 0.825, so white comes out as 96.4, 100
    // and 82.5.
    out->X = (0.798f * r + 0.135f * g + 0.031f * b) * 100.0f;
    out->Y = (0.288f * r + 0.712f * g) * 100.0f;
    out->Z = 0.825f * b * 100.0f;
}

void RGB2HLS(RGBCol* in, float* H, float* L, float* S)
{
    const float R = in->r, G = in->g, B = in->b;
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    *L = (mx + mn) / 2.0f / 2.55f;
    const float delta = mx - mn;
    // Returning for greys also protects the divisions below: they divide by delta, and 510 - mx -
    // mn is 0 for white.
    if (delta == 0.0f) {
        *H = 0.0f;
        *S = 0.0f;
        return;
    }
    *S = *L < 50.0f ? 100.0f * delta / (mx + mn) : 100.0f * delta / (510.0f - mx - mn);
    float h;
    if (R == mx)
        h = ((G - B) * 120.0f + 1.0f) / (2.0f * delta);
    else if (G == mx)
        h = ((B - R) * 120.0f + 1.0f) / (2.0f * delta) + 120.0f;
    else
        h = ((R - G) * 120.0f + 1.0f) / (2.0f * delta) + 240.0f;
    if (h < 0.0f)
        h += 360.0f;
    *H = h;
}

// Channels come out on 0 to 100, unlike the 0 to 255 that RGB2HLS reads. The hue should lie in 0
// to 360, since each offset hue is wrapped only once.
void HLS2RGB(float H, float L, float S, RGBCol* out)
{
    if (S == 0.0f) {
        *out = {L, L, L};
        return;
    }
    // m2 and m1 are the highest and lowest channel levels times 100, and they always add up to 200
    // * L. With L = 25 and S = 100, m2 is 5000 and m1 is 0, so channels run from 0 to 50.
    const float m2 = L < 50.0f ? (S + 100.0f) * L : (L + S) * 100.0f - L * S;
    const float m1 = 200.0f * L - m2;
    // One curve serves the three channels, read 120 degrees apart: it rises up to 60, stays high
    // to 180, falls to 240 and then stays low.
    auto channel = [&](float n) {
        if (n < 0.0f)
            n += 360.0f;
        else if (n > 360.0f)
            n -= 360.0f;
        if (n < 60.0f)
            return (120.0f * m1 + 2.0f * (m2 - m1) * n + 50.0f) / 12000.0f;
        if (n < 180.0f)
            return m2 / 100.0f;
        if (n < 240.0f)
            return (120.0f * m1 + 2.0f * (m2 - m1) * (240.0f - n) + 50.0f) / 12000.0f;
        return m1 / 100.0f;
    };
    *out = {channel(H + 120.0f), channel(H), channel(H - 120.0f)};
}

namespace {

template <typename Out>
void sevenPrimaries(const RGBCol* in, Out* out)
{
    // Works on the complements. For (200, 100, 50) they are 55, 155 and 205: k takes the shared
    // 55, r the 155 - 55 = 100 that M and Y have in common beyond it, and y the last 50. At most
    // one of r, g, b and one of c, m, y is above 0, and the parts add up to the largest
    // complement.
    const float C = 255.0f - in->r, M = 255.0f - in->g, Y = 255.0f - in->b;
    out->r = std::max(0.0f, std::min(M, Y) - C);
    out->y = std::max(0.0f, Y - std::max(C, M));
    out->g = std::max(0.0f, std::min(C, Y) - M);
    out->c = std::max(0.0f, C - std::max(M, Y));
    out->b = std::max(0.0f, std::min(C, M) - Y);
    out->m = std::max(0.0f, M - std::max(C, Y));
    out->k = std::min({C, M, Y});
}

}  // namespace

void RGB2RYGCBMK(RGBCol* in, RYGCBMKCol* out)
{
    sevenPrimaries(in, out);
}

void RGB2RYGCBMK(RGBCol* in, MCCol* out)
{
    sevenPrimaries(in, out);
}

// Integer version with a full hue turn of 255, so each third is 85. Results above 127 may read
// back as negative where char is signed; convert through unsigned char before doing arithmetic, as
// RGB2HSLa does.
void rgb_to_hls(int r, int g, int b, char* h, char* l, char* s)
{
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int e = mx + mn;
    *l = static_cast<char>(e / 2);
    if (mx == mn) {
        *h = 0;
        *s = 0;
        return;
    }
    const int delta = mx - mn;
    *s = static_cast<char>(delta * 255 / (e < 256 ? e : 510 - e));
    int hue;
    if (r == mx)
        hue = ((g - b) * 85 + 1) / (2 * delta);
    else if (g == mx)
        hue = ((b - r) * 85 + 1) / (2 * delta) + 85;
    else
        hue = ((r - g) * 85 + 1) / (2 * delta) + 170;
    if (hue < 0)
        hue += 255;
    *h = static_cast<char>(hue);
}

void hls_to_rgb(int h, int l, int s, char* r, char* g, char* b)
{
    if (s == 0) {
        *r = *g = *b = static_cast<char>(l);
        return;
    }
    // The levels are scaled by 255 here. With h = 0, l = 127 and s = 255, m2 is 64770 and m1 is 0,
    // so the result is 254, 0, 0; the halved lightness of 127.5 was cut to 127.
    const int m2 = l < 128 ? l * (255 + s) : (l + s) * 255 - l * s;
    const int m1 = 510 * l - m2;
    // Expects n in 0 to 255, which the wrapping in the three calls below ensures for a hue in that
    // range. The divisor 21675 is 85 * 255, the ramp length times the level scale.
    auto channel = [&](int n) {
        if (n <= 42)
            return (85 * m1 + 2 * (m2 - m1) * n + 127) / 21675;
        if (n < 128)
            return m2 / 255;
        if (n >= 170)
            return m1 / 255;
        return (85 * m1 + (m2 - m1) * (340 - 2 * n) + 127) / 21675;
    };
    *r = static_cast<char>(channel(h <= 170 ? h + 85 : h - 170));
    *g = static_cast<char>(channel(h));
    *b = static_cast<char>(channel(h < 85 ? h - 85 + 255 : h - 85));
}

void RGB2HSLa(const unsigned short* rgb, unsigned short* hsl)
{
    char h, l, s;
    // Dividing by 257 maps 65535 to 255, and multiplying by 257 maps it back exactly.
    rgb_to_hls(rgb[0] / 257, rgb[1] / 257, rgb[2] / 257, &h, &l, &s);
    // The unsigned step restores bytes above 127: a hue of 170 may be held as -86, and becomes 170
    // * 257 = 43690. The output order is hue, saturation, lightness, whereas rgb_to_hls answers
    // lightness second.
    hsl[0] = static_cast<unsigned short>(static_cast<unsigned char>(h) * 257);
    hsl[1] = static_cast<unsigned short>(static_cast<unsigned char>(s) * 257);
    hsl[2] = static_cast<unsigned short>(static_cast<unsigned char>(l) * 257);
}

double sRGB_Gamma_forward(double x)
{
    return tsk_ColorimetryIF::sRGB_Gamma_forward(x);
}

double sRGB_Gamma_inverse(double x)
{
    return tsk_ColorimetryIF::sRGB_Gamma_inverse(x);
}

double Rec709_Gamma_forward(double x)
{
    return tsk_ColorimetryIF::Rec709_Gamma_forward(x);
}

double Rec709_Gamma_inverse(double x)
{
    return tsk_ColorimetryIF::Rec709_Gamma_inverse(x);
}

// ---------------------------------------------------------------- DICOM GSDF

namespace {

// Finds the luminance on the 0.01 cd/m² grid whose index first reaches j. The GSDF
// polynomial turns over near index 1330 (about 60000 cd/m²); a target above its peak
// is never reached, so the search ends at the peak instead of running on forever.
double searchLuminance(double j)
{
    // Starts below any possible index, so the first step cannot look like a fall. Very dark steps
    // all give 0, which is why the stop test needs a real decrease and not mere equality.
    double previous = -1.0;
    // Cost grows with the answer: 100 cd/m² takes about 10000 evaluations. The smallest result is
    // 0.01, even for a target of 0 or less.
    for (long k = 1;; ++k) {
        const double L = k * 0.01;
        const double index = Luminance2JND(L);
        if (index >= j || index < previous)
            return L;
        previous = index;
    }
}

}  // namespace

double Luminance2JND(double L)
{
    // The logarithm needs a positive luminance. Very small ones make the polynomial negative, and
    // the return below raises those to 0.
    if (L <= 0.0)
        return 0.0;
    static constexpr double c[9] = {71.498068, 94.593053, 41.912053, 9.8247004, 0.28175407,
                                    -1.1878455, -0.18014349, 0.14710899, -0.017046845};
    const double x = std::log10(L);
    double j = 0.0, p = 1.0;
    // Sums the polynomial in log10(L) with a running power. At 1 cd/m² x is 0, so the index is
    // just the first coefficient, about 71.5.
    for (double k : c) {
        j += k * p;
        p *= x;
    }
    return j < 0.0 ? 0.0 : j;
}

double JND2Luminance2(double j)
{
    // Uses the natural logarithm of the index, while the result is a power of ten. The index must
    // be above 0; index 1 gives x = 0 and 10^-1.3011877, about 0.05 cd/m².
    const double x = std::log(j);
    static constexpr double num[5] = {-1.3011877, 0.080242636, 0.13646699, -0.025468404, 0.0013635334};
    static constexpr double den[6] = {1.0, -0.025840191, -0.10320229, 0.02874562, -0.0031978977, 0.00012992634};
    double n = 0.0, d = 0.0, p = 1.0;
    // The denominator has one term more than the numerator, hence the bound on k inside the loop.
    // This direct formula avoids the stepping search that JND2Luminance uses, and is not tied to
    // its 0.01 grid.
    for (int k = 0; k < 6; ++k) {
        if (k < 5)
            n += num[k] * p;
        d += den[k] * p;
        p *= x;
    }
    return std::pow(10.0, n / d);
}

double JND2Luminance(double j)
{
    return searchLuminance(j);
}

double Device2LumJND(double p, double Lwhite, double Lblack)
{
    const double jw = Luminance2JND(Lwhite);
    const double jb = Luminance2JND(Lblack);
    // Spaces p evenly in index, not in luminance: 0 aims at the black level, 1 at the white and
    // 0.5 at the index halfway between them. The answer is rounded up to the search grid.
    return searchLuminance(p * (jw - jb) + jb);
}

// ---------------------------------------------------------------- interpolation

float Interpolate_1D_Float(float x, FLOAT_LUT* lut)
{
    const int n = std::clamp<int>(lut->count, 0, kFloatLutCapacity);
    if (n == 0)
        return 0.0f;
    int i = 0;
    // Needs pairs in ascending x. It stops at the first pair not below x; past the last pair, or
    // when x is not a number, it runs to the end and the last y is returned.
    while (i < n && !(x <= lut->pairs[i].x))
        ++i;
    if (i == n)
        return lut->pairs[n - 1].y;
    if (i == 0 || lut->pairs[i].y == lut->pairs[i - 1].y)
        return lut->pairs[i].y;
    const auto& a = lut->pairs[i - 1];
    const auto& b = lut->pairs[i];
    // The search guarantees a.x < x <= b.x, so the divisor is positive even if the table repeats
    // an x. Between (0, 0) and (10, 100), x = 2.5 gives 25.
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

float Interpolate_1D_LUT(float x, short* values, short count)
{
    if (count <= 0)
        return 0.0f;
    // Negative positions read the first entry.
    if (x < 0.0f)
        x = 0.0f;
    const int a = static_cast<int>(x);
    const float f = x - a;
    const int last = count - 1;
    // Holding both indexes at the last entry makes positions beyond the table read its end value.
    // With entries 10, 20, 40, position 1.25 gives 0.25 * 40 + 0.75 * 20 = 25.
    return f * values[std::min(a + 1, last)] + (1.0f - f) * values[std::min(a, last)];
}

void CC_XYZ2RGB(XYZCol xyz, RGBCol* out, float* matrix)
{
    // Dividing by Y removes the brightness, so Y must not be 0. The middle matrix column then
    // multiplies Y / Y = 1 and appears below as a plain added term.
    const float xp = std::max(xyz.X / xyz.Y, 0.0f);
    const float zp = std::max(xyz.Z / xyz.Y, 0.0f);
    out->r = matrix[0] * xp + matrix[1] + matrix[2] * zp;
    out->g = matrix[3] * xp + matrix[4] + matrix[5] * zp;
    out->b = matrix[6] * xp + matrix[7] + matrix[8] * zp;
}

void CC_Test() {}

void CC_SetWhite(xyYCol, xyYCol, short) {}

void CC_XYZ2Lab(XYZCol, LABCol*) {}
