/*
 * Converts colours between xyY, XYZ, Lab, RGB and HSV, derives Bradford adaptation matrices and
 * measures colour differences. Conversions to and from Lab meet in labFromRatios and
 * ratiosFromLab, which see only sample-to-white ratios and so serve both XYZ scales. The name and
 * temperature maps are the mutable shared state; a lookup that finds its map empty fills it first.
 * Adaptation is built from the matrix helpers further down, while the difference formulas are
 * handed on to free functions.
 */
#include "engine/colour/tsk_Colorimetry.h"

#include <cmath>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/ColourTemperature.h"
#include "engine/colour/ColourDifferences.h"
#include "engine/colour/DeltaE2000Core.h"

using C = tsk_ColorimetryIF;

std::map<int, QString> tsk_ColorimetryIF::sObserverNameMap;
std::map<int, QString> tsk_ColorimetryIF::sIlluminantNameMap;
std::map<int, double> tsk_ColorimetryIF::sIlluminantTempMap;
std::map<int, double> tsk_ColorimetryIF::sLightSourceTempMap;

// The same D50 white on both scales. The initialisers are constants, so both are set before any
// dynamic initialisation that might read them.
const C::xyzColor tsk_ColorimetryIF::cD50xyz = {0.96422, 1.0, 0.82521};
const C::XYZColor tsk_ColorimetryIF::cD50XYZ = {96.422, 100.0, 82.521};

namespace {

// Where the cube root and the straight segment meet, (6/29) cubed; both give about 0.2069 there.
constexpr double kEpsilon = 0.008856451679035631;   // 216/24389

// The straight part also takes ratios of 0 and below: t = 0 gives 16/116, which labFromRatios
// turns into L = 0.
double labF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : 7.787037037037037 * t + 16.0 / 116.0;
}

// Tests the cube, not f, so one threshold serves both directions. For f = 0.2 the cube 0.008 is
// below it, and the straight part gives about 0.00797.
double labFInverse(double f)
{
    const double f3 = f * f * f;
    return f3 > kEpsilon ? f3 : 0.12841854934601665 * f - 0.017712903358071262;
}

C::LabColor labFromRatios(double xr, double yr, double zr)
{
    const double fx = labF(xr), fy = labF(yr), fz = labF(zr);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Undoes labFromRatios: fy comes from L alone, then a and b shift it for X and Z.
void ratiosFromLab(const C::LabColor& lab, double* xr, double* yr, double* zr)
{
    const double fy = (lab.L + 16.0) / 116.0;
    *xr = labFInverse(fy + lab.a / 500.0);
    *yr = labFInverse(fy);
    *zr = labFInverse(fy - lab.b / 200.0);
}

// Luminance is passed in because the callers' Y is on different scales. A sum of exactly 0, as for
// black, has no chromaticity, so the fallback lends its x and y; its own Y is ignored.
C::xyYColor xyYFromSum(double X, double Y, double Z, double luminance, const C::xyYColor& fallback)
{
    const double S = X + Y + Z;
    if (S == 0.0)
        return {fallback.x, fallback.y, 0.0};
    return {X / S, Y / S, luminance};
}

LABCol toFloat(const C::LabColor& c)
{
    return {static_cast<float>(c.L), static_cast<float>(c.a), static_cast<float>(c.b)};
}

}  // namespace

// ---------------------------------------------------------------- value types

C::xyzColor C::xyYColor::toxyz() const
{
    // y is a divisor below, so y = 0 is answered with black.
    if (y == 0.0)
        return {0.0, 0.0, 0.0};
    return {x / y * Y / 100.0, Y / 100.0, (1.0 - x - y) / y * Y / 100.0};
}

C::XYZColor C::xyYColor::toXYZ() const
{
    if (y == 0.0)
        return {0.0, 0.0, 0.0};
    return {x / y * Y, Y, (1.0 - x - y) / y * Y};
}

// The white's Y counts as well as its chromaticity: L is 100 for a sample whose Y equals the
// white's.
C::LabColor C::xyYColor::toLab(const xyYColor& white) const
{
    return toxyz().toLab(white.toxyz());
}

double C::xyYColor::toK() const
{
    double K;
    xy2KD(x, y, &K);
    return K;
}

C::XYZColor C::xyzColor::toXYZ() const
{
    return {X * 100.0, Y * 100.0, Z * 100.0};
}

C::xyYColor C::xyzColor::toxyY(const xyYColor& fallback) const
{
    return xyYFromSum(X, Y, Z, Y * 100.0, fallback);
}

// Each component of the white is a divisor, so none may be 0.
C::LabColor C::xyzColor::toLab(const xyzColor& white) const
{
    return labFromRatios(X / white.X, Y / white.Y, Z / white.Z);
}

C::xyzColor C::XYZColor::toxyz() const
{
    return {X / 100.0, Y / 100.0, Z / 100.0};
}

C::xyYColor C::XYZColor::toxyY(const xyYColor& fallback) const
{
    return xyYFromSum(X, Y, Z, Y, fallback);
}

C::LabColor C::XYZColor::toLab(const XYZColor& white) const
{
    return toxyz().toLab(white.toxyz());
}

C::xyzColor C::LabColor::toxyz(const xyzColor& white) const
{
    double xr, yr, zr;
    ratiosFromLab(*this, &xr, &yr, &zr);
    return {white.X * xr, white.Y * yr, white.Z * zr};
}

// The ratios carry no scale; the result is on the 0..100 scale only because the white is.
C::XYZColor C::LabColor::toXYZ(const XYZColor& white) const
{
    double xr, yr, zr;
    ratiosFromLab(*this, &xr, &yr, &zr);
    return {white.X * xr, white.Y * yr, white.Z * zr};
}

// Example: h = 1.25, s = 0.5, v = 0.8 lies in sextant 1 with f = 0.25, so p = 0.4, q = 0.7 and r,
// g, b become 0.7, 0.8, 0.4. setToHsv leads back to the same h, s and v.
void C::rgbColor::setFromHsv(double h, double s, double v)
{
    // Tested before the hue, so a grey with a NaN hue still gets v and not black.
    if (s <= 0.0) {
        r = g = b = v;
        return;
    }
    // NaN would pass both loops below and reach the conversion to int, which is undefined for it.
    if (std::isnan(h)) {
        r = g = b = 0.0;
        return;
    }
    // This loop must come first: a hue just below 0 can round to exactly 6 here, and the next loop
    // then takes it to 0. That keeps i within 0 to 5.
    while (h < 0.0)
        h += 6.0;
    while (h >= 6.0)
        h -= 6.0;
    const int i = static_cast<int>(h);
    const double f = h - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

// Hue is measured from the channel holding the maximum: 0 for red, 2 for green, 4 for blue, give
// or take 1. Greys get hue and saturation 0. Each output pointer may be null.
void C::rgbColor::setToHsv(double* h, double* s, double* v) const
{
    const double mx = std::fmax(r, std::fmax(g, b));
    const double mn = std::fmin(r, std::fmin(g, b));
    const double delta = mx - mn;
    double hue = 0.0, sat = 0.0;
    if (delta > 0.0) {
        sat = delta / mx;
        if (r == mx) {
            hue = (g - b) / delta;
            // More blue than green lands below 0: (1, 0, 0.5) gives -0.5, which becomes 5.5.
            if (hue < 0.0)
                hue += 6.0;
        } else if (g == mx) {
            hue = (b - r) / delta + 2.0;
        } else {
            hue = (r - g) / delta + 4.0;
        }
    }
    if (h)
        *h = hue;
    if (s)
        *s = sat;
    if (v)
        *v = mx;
}

// ---------------------------------------------------------------- static conversions

void C::xyz2lab(const xyzColor& in, LabColor& out, const xyzColor& white)
{
    out = in.toLab(white);
}

void C::lab2xyz(const LabColor& in, xyzColor& out, const xyzColor& white)
{
    out = in.toxyz(white);
}

// white is only read. A count of 0 or less does nothing.
void C::xyz2lab(const xyzColor* in, LabColor* out, int count, xyzColor& white)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[i].toLab(white);
}

void C::lab2xyz(const LabColor* in, xyzColor* out, int count, const xyzColor& white)
{
    for (int i = 0; i < count; ++i)
        out[i] = in[i].toxyz(white);
}

// ---------------------------------------------------------------- names and temperatures

void C::fillObserverNameMap()
{
    sObserverNameMap[0] = QStringLiteral("CIE 2° (1931)");
    sObserverNameMap[1] = QStringLiteral("CIE 10° (1964)");
}

// The keys are eIlluminant values; the loop puts F1 to F12 on 4 to 15. illuminantNone has no
// entry, so its name is a null string.
void C::fillIlluminantNameMap()
{
    sIlluminantNameMap[1] = QStringLiteral("CIE D50");
    sIlluminantNameMap[2] = QStringLiteral("CIE A");
    sIlluminantNameMap[3] = QStringLiteral("CIE D65");
    for (int k = 1; k <= 12; ++k)
        sIlluminantNameMap[3 + k] = QStringLiteral("CIE F%1").arg(k);
    sIlluminantNameMap[16] = QStringLiteral("CIE E");
    sIlluminantNameMap[17] = QStringLiteral("CIE D55");
    sIlluminantNameMap[18] = QStringLiteral("CIE D75");
    sIlluminantNameMap[19] = QStringLiteral("CIE B");
    sIlluminantNameMap[20] = QStringLiteral("CIE C");
}

void C::fillIlluminantTempMap()
{
    sIlluminantTempMap[1] = 5000.0;
    sIlluminantTempMap[2] = 3000.0;
    sIlluminantTempMap[3] = 6500.0;
    sIlluminantTempMap[17] = 5500.0;
    sIlluminantTempMap[18] = 7500.0;
}

// Keyed by Exif number, not by eIlluminant: 20 is D55 here but illuminantC there.
void C::fillLightSourceTempMap()
{
    sLightSourceTempMap[17] = 3000.0;
    sLightSourceTempMap[20] = 5500.0;
    sLightSourceTempMap[21] = 6500.0;
    sLightSourceTempMap[22] = 7500.0;
    sLightSourceTempMap[23] = 5000.0;
}

namespace {

// Fills only an empty map, so entries put in beforehand through the public member keep the
// standard ones out. An unknown key gives a null QString and, unlike in lookUpTemperature, is not
// added.
QString lookUpName(std::map<int, QString>& map, void (*fill)(), int key)
{
    if (map.empty())
        fill();
    const auto it = map.find(key);
    return it == map.end() ? QString() : it->second;
}

// A missing key is remembered with temperature 0.
double lookUpTemperature(std::map<int, double>& map, void (*fill)(), int key)
{
    if (map.empty())
        fill();
    return map[key];
}

}  // namespace

QString C::observerName(eObserver observer)
{
    return lookUpName(sObserverNameMap, &C::fillObserverNameMap, observer);
}

QString C::illuminantName(eIlluminant illuminant)
{
    return lookUpName(sIlluminantNameMap, &C::fillIlluminantNameMap, illuminant);
}

double C::illuminantTemperature(eIlluminant illuminant)
{
    return lookUpTemperature(sIlluminantTempMap, &C::fillIlluminantTempMap, illuminant);
}

double C::lightSourceTemperature(eExifLightSource light)
{
    return lookUpTemperature(sLightSourceTempMap, &C::fillLightSourceTempMap, light);
}

int C::observerID(eObserver observer)
{
    switch (static_cast<int>(observer)) {
    case 0: return 0;
    case 1: return 1;
    default: return -1;
    }
}

// Of the F series only F2 has an index. illuminantNone, E and the rest give -1, which must be
// tested before it is used as an index.
int C::spectralWeightID(eIlluminant illuminant)
{
    // Indices of the function layer's illuminant table.
    switch (static_cast<int>(illuminant)) {
    case illuminantD50: return 4;
    case illuminantA: return 1;
    case illuminantD65: return 6;
    case illuminantF2: return 9;
    case illuminantD55: return 5;
    case illuminantD75: return 7;
    case illuminantB: return 2;
    case illuminantC: return 3;
    default: return -1;
    }
}

// ---------------------------------------------------------------- adaptation and matrices

void C::getBradfordMapWhite(const double* fromWhite, const double* toWhite, double out[3][3])
{
    // The matrix takes XYZ to cone-like responses, and the result is inverse(Mb) * diag(ratio) *
    // Mb, for XYZ as a column vector. Both whites must be on one scale: 0..1 against 0..100 would
    // ask for ratios near 100 and be held at 10.
    static const double Mb[3][3] = {{0.8951, 0.2664, -0.1614},
                                    {-0.7502, 1.7135, 0.0367},
                                    {0.0389, -0.0685, 1.0296}};
    double from[3], to[3];
    mult(Mb, fromWhite, from);
    mult(Mb, toWhite, to);
    double ratio[3];
    for (int k = 0; k < 3; ++k) {
        // Without these two tests, a pair of negative responses would give a plausible positive
        // ratio.
        if (from[k] < 0.0)
            from[k] = 0.0;
        if (to[k] < 0.0)
            to[k] = 0.0;
        ratio[k] = from[k] == 0.0 ? 10.0 : to[k] / from[k];
        // Held to 0.1 to 10, so no channel is wiped out and the map stays invertible. std::fmax
        // drops a NaN, which therefore ends as 0.1.
        ratio[k] = std::fmin(10.0, std::fmax(0.1, ratio[k]));
    }
    double inverse[3][3], diag[3][3], tmp[3][3];
    invert(Mb, inverse);
    setDiag(ratio, diag);
    mult(diag, Mb, tmp);
    mult(inverse, tmp, out);
}

// The product is gathered in r, so out may be v itself; the matrix product below allows out to be
// A or B in the same way.
void C::mult(const double M[3][3], const double* v, double* out)
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
    for (int i = 0; i < 3; ++i)
        out[i] = r[i];
}

void C::mult(const double A[3][3], const double B[3][3], double out[3][3])
{
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    copy(r, out);
}

void C::mult(double s, const double M[3][3], double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = s * M[i][j];
}

void C::mult(double s, const double* v, double* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = s * v[i];
}

double C::det(const double M[3][3])
{
    return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
           M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
           M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
}

// Divides the transposed cofactors by the determinant. They go straight into out while M is still
// being read, so out must not be M, unlike in mult.
bool C::invert(const double M[3][3], double out[3][3])
{
    const double d = det(M);
    // On failure out is left untouched. Only an exact 0 counts as singular; a nearly singular
    // matrix gives very large elements and true.
    if (d == 0.0)
        return false;
    out[0][0] = (M[1][1] * M[2][2] - M[1][2] * M[2][1]) / d;
    out[0][1] = (M[0][2] * M[2][1] - M[0][1] * M[2][2]) / d;
    out[0][2] = (M[0][1] * M[1][2] - M[0][2] * M[1][1]) / d;
    out[1][0] = (M[1][2] * M[2][0] - M[1][0] * M[2][2]) / d;
    out[1][1] = (M[0][0] * M[2][2] - M[0][2] * M[2][0]) / d;
    out[1][2] = (M[0][2] * M[1][0] - M[0][0] * M[1][2]) / d;
    out[2][0] = (M[1][0] * M[2][1] - M[1][1] * M[2][0]) / d;
    out[2][1] = (M[0][1] * M[2][0] - M[0][0] * M[2][1]) / d;
    out[2][2] = (M[0][0] * M[1][1] - M[0][1] * M[1][0]) / d;
    return true;
}

void C::addWeighted(double wa, const double A[3][3], double wb, const double B[3][3], double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = wa * A[i][j] + wb * B[i][j];
}

void C::copy(const double M[3][3], double out[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = M[i][j];
}

// An exact test: -0.0 counts as zero, NaN does not.
bool C::isNull(const double M[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (M[i][j] != 0.0)
                return false;
    return true;
}

void C::setDiag(double s, double M[3][3])
{
    const double v[3] = {s, s, s};
    setDiag(v, M);
}

// M is cleared before v is read, so v must not point into M.
void C::setDiag(const double* v, double M[3][3])
{
    setNull(M);
    for (int i = 0; i < 3; ++i)
        M[i][i] = v[i];
}

void C::setNull(double M[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = 0.0;
}

void C::setUnity(double M[3][3])
{
    setDiag(1.0, M);
}

// std::fmax passes over a NaN beside a number, so the result is NaN only if all three are. The
// same holds for minV.
double C::maxV(const double* v)
{
    return std::fmax(v[0], std::fmax(v[1], v[2]));
}

double C::minV(const double* v)
{
    return std::fmin(v[0], std::fmin(v[1], v[2]));
}

double C::normV(const double* v)
{
    return std::sqrt(smult(v, v));
}

double C::smult(const double* v, const double* w)
{
    return smult(v, w, 3);
}

double C::smult(const double* v, const double* w, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * w[i];
    return s;
}

// ---------------------------------------------------------------- transfer functions

double C::sRGB_Gamma_forward(double x)
{
    // Negative values take the straight branch, so std::pow never gets a negative base. Values
    // above 1 are not clipped.
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double C::sRGB_Gamma_inverse(double x)
{
    // The threshold is 12.92 * 0.0031308, the forward function's value at its own switch.
    return x <= 0.040449936 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double C::Rec709_Gamma_forward(double x)
{
    return x <= 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
}

double C::Rec709_Gamma_inverse(double x)
{
    // Likewise 0.081 is 4.5 * 0.018, where Rec709_Gamma_forward switches.
    return x <= 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}

// The :: is needed here and in the wrappers below that share a name with their free function: the
// bare name would find the member, which would call itself.
void C::ab2ch(float a, float b, float* Cout, float* h)
{
    ::ab2ch(a, b, Cout, h);
}

// ---------------------------------------------------------------- colour differences

double C::DeltaEStd(LABCol c1, LABCol c2, LCHCol* comp)
{
    return ::DeltaE(c1, c2, comp);
}

LCHCol C::DeltaLCH(LABCol c1, LABCol c2)
{
    return ::DeltaLCH(c1, c2);
}

double C::DeltaE96(LABCol c1, LABCol c2, LCHCol* comp)
{
    return ::DeltaE96(c1, c2, comp);
}

double C::DeltaE2000(LABCol c1, LABCol c2, LCHCol* comp, bool noLightnessWeight)
{
    return trelmo::deltaE2000(c1, c2, comp, noLightnessWeight);
}

double C::DeltaE2000L(LABCol c1, LABCol c2, LCHCol* comp)
{
    return trelmo::deltaE2000(c1, c2, comp, true);
}

double C::DeltaE_CMC(LABCol c1, LABCol c2)
{
    return ::DeltaE_CMC(c1, c2);
}

// Narrows both colours to float, runs the formula that type names and hands out its components
// through d1 to d3, each of which may be null.
double C::deltaE(const LabColor& c1, const LabColor& c2, dE_type type, double* d1, double* d2,
                 double* d3)
{
    const LABCol a = toFloat(c1), b = toFloat(c2);
    LCHCol comp{0.0f, 0.0f, 0.0f};
    double e;
    switch (static_cast<int>(type)) {
    case dE_76:
        e = DeltaEStd(a, b, &comp);
        break;
    case dE_94:
        e = DeltaE96(a, b, &comp);
        break;
    case dE_2000L:
        e = DeltaE2000L(a, b, &comp);
        break;
    case dE_CMC: {
        // CMC hands out its weighted lightness, chroma and hue terms (second minus first).
        float lt, ct, ht;
        e = ::DeltaE_CMC(a, b, &lt, &ct, &ht, nullptr);
        comp = {lt, ct, ht};
        break;
    }
    default:
        e = DeltaE2000(a, b, &comp, false);
        break;
    }
    if (d1)
        *d1 = comp.L;
    if (d2)
        *d2 = comp.C;
    if (d3)
        *d3 = comp.H;
    return e;
}

tsk_Colorimetry::tsk_Colorimetry() = default;
// As the class's only virtual function, defined out of line, it makes this file the place where
// the vtable is emitted under the Itanium C++ ABI.
tsk_Colorimetry::~tsk_Colorimetry() = default;
