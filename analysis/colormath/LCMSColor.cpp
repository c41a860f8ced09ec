/*
 * Supplies the colour steps of the accuracy test: the D50 white, L*a*b* in both directions,
 * Bradford adaptation between whites, and a display's RGB-to-XYZ matrix. cmsf and cmsf_1 are the
 * inverse pair behind the two L*a*b* routines. Adaptation runs from cmsAdaptToIlluminant through
 * cmsAdaptationMatrix to ComputeChromaticAdaptation, which rebuilds the matrix on each call.
 */
#include "analysis/colormath/LCMS.h"

#include <cmath>

namespace LCMS {

namespace {

constexpr double kThreshold = 0.008856451679035631; // (24/116)^3
constexpr double kSlope = 7.787037037037037;         // 841/108
constexpr double kOffset = 0.13793103448275862;      // 16/116
constexpr double kOneThird = 0.3333333333333333;
constexpr double kInverseThreshold = 0.20689655172413793; // 24/116
constexpr double kInverseSlope = 0.12841854934601665;     // 108/841

MAT3 BradfordConeMatrix()
{
    MAT3 m;
    m.v[0].n = {0.8951, 0.2664, -0.1614};
    m.v[1].n = {-0.7502, 1.7135, 0.0367};
    m.v[2].n = {0.0389, -0.0685, 1.0296};
    return m;
}

} // namespace

void cmsD50_XYZ(double& X, double& Y, double& Z)
{
    X = 0.9642;
    Y = 1.0;
    Z = 0.8249;
}

double cmsf(double t)
{
    // Both branches give 24/116 at the threshold, so the curve has no jump there and cmsf_1 can
    // switch at that value.
    if (t <= kThreshold)
        return kSlope * t + kOffset;
    return std::pow(t, kOneThird);
}

double cmsf_1(double t)
{
    if (t <= kInverseThreshold) {
        const double v = kInverseSlope * (t - kOffset);
        // Arguments below 16/116 would give a negative XYZ value and are cut to 0, so negative
        // input to cmsf does not survive a round trip.
        return v <= 0.0 ? 0.0 : v;
    }
    return (t * t) * t;
}

void cmsXYZ2Lab(double X, double Y, double Z, double& L, double& a, double& b, double Xw, double Yw, double Zw)
{
    // Sample and white must share one scale, as only their ratios count.
    const double fx = cmsf(X / Xw);
    const double fy = cmsf(Y / Yw);
    const double fz = cmsf(Z / Zw);
    L = 116.0 * fy - 16.0;
    a = 500.0 * (fx - fy);
    b = 200.0 * (fy - fz);
}

void cmsLab2XYZ(double L, double a, double b, double& X, double& Y, double& Z, double Xw, double Yw, double Zw)
{
    const double fy = (L + 16.0) / 116.0;
    // 0.002 and 0.005 are 1/500 and 1/200, undoing the factors of cmsXYZ2Lab.
    const double fx = fy + 0.002 * a;
    const double fz = fy - 0.005 * b;
    X = cmsf_1(fx) * Xw;
    Y = cmsf_1(fy) * Yw;
    Z = cmsf_1(fz) * Zw;
}

void cmsXYZ2xyY(cmsCIExyY& result, cmsCIEXYZ color)
{
    // The sum must not be 0: black makes x and y NaN here, unlike in ColorSpaces::XYZ2xyY.
    const double s = (color.X + color.Y) + color.Z;
    result.x = color.X / s;
    result.y = color.Y / s;
    result.Y = color.Y;
}

void ComputeChromaticAdaptation(MAT3& result, double sourceX, double sourceY, double sourceZ, double destX,
                                double destY, double destZ, MAT3 coneMatrix)
{
    // The only cone matrix ever passed inverts, so the answer is not looked at.
    MAT3 inverse;
    (void)MAT3inverse(coneMatrix, inverse);

    VEC3 source;
    VEC3 dest;
    VEC3init(source, sourceX, sourceY, sourceZ);
    VEC3init(dest, destX, destY, destZ);
    VEC3 coneSource;
    VEC3 coneDest;
    MAT3eval(coneSource, coneMatrix, source);
    MAT3eval(coneDest, coneMatrix, dest);

    MAT3 k;
    // Scales each cone response so that the source white lands on the destination white. The
    // off-diagonal elements stay at their initial 0. Both whites need the same Y scale: a source
    // at 100 and a destination at 1 would also shrink colours a hundredfold.
    for (std::size_t i = 0; i < 3; ++i)
        k.v[i].n[i] = coneDest.n[i] / coneSource.n[i];

    MAT3 t;
    MAT3per(t, k, coneMatrix);
    MAT3per(result, inverse, t);
}

void cmsAdaptationMatrix(MAT3& result, double sourceX, double sourceY, double sourceZ, double destX, double destY,
                         double destZ)
{
    ComputeChromaticAdaptation(result, sourceX, sourceY, sourceZ, destX, destY, destZ, BradfordConeMatrix());
}

void cmsAdaptToIlluminant(double X, double Y, double Z, double sourceX, double sourceY, double sourceZ,
                          double destX, double destY, double destZ, double& resultX, double& resultY,
                          double& resultZ)
{
    MAT3 m;
    cmsAdaptationMatrix(m, sourceX, sourceY, sourceZ, destX, destY, destZ);
    VEC3 color;
    VEC3init(color, X, Y, Z);
    VEC3 adapted;
    MAT3eval(adapted, m, color);
    resultX = adapted.n[0];
    resultY = adapted.n[1];
    resultZ = adapted.n[2];
}

bool cmsBuildRGB2XYZtransferMatrix(MAT3& result, cmsCIExyY white, cmsCIExyYTRIPLE primaries)
{
    const double xR = primaries.Red.x, yR = primaries.Red.y;
    const double xG = primaries.Green.x, yG = primaries.Green.y;
    const double xB = primaries.Blue.x, yB = primaries.Blue.y;
    const double zR = (1.0 - xR) - yR;
    const double zG = (1.0 - xG) - yG;
    const double zB = (1.0 - xB) - yB;

    // Each column holds one primary's x, y and z; the Y members of the primaries and of the white
    // are not read.
    MAT3 p;
    p.v[0].n = {xR, xG, xB};
    p.v[1].n = {yR, yG, yB};
    p.v[2].n = {zR, zG, zB};
    MAT3 inverse;
    if (!MAT3inverse(p, inverse))
        return false;

    VEC3 w;
    // The white's XYZ at Y = 1: x = 0.3127, y = 0.3290 gives about 0.9505, 1, 1.0891. white.y must
    // not be 0.
    VEC3init(w, white.x / white.y, 1.0, ((1.0 - white.x) - white.y) / white.y);
    VEC3 c;
    // c holds the amount of each primary that together make the white. Scaling the columns by it
    // makes RGB (1, 1, 1) map to that white.
    MAT3eval(c, inverse, w);

    MAT3 m;
    m.v[0].n = {c.n[0] * xR, c.n[1] * xG, c.n[2] * xB};
    m.v[1].n = {c.n[0] * yR, c.n[1] * yG, c.n[2] * yB};
    m.v[2].n = {c.n[0] * zR, c.n[1] * zG, c.n[2] * zB};
    result = m;
    return true;
}

} // namespace LCMS
