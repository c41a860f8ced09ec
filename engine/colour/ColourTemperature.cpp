/*
 * Converts between chromaticity and colour temperature by several independent methods. The cubic
 * and the daylight polynomials are closed formulas, the white-point table is interpolated in
 * kelvin, and the Robertson functions interpolate between isotemperature lines in CIE 1960 uv,
 * working in reciprocal temperature. The functions that fill a whole set of values obtain x and y
 * first, then share one helper that derives XYZ, u'v' and tint at Y = 100. Temperature and tint in
 * one set can therefore come from different methods. The tables are constant and nothing is
 * remembered between calls.
 */
#include "engine/colour/ColourTemperature.h"

#include <cfloat>
#include <cmath>

#include "engine/spectral/tables/RobertsonTable.h"

namespace {

constexpr int kLines = 31;

// Reciprocal temperature of line i in 1/K; the first line (infinite temperature) holds
// the smallest positive double so that its reciprocal stays finite.
double reciprocalKelvin(int i)
{
    return i == 0 ? DBL_MIN : cRobertsonLines[i].mired * 1e-6;
}

struct WhitePoint {
    float K, x, y;
};

// Measured display white points; the 9300 K row is kept as it was recorded.
constexpr WhitePoint kWhitePoints[20] = {
    {2000, 0.5267f, 0.4133f}, {2500, 0.4770f, 0.4137f}, {3000, 0.4413f, 0.4002f},
    {3500, 0.4147f, 0.3964f}, {4000, 0.3823f, 0.3838f}, {4500, 0.3621f, 0.3709f},
    {5000, 0.3457f, 0.3587f}, {5500, 0.3325f, 0.3476f}, {6000, 0.3217f, 0.3378f},
    {6500, 0.3128f, 0.3292f}, {7000, 0.3054f, 0.3216f}, {7500, 0.2991f, 0.3150f},
    {8000, 0.2938f, 0.3092f}, {8500, 0.2892f, 0.3041f}, {9000, 0.2853f, 0.2996f},
    {9300, 0.2848f, 0.2932f}, {9500, 0.2818f, 0.2956f}, {10000, 0.2788f, 0.2920f},
    {11000, 0.2737f, 0.2858f}, {12000, 0.2697f, 0.2808f},
};

double mccamy(double x, double y)
{
    // n is the inverse slope, sign reversed, of the line from (0.332, 0.1858) to the colour. For x
    // = 0.3457, y = 0.3587 it is about -0.0792, and the cubic gives about 5002 K.
    const double n = (x - 0.332) / (0.1858 - y);
    return 449.0 * n * n * n + 3525.0 * n * n + 6823.3 * n + 5520.33;
}

// Turns the line's slope t = dv/du into a unit vector, so that products with it are true distances
// in uv.
void unitDirection(int i, double* du, double* dv)
{
    const double t = cRobertsonLines[i].t;
    const double len = std::sqrt(1.0 + t * t);
    *du = 1.0 / len;
    *dv = t / len;
}

// X, Y = 100, Z, u', v' and the tint of a chromaticity, shared by the set functions.
void completeFromxy(float x, float y, float& X, float& Y, float& Z, float& u, float& v, float& t)
{
    Y = 100.0f;
    // y must not be zero. With Y fixed at 100 the sum X + Y + Z is 100 / y, from which Z follows:
    // (0.3457, 0.3587) gives X = 96.38 and Z = 82.41.
    X = x / y * 100.0f;
    Z = 100.0f / y - X - 100.0f;
    // Negative X or Z is clamped for u'v' only; the caller still receives the unclamped values.
    const float Xp = X < 0.0f ? 0.0f : X;
    const float Zp = Z < 0.0f ? 0.0f : Z;
    const float d = Xp + 1500.0f + 3.0f * Zp;
    if (d == 0.0f) {
        u = 0.0f;
        v = 0.0f;
    } else {
        u = 4.0f * Xp / d;
        v = 900.0f / d;
    }
    XYZCol xyz{X, Y, Z};
    double K = 0.0, tint = 0.0;
    // Only the tint is kept; the temperature found here is dropped, since the callers have their
    // own.
    PlanckStrahlungsTemperaturRobertson(K, tint, &xyz);
    t = static_cast<float>(tint);
}

}  // namespace

int XYZtoCorColorTemp(const double* xyz, double* temp)
{
    const double X = xyz[0], Y = xyz[1], Z = xyz[2];
    if (X < 1e-20 && Y < 1e-20 && Z < 1e-20)
        return -1;
    const double d = X + 15.0 * Y + 3.0 * Z;
    const double u = 4.0 * X / d;
    const double v = 6.0 * Y / d;
    double dm = 0.0, di = 0.0;
    int i;
    for (i = 0; i < kLines; ++i) {
        const auto& line = cRobertsonLines[i];
        // The sign of di tells on which side of line i the colour lies. A change of sign between
        // neighbouring lines brackets it.
        di = (v - line.v) - line.t * (u - line.u);
        if (i > 0 && ((di < 0.0 && dm >= 0.0) || (di >= 0.0 && dm < 0.0)))
            break;
        dm = di;
    }
    // No sign change means the colour lies outside the lines; *temp is then left unwritten.
    if (i == kLines)
        return -1;
    // Dividing by the length of (1, t) turns vertical offsets into perpendicular distances, which
    // lines of different slope need before they can be compared.
    dm /= std::sqrt(1.0 + cRobertsonLines[i - 1].t * cRobertsonLines[i - 1].t);
    di /= std::sqrt(1.0 + cRobertsonLines[i].t * cRobertsonLines[i].t);
    // dm and di have opposite signs, so p stays within 0..1: distances 0.003 and -0.001 give 0.75,
    // three quarters of the way to line i.
    const double p = dm / (dm - di);
    const double r0 = reciprocalKelvin(i - 1), r1 = reciprocalKelvin(i);
    *temp = 1.0 / (r0 + (r1 - r0) * p);
    return 0;
}

void xy2K(float x, float y, float* K)
{
    // The same cubic as mccamy but in single precision, so the last digits can differ from those
    // of xy2KD.
    const float n = (x - 0.332f) / (0.1858f - y);
    *K = 449.0f * n * n * n + 3525.0f * n * n + 6823.3f * n + 5520.33f;
}

void xy2Kbb(float x, float y, float* K)
{
    xy2K(x, y, K);
}

void xy2KD(double x, double y, double* K)
{
    *K = mccamy(x, y);
}

void K2xy(float K, float* x, float* y)
{
    if (K <= kWhitePoints[0].K) {
        *x = kWhitePoints[0].x;
        *y = kWhitePoints[0].y;
        return;
    }
    // The table ends at 12000 K; hotter whites take its last row.
    if (K >= kWhitePoints[19].K) {
        *x = kWhitePoints[19].x;
        *y = kWhitePoints[19].y;
        return;
    }
    // K lies strictly inside the table here, so the search stops at the last row at the latest.
    // 5250 K stops at the 5500 row with f = 0.5, giving x = 0.3391.
    int i = 1;
    while (kWhitePoints[i].K < K)
        ++i;
    const WhitePoint& lo = kWhitePoints[i - 1];
    const WhitePoint& hi = kWhitePoints[i];
    if (hi.K == lo.K) {
        *x = hi.x;
        *y = hi.y;
        return;
    }
    const float f = (K - lo.K) / (hi.K - lo.K);
    *x = lo.x + (hi.x - lo.x) * f;
    *y = lo.y + (hi.y - lo.y) * f;
}

bool DK2xy(double K, double* x, double* y)
{
    // Outside this range x and y are left untouched, so callers must check the result. 6500 K
    // gives about (0.3128, 0.3292).
    if (K < 3000.0 || K > 25000.0)
        return false;
    double xd;
    if (K <= 7000.0)
        xd = -4.607e9 / (K * K * K) + 2.9678e6 / (K * K) + 99.11 / K + 0.244063;
    else
        xd = -2.0064e9 / (K * K * K) + 1.9018e6 / (K * K) + 247.48 / K + 0.23704;
    *x = xd;
    *y = -3.0 * xd * xd + 2.87 * xd - 0.275;
    return true;
}

void PlanckStrahlungsTemperaturRobertson(double& K, double& tint, XYZCol* xyz)
{
    const double S = static_cast<double>(xyz->X) + xyz->Y + xyz->Z;
    double x = 0.0, y = 0.0;
    // Black keeps x = y = 0 and still gets a temperature and tint, unlike in XYZtoCorColorTemp.
    if (S > 0.0) {
        x = xyz->X / S;
        y = xyz->Y / S;
    }
    const double u = 2.0 * x / (1.5 - x + 6.0 * y);
    const double v = 3.0 * y / (1.5 - x + 6.0 * y);

    double prevDt = 0.0, prevDu = 0.0, prevDv = 0.0;
    unitDirection(0, &prevDu, &prevDv);
    prevDt = -(u - cRobertsonLines[0].u) * prevDv + (v - cRobertsonLines[0].v) * prevDu;
    for (int i = 1; i < kLines; ++i) {
        double du, dv;
        unitDirection(i, &du, &dv);
        const double dt = -(u - cRobertsonLines[i].u) * dv + (v - cRobertsonLines[i].v) * du;
        // The last line always ends the search, so K and tint are set on every call. A colour
        // still on its positive side gets w = 0 and takes that line's temperature.
        if (dt <= 0.0 || i == kLines - 1) {
            const double w = -std::fmin(dt, 0.0);
            const double f = (i == 1) ? 0.0 : w / (prevDt + w);
            const auto& lo = cRobertsonLines[i - 1];
            const auto& hi = cRobertsonLines[i];
            K = 1e6 / (lo.mired * f + hi.mired * (1.0 - f));
            const double up = lo.u * f + hi.u * (1.0 - f);
            const double vp = lo.v * f + hi.v * (1.0 - f);
            double bu = du * (1.0 - f) + prevDu * f;
            double bv = dv * (1.0 - f) + prevDv * f;
            // A blend of two unit vectors is shorter than one, so it is normalised again before
            // distances are measured along it.
            const double len = std::sqrt(bu * bu + bv * bv);
            bu /= len;
            bv /= len;
            tint = ((u - up) * bu + (v - vp) * bv) * -3000.0;
            return;
        }
        prevDt = dt;
        prevDu = du;
        prevDv = dv;
    }
}

void PlanckStrahlungsXYZTripelRobertson(double K, double tint, xyYCol* out)
{
    const double m = 1e6 / K;
    const double offset = tint / -3000.0;
    int i = 0;
    // Stopping at 29 keeps i + 1 on the last line. Temperatures below that line's make f negative
    // and extend the last segment in a straight line.
    while (i < 29 && !(m < cRobertsonLines[i + 1].mired))
        ++i;
    const auto& lo = cRobertsonLines[i];
    const auto& hi = cRobertsonLines[i + 1];
    const double f = (hi.mired - m) / (hi.mired - lo.mired);
    double u = lo.u * f + hi.u * (1.0 - f);
    double v = lo.v * f + hi.v * (1.0 - f);
    double du0, dv0, du1, dv1;
    unitDirection(i, &du0, &dv0);
    unitDirection(i + 1, &du1, &dv1);
    double du = du0 * f + du1 * (1.0 - f);
    double dv = dv0 * f + dv1 * (1.0 - f);
    const double len = std::sqrt(du * du + dv * dv);
    du /= len;
    dv /= len;
    u += du * offset;
    v += dv * offset;
    out->x = static_cast<float>(1.5 * u / (u - 4.0 * v + 2.0));
    out->y = static_cast<float>(v / (u - 4.0 * v + 2.0));
    out->Y = 100.0f;
}

void K2xyuvXYZt(float& K, float& x, float& y, float& u, float& v, float& X, float& Y, float& Z,
                float& t)
{
    K2xy(K, &x, &y);
    completeFromxy(x, y, X, Y, Z, u, v, t);
}

void Kt2xyuvXYZ(float& K, float& t, float& x, float& y, float& u, float& v, float& X, float& Y,
                float& Z)
{
    xyYCol c{};
    PlanckStrahlungsXYZTripelRobertson(K, t, &c);
    x = c.x;
    y = c.y;
    // t is an input by reference, so the recomputed tint goes to a local and the caller's value
    // survives.
    float tint = 0.0f;
    completeFromxy(x, y, X, Y, Z, u, v, tint);
}

void xy2KuvXYZt(float& x, float& y, float& K, float& u, float& v, float& X, float& Y, float& Z,
                float& t)
{
    xy2K(x, y, &K);
    completeFromxy(x, y, X, Y, Z, u, v, t);
}

void uv2KxyXYZt(float& u, float& v, float& K, float& x, float& y, float& X, float& Y, float& Z,
                float& t)
{
    Y = 100.0f;
    // u and v are u'v' values, and neither may be zero, as xc and yc both divide below. For (0.2,
    // 0.48), e = 5.52, xc = 0.3261 and yc = 0.3478, so X and Z are both 93.75.
    const float e = 6.0f * u - 16.0f * v + 12.0f;
    const float xc = 9.0f * u / e;
    const float yc = 4.0f * v / e;
    X = 100.0f * xc / yc;
    Z = X / xc - X - 100.0f;
    y = Y / (X + Y + Z);
    x = y * X / Y;
    xy2K(x, y, &K);
    // The recomputed u'v' is discarded so that the caller's u and v stay exactly as given.
    float up, vp;
    completeFromxy(x, y, X, Y, Z, up, vp, t);
}
