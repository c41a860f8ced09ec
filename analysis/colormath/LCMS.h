#pragma once
// Vectors, 3 x 3 matrices and the colour routines of the colour-accuracy test:
// D50 L*a*b*, Bradford adaptation and a display's RGB-to-XYZ matrix. Structured
// after the classic matrix routines of the first colour-management libraries, but
// our own code: every input is taken by value, so a result may share its variable
// with an input, and element access is range-checked (std::out_of_range).
//
// Sums of three products are always formed left to right, (p0 + p1) + p2; the
// test's stored L*a*b* values depend on that order.

#include <array>
#include <cstdint>

namespace LCMS {

struct VEC3 {
    std::array<double, 3> n{};
};

// Stored by rows: v[i] is row i, element (i, j) is v[i].n[j].
struct MAT3 {
    std::array<VEC3, 3> v{};
};

struct cmsCIEXYZ {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

struct cmsCIExyY {
    double x = 0.0;
    double y = 0.0;
    double Y = 0.0;
};

struct cmsCIExyYTRIPLE {
    cmsCIExyY Red;
    cmsCIExyY Green;
    cmsCIExyY Blue;
};

// Vectors and matrices.
void VEC3init(VEC3& result, double x, double y, double z);
void cmsCIEXYZinit(cmsCIEXYZ& result, double X, double Y, double Z);
// Multiplies by the reciprocal of d, formed once: division by 3 can differ in the
// last bit from an element-wise division.
void VEC3divK(VEC3& result, VEC3 vector, double d);
void VEC3perK(VEC3& result, const VEC3& vector, double factor);
void VEC3minus(VEC3& result, const VEC3& minuend, const VEC3& subtrahend);
void VEC3swap(VEC3& first, VEC3& second);
void MAT3identity(MAT3& result);
void MAT3eval(VEC3& result, MAT3 matrix, VEC3 vector);
// Element (i, j) of left * right; std::out_of_range for an index outside 0 to 2.
double ROWCOL(MAT3 left, MAT3 right, std::int64_t i, std::int64_t j);
// result = left * right.
void MAT3per(MAT3& result, MAT3 left, MAT3 right);
// Gauss-Jordan with partial pivoting. False when a pivot is exactly zero; result
// then holds the partly eliminated identity and is no inverse.
bool MAT3inverse(MAT3 matrix, MAT3& result);

// Colour routines.
void cmsD50_XYZ(double& X, double& Y, double& Z);
double cmsf(double t);
double cmsf_1(double t);
void cmsXYZ2Lab(double X, double Y, double Z, double& L, double& a, double& b, double Xw, double Yw, double Zw);
void cmsLab2XYZ(double L, double a, double b, double& X, double& Y, double& Z, double Xw, double Yw, double Zw);
void cmsXYZ2xyY(cmsCIExyY& result, cmsCIEXYZ color);
// result = B^-1 * diag(coneDest / coneSource) * B.
void ComputeChromaticAdaptation(MAT3& result, double sourceX, double sourceY, double sourceZ, double destX,
                                double destY, double destZ, MAT3 coneMatrix);
// The same with the Bradford cone matrix.
void cmsAdaptationMatrix(MAT3& result, double sourceX, double sourceY, double sourceZ, double destX, double destY,
                         double destZ);
void cmsAdaptToIlluminant(double X, double Y, double Z, double sourceX, double sourceY, double sourceZ,
                          double destX, double destY, double destZ, double& resultX, double& resultY,
                          double& resultZ);
// Linear RGB (0 to 1) to XYZ with the white at Y = 1, from chromaticities only.
// False, with result untouched, when the primaries do not span a plane.
bool cmsBuildRGB2XYZtransferMatrix(MAT3& result, cmsCIExyY white, cmsCIExyYTRIPLE primaries);

} // namespace LCMS
