/*
 * Carries an XYZ colour through chromatic adaptation, cone responses and compression to appearance
 * values, and in tsk_CIECAM02 walks the same chain backwards. There the setters store a viewing
 * condition and call recompute, which derives the factors both directions read, so a round trip
 * needs unchanged settings. setDiscountingIlluminant differs: it writes D directly, and the next
 * other setter replaces it. The inverse matrices are static, shared by all objects and filled by
 * the constructor. tsk_CIECAM02_alt keeps its conditions as constants, takes the white with each
 * call and goes forward only.
 */
#include "engine/appearance/tsk_CIECAM02.h"

#include <algorithm>
#include <cmath>

#include "engine/colour/tsk_Colorimetry.h"

namespace {

// The model's conversions between degrees and radians use this value of pi.
constexpr double kPi = 3.14159265358979;

const double kCAT02[3][3] = {{0.7328, 0.4296, -0.1624}, {-0.7036, 1.6975, 0.0061}, {0.0030, 0.0136, 0.9834}};
const double kHPE[3][3] = {{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}};

void mul(const double m[3][3], const double* v, double* out)
{
    tsk_ColorimetryIF::mult(m, v, out);
}

// Post-adaptation compression; a non-positive response stays at the noise floor 0.1.
double compress(double v, double FL)
{
    if (v <= 0.0)
        return 0.1;
    // With FL = 0.7937 and v = 100, p is about 0.9075 and the result 12.95 + 0.1 = 13.05. However
    // large v grows, the result stays below 400.1.
    const double p = std::pow(FL * v / 100.0, 0.42);
    return 400.0 * p / (p + 27.13) + 0.1;
}

double hueDegrees(double a, double b)
{
    double h = std::atan2(b, a) * 180.0 / kPi;
    // atan2 yields -180 to 180 degrees, so the lower half is moved up by a turn: -90 becomes 270.
    if (h < 0.0)
        h += 360.0;
    return h;
}

// The 2.0 is added in radians, after the hue has been converted. The cosine keeps the result
// between 0.7 and 1.2; hue 0 gives about 0.846.
double eccentricity(double hDeg)
{
    return (std::cos(hDeg * kPi / 180.0 + 2.0) + 3.8) / 4.0;
}

}  // namespace

const double tsk_CIECAM02::mrx = kCAT02[0][0], tsk_CIECAM02::mry = kCAT02[0][1], tsk_CIECAM02::mrz = kCAT02[0][2];
const double tsk_CIECAM02::mgx = kCAT02[1][0], tsk_CIECAM02::mgy = kCAT02[1][1], tsk_CIECAM02::mgz = kCAT02[1][2];
const double tsk_CIECAM02::mbx = kCAT02[2][0], tsk_CIECAM02::mby = kCAT02[2][1], tsk_CIECAM02::mbz = kCAT02[2][2];
const double tsk_CIECAM02::mlx = kHPE[0][0], tsk_CIECAM02::mly = kHPE[0][1], tsk_CIECAM02::mlz = kHPE[0][2];
const double tsk_CIECAM02::mmx = kHPE[1][0], tsk_CIECAM02::mmy = kHPE[1][1], tsk_CIECAM02::mmz = kHPE[1][2];
const double tsk_CIECAM02::msx = kHPE[2][0], tsk_CIECAM02::msy = kHPE[2][1], tsk_CIECAM02::msz = kHPE[2][2];

// These stay zero until initInverses runs, and a conversion made with zeros would lose the colour
// entirely.
double tsk_CIECAM02::imxr, tsk_CIECAM02::imyr, tsk_CIECAM02::imzr, tsk_CIECAM02::imxg, tsk_CIECAM02::imyg,
    tsk_CIECAM02::imzg, tsk_CIECAM02::imxb, tsk_CIECAM02::imyb, tsk_CIECAM02::imzb;
double tsk_CIECAM02::imxl, tsk_CIECAM02::imyl, tsk_CIECAM02::imzl, tsk_CIECAM02::imxm, tsk_CIECAM02::imym,
    tsk_CIECAM02::imzm, tsk_CIECAM02::imxs, tsk_CIECAM02::imys, tsk_CIECAM02::imzs;

// The names put the target first and the source second, so a row of the inverse shares its second
// letter: imxr, imxg, imxb form row 0. inverseCAT02 and inverseHPE reassemble the matrices in this
// same layout, so the three functions must change together.
void tsk_CIECAM02::initInverses()
{
    double ic[3][3], ih[3][3];
    tsk_ColorimetryIF::invert(kCAT02, ic);
    tsk_ColorimetryIF::invert(kHPE, ih);
    imxr = ic[0][0]; imxg = ic[0][1]; imxb = ic[0][2];
    imyr = ic[1][0]; imyg = ic[1][1]; imyb = ic[1][2];
    imzr = ic[2][0]; imzg = ic[2][1]; imzb = ic[2][2];
    imxl = ih[0][0]; imxm = ih[0][1]; imxs = ih[0][2];
    imyl = ih[1][0]; imym = ih[1][1]; imys = ih[1][2];
    imzl = ih[2][0]; imzm = ih[2][1]; imzs = ih[2][2];
}

namespace {

void inverseCAT02(double out[3][3])
{
    out[0][0] = tsk_CIECAM02::imxr; out[0][1] = tsk_CIECAM02::imxg; out[0][2] = tsk_CIECAM02::imxb;
    out[1][0] = tsk_CIECAM02::imyr; out[1][1] = tsk_CIECAM02::imyg; out[1][2] = tsk_CIECAM02::imyb;
    out[2][0] = tsk_CIECAM02::imzr; out[2][1] = tsk_CIECAM02::imzg; out[2][2] = tsk_CIECAM02::imzb;
}

void inverseHPE(double out[3][3])
{
    out[0][0] = tsk_CIECAM02::imxl; out[0][1] = tsk_CIECAM02::imxm; out[0][2] = tsk_CIECAM02::imxs;
    out[1][0] = tsk_CIECAM02::imyl; out[1][1] = tsk_CIECAM02::imym; out[1][2] = tsk_CIECAM02::imys;
    out[2][0] = tsk_CIECAM02::imzl; out[2][1] = tsk_CIECAM02::imzm; out[2][2] = tsk_CIECAM02::imzs;
}

}  // namespace

tsk_CIECAM02::tsk_CIECAM02()
{
    // Must come before recompute, which adapts the white through XYZ2RGBaprime and so already
    // reads the static inverses.
    initInverses();
    recompute();
    recompute();
}

// Derives every dependent value from La, the white, Yb and the surround factors. The order
// matters: XYZ2RGBaprime reads D, FL and the white's Rw, Gw, Bw, and achromatic reads Nbb, so Aw
// can only come last.
void tsk_CIECAM02::recompute()
{
    // Overwrites any D set by hand. With F = 1 and La = 100 it comes to about 0.94.
    D = F * (1.0 - std::exp(-(La + 42.0) / 92.0) / 3.6);
    const double k = 1.0 / (5.0 * La + 1.0);
    const double k4 = k * k * k * k;
    // For La = 100, k is 1/501 and k4 almost vanishes, which leaves 0.1 * cbrt(500) = 0.7937.
    FL = 0.2 * k4 * (5.0 * La) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * La);
    n = Yb / Yw;
    // With Yb = 20 and Yw = 100, n is 0.2, both factors are about 1.0003 and z is about 1.927.
    Nbb = Ncb = 0.725 * std::pow(1.0 / n, 0.2);
    z = 1.48 + std::sqrt(n);
    const double w[3] = {Xw, Yw, Zw};
    double rgb[3];
    mul(kCAT02, w, rgb);
    Rw = static_cast<float>(rgb[0]);
    Gw = static_cast<float>(rgb[1]);
    Bw = static_cast<float>(rgb[2]);
    float Ra, Ga, Ba;
    // The white takes the same path as a sample, float rounding included, so that A / Aw compares
    // like with like in xyz2jch.
    XYZ2RGBaprime(static_cast<float>(Xw), static_cast<float>(Yw), static_cast<float>(Zw), Ra, Ga, Ba);
    achromatic(Ra, Ga, Ba, &Aw);
}

double tsk_CIECAM02::compressed(double v) const
{
    return compress(v, FL);
}

// The 0.305 cancels the 0.1 floor that compress adds to each response: 2 * 0.1 + 0.1 + 0.1 / 20 =
// 0.305. Black therefore has no achromatic response.
void tsk_CIECAM02::achromatic(double Ra, double Ga, double Ba, double* A) const
{
    *A = (2.0 * Ra + Ga + Ba / 20.0 - 0.305) * Nbb;
}

void tsk_CIECAM02::setAdaptingLuminance(double value)
{
    La = std::max(value, 0.0);
    recompute();
}

void tsk_CIECAM02::setWhite(double X, double Y, double Z)
{
    Xw = std::max(X, 0.0);
    Yw = std::max(Y, 0.0);
    Zw = std::max(Z, 0.0);
    recompute();
}

void tsk_CIECAM02::setRelativeLuminanceBackground(double value)
{
    Yb = std::max(value, 0.0);
    recompute();
}

void tsk_CIECAM02::setRelativeLuminanceSurround(LuminanceSurround value)
{
    switch (value) {
    case dark: surround = 0.0; F = 0.8; c = 0.525; Nc = 0.8; break;
    case dim: surround = 1.0; F = 0.9; c = 0.59; Nc = 0.9; break;
    default: surround = 2.0; F = 1.0; c = 0.69; Nc = 1.0; break;
    }
    recompute();
}

// Interpolates linearly between the dark, dim and average rows of the enum overload, at 0, 1 and
// 2. A value of 0.5 gives c = 0.5575 and Nc = 0.85; at 1 both branches would give the dim row, so
// there is no jump.
void tsk_CIECAM02::setRelativeLuminanceSurround(double value)
{
    const double s = std::clamp(value, 0.0, 2.0);
    surround = s;
    if (s < 1.0) {
        c = (1.0 - s) * 0.525 + s * 0.59;
        Nc = (1.0 - s) * 0.8 + s * 0.9;
    } else {
        c = (2.0 - s) * 0.59 + (s - 1.0) * 0.69;
        Nc = (2.0 - s) * 0.9 + (s - 1.0) * 1.0;
    }
    // F equals Nc in each row of the table, so it needs no interpolation of its own.
    F = Nc;
    recompute();
}

void tsk_CIECAM02::setDiscountingIlluminant(double value)
{
    // Call this after the other setters, since each of them runs recompute and derives D anew.
    D = std::clamp(value, 0.0, 1.0);
}

void tsk_CIECAM02::XYZ2RGBaprime(float X, float Y, float Z, float& Ra, float& Ga, float& Ba) const
{
    const double xyz[3] = {X, Y, Z};
    double rgb[3];
    mul(kCAT02, xyz, rgb);
    // Adaptation to the equal-energy white at 100, whatever the white's own Y.
    const double white[3] = {Rw, Gw, Bw};
    // D blends full adaptation with none. At D = 1 the white lands on 100 in each channel; at D =
    // 0 the gain is 1. With D = 0.94 and a white channel of 90 the gain is about 1.104, taking 90
    // to 99.4.
    for (int i = 0; i < 3; ++i)
        rgb[i] *= 100.0 * D / white[i] + 1.0 - D;
    // The adapted values return to XYZ first because kHPE expects XYZ, not CAT02 channels.
    double ic[3][3], back[3], lms[3];
    inverseCAT02(ic);
    mul(ic, rgb, back);
    mul(kHPE, back, lms);
    Ra = static_cast<float>(compressed(lms[0]));
    Ga = static_cast<float>(compressed(lms[1]));
    Ba = static_cast<float>(compressed(lms[2]));
}

void tsk_CIECAM02::RGBaprime2XYZ(float Ra, float Ga, float Ba, float& X, float& Y, float& Z) const
{
    const double a[3] = {Ra, Ga, Ba};
    double lms[3];
    for (int i = 0; i < 3; ++i) {
        // Solves compress for its input. A response of 13.05 gives x = 12.95 and a ratio of
        // 0.9075, whose power is 0.7937; times 100 / FL that is 100 again. The absolute value
        // keeps pow off a negative base, and the sign is put back afterwards for responses below
        // 0.1.
        const double x = a[i] - 0.1;
        const double magnitude = std::pow(std::fabs(27.13 * x / (400.0 - x)), 1.0 / 0.42);
        lms[i] = (x < 0.0 ? -1.0 : 1.0) * (100.0 / FL) * magnitude;
    }
    double ih[3][3], ic[3][3], xyz[3], rgb[3];
    inverseHPE(ih);
    mul(ih, lms, xyz);
    mul(kCAT02, xyz, rgb);
    const double white[3] = {Rw, Gw, Bw};
    // Divides by exactly the gain XYZ2RGBaprime multiplied by; a change to one formula must be
    // made in both.
    for (int i = 0; i < 3; ++i)
        rgb[i] /= 100.0 * D / white[i] + 1.0 - D;
    inverseCAT02(ic);
    mul(ic, rgb, xyz);
    X = static_cast<float>(xyz[0]);
    Y = static_cast<float>(xyz[1]);
    Z = static_cast<float>(xyz[2]);
}

void tsk_CIECAM02::xyz2jch(float X, float Y, float Z, float& J, float& C, float& h) const
{
    float fr, fg, fb;
    XYZ2RGBaprime(X, Y, Z, fr, fg, fb);
    const double Ra = fr, Ga = fg, Ba = fb;
    const double a = Ra - 12.0 * Ga / 11.0 + Ba / 11.0;
    const double b = (Ra + Ga - 2.0 * Ba) / 9.0;
    const double hue = hueDegrees(a, b);
    const double et = eccentricity(hue);
    double A;
    achromatic(Ra, Ga, Ba, &A);
    const double j = 100.0 * std::pow(A / Aw, c * z);
    // The denominator cannot reach zero, because each compressed response is at least about 0.1.
    const double t = (50000.0 / 13.0 * Nc * Ncb * et * std::sqrt(a * a + b * b)) / (Ra + Ga + 21.0 / 20.0 * Ba);
    J = static_cast<float>(j);
    C = static_cast<float>(std::pow(t, 0.9) * std::sqrt(j / 100.0) * std::pow(1.64 - std::pow(0.29, n), 0.73));
    h = static_cast<float>(hue);
}

void tsk_CIECAM02::jch2xyz(float J, float C, float h, float& X, float& Y, float& Z) const
{
    double t = 0.0, A = 0.0;
    // A J of zero would divide by its own square root. With t and A left at 0, p2 is 0.305 and
    // each response becomes 460 / 1403 * 0.305 = 0.1, which RGBaprime2XYZ turns into black.
    if (J > 0.0f) {
        t = std::pow(C / (std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, n), 0.73)), 1.0 / 0.9);
        A = Aw * std::pow(J / 100.0, 1.0 / (c * z));
    }
    const double hr = h * kPi / 180.0;
    const double et = eccentricity(h);
    const double p2 = A / Nbb + 0.305;
    const double p3 = 21.0 / 20.0;
    double a = 0.0, b = 0.0;
    // Zero chroma gives t = 0 and would make p1 infinite, so a and b stay 0 and the three
    // responses come out equal, a grey.
    if (t > 0.0) {
        const double p1 = (50000.0 / 13.0 * Nc * Ncb * et) / t;
        const double sh = std::sin(hr), ch = std::cos(hr);
        // Divides by the larger of sine and cosine, which is at least about 0.707 in size. At hue
        // 0 the sine is zero and only the cosine form works; at hue 90 it is the reverse.
        if (std::fabs(sh) >= std::fabs(ch)) {
            const double p4 = p1 / sh;
            b = p2 * (2.0 + p3) * (460.0 / 1403.0) /
                (p4 + (2.0 + p3) * (220.0 / 1403.0) * (ch / sh) - 27.0 / 1403.0 + p3 * (6300.0 / 1403.0));
            a = b * (ch / sh);
        } else {
            const double p5 = p1 / ch;
            a = p2 * (2.0 + p3) * (460.0 / 1403.0) /
                (p5 + (2.0 + p3) * (220.0 / 1403.0) - (27.0 / 1403.0 - p3 * (6300.0 / 1403.0)) * (sh / ch));
            b = a * (sh / ch);
        }
    }
    // Solves the three linear equations for p2, a and b from the forward direction. With a = b = 0
    // each response is 460 / 1403 of p2, and 2 + 1 + 1/20 such shares add up to p2 again.
    const float Ra = static_cast<float>(460.0 / 1403.0 * p2 + 451.0 / 1403.0 * a + 288.0 / 1403.0 * b);
    const float Ga = static_cast<float>(460.0 / 1403.0 * p2 - 891.0 / 1403.0 * a - 261.0 / 1403.0 * b);
    const float Ba = static_cast<float>(460.0 / 1403.0 * p2 - 220.0 / 1403.0 * a - 6300.0 / 1403.0 * b);
    RGBaprime2XYZ(Ra, Ga, Ba, X, Y, Z);
}

// ---------------------------------------------------------------- CAM02-UCS

const double tsk_CIECAM02_alt::matCAT02[3][3] = {{0.7328, 0.4296, -0.1624},
                                                 {-0.7036, 1.6975, 0.0061},
                                                 {0.0030, 0.0136, 0.9834}};
const double tsk_CIECAM02_alt::matMPHE[3][3] = {{0.38971, 0.68898, -0.07868},
                                                {-0.22981, 1.18340, 0.04641},
                                                {0.0, 0.0, 1.0}};

tsk_CIECAM02_alt::tsk_CIECAM02_alt()
{
    // The inverse is kept in the object, so this class does not depend on
    // tsk_CIECAM02::initInverses.
    invert(matCAT02, invCAT02);
    invert(matMPHE, invMPHE);
}

bool tsk_CIECAM02_alt::invert(const double m[3][3], double out[3][3])
{
    return tsk_ColorimetryIF::invert(m, out);
}

double tsk_CIECAM02_alt::det(const double m[3][3])
{
    return tsk_ColorimetryIF::det(m);
}

void tsk_CIECAM02_alt::mult(const double m[3][3], const double* v, double* out)
{
    tsk_ColorimetryIF::mult(m, v, out);
}

bool tsk_CIECAM02_alt::XYZ2JabUCS(const double* sample, const double* white, double* out) const
{
    if (sample == nullptr || white == nullptr)
        return false;
    // A null out with valid inputs counts as success, and nothing is computed.
    if (out == nullptr)
        return true;
    double rgb[3], rgbW[3];
    mult(matCAT02, sample, rgb);
    mult(matCAT02, white, rgbW);
    double responses[2][3];
    const double* sources[2] = {rgb, rgbW};
    // Sample and white go through one loop so that both meet the same steps. The gain 100 / rgbW
    // is the D = 1 case of the adaptation, so the white itself becomes 100 in each channel.
    for (int s = 0; s < 2; ++s) {
        double adapted[3], xyz[3], lms[3];
        for (int i = 0; i < 3; ++i)
            adapted[i] = 100.0 * sources[s][i] / rgbW[i];
        mult(invCAT02, adapted, xyz);
        mult(matMPHE, xyz, lms);
        for (int i = 0; i < 3; ++i)
            responses[s][i] = compress(std::max(lms[i], 0.0), FL);
    }
    const double* r = responses[0];
    const double* w = responses[1];
    const double a = r[0] - 12.0 * r[1] / 11.0 + r[2] / 11.0;
    const double b = (r[0] + r[1] - 2.0 * r[2]) / 9.0;
    const double hue = hueDegrees(a, b);
    const double et = eccentricity(hue);
    const double A = (2.0 * r[0] + r[1] + r[2] / 20.0 - 0.305) * Nbb;
    const double Aw = (2.0 * w[0] + w[1] + w[2] / 20.0 - 0.305) * Nbb;
    const double J = 100.0 * std::pow(A / Aw, c * z);
    const double t = (50000.0 / 13.0 * Nc * Ncb * et * std::sqrt(a * a + b * b)) / (r[0] + r[1] + 21.0 / 20.0 * r[2]);
    const double C = std::pow(t, 0.9) * std::sqrt(J / 100.0) * std::pow(1.64 - std::pow(0.29, n), 0.73);
    const double M = C * std::pow(FL, 0.25);
    const double c1 = 0.007;
    // Compresses lightness while keeping both ends fixed: J = 100 gives 170 / 1.7 = 100, and J =
    // 50 gives 85 / 1.35, about 63.
    const double Jp = (1.0 + 100.0 * c1) * J / (1.0 + c1 * J);
    // The factor is 1 / 0.0228, so small M pass nearly unchanged while larger ones shrink: 10
    // becomes about 9.01.
    const double Mp = std::log(1.0 + 0.0228 * M) * 43.859649122807014;
    const double hr = hue * kPi / 180.0;
    out[0] = Jp;
    out[1] = Mp * std::cos(hr);
    out[2] = Mp * std::sin(hr);
    return true;
}

bool tsk_CIECAM02_alt::XYZ2JabUCS(double X, double Y, double Z, double Xw, double Yw, double Zw, double* J,
                                  double* a, double* b) const
{
    const double sample[3] = {X, Y, Z};
    const double white[3] = {Xw, Yw, Zw};
    double out[3];
    const bool ok = XYZ2JabUCS(sample, white, out);
    if (ok) {
        // Each output pointer may be null when the caller does not need that value.
        if (J)
            *J = out[0];
        if (a)
            *a = out[1];
        if (b)
            *b = out[2];
    }
    return ok;
}

// Returns -1 for a missing colour, a value no real distance can take.
double tsk_CIECAM02_alt::deltaE(const double* p, const double* q)
{
    if (p == nullptr || q == nullptr)
        return -1.0;
    return deltaE(p[0], p[1], p[2], q[0], q[1], q[2]);
}

double tsk_CIECAM02_alt::deltaE(double J1, double a1, double b1, double J2, double a2, double b2)
{
    const double dJ = J1 - J2, da = a1 - a2, db = b1 - b2;
    return std::sqrt(dJ * dJ + da * da + db * db);
}
