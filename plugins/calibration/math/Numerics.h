#pragma once
// The calibration plug-in's numerical toolkit: interpolation in an evenly spaced
// table, least-squares polynomials by orthonormal polynomials, LU solves with row
// exchanges, the D50 primary scale factors and small matrix conversions.
//
// linint and lsqrpoly follow textbook code and take 1-based arrays (element 0 is
// never read); the solver works on 0-based arrays.
//
// gInter, the row-exchange record of the last factorisation, is one slot for the
// whole process: a solve sequence must run to its end before another begins, so
// two calibration objects must never solve at the same time.

#include "plugins/calibration/math/ColourTypes.h"

namespace curvant {

// Largest point count (and coefficient count) that lsqrpoly's working arrays hold.
inline constexpr int kLsqrMaxPoints = 65;

double linint(const double* x, const double* y, int n, double v);
// Returns the degree n; -1 (nothing written) when m or n are beyond the working arrays.
int lsqrpoly(int m, const double* x, const double* y, int n, float tolerance, double* c);

double** MatrixAlloc(int n);
double* VectorAlloc(int n);
int* VectorAllocInt(int n);
void MatrixFree(double** A, int n);

extern int* gInter;

double Max(double a, double b);
void Swap(double* a, double* b);
double MaxNumber(double** A, int* row, int k, int n);
int16_t GaussianElimination(double** A, double* b, int n);
void MakeLU(double** A, double** L, double** U, int n);
void InterchangeVector(double* b, int n);
int SolveLowerTriangular(double** L, double* b, int n);
int SolveUpperTriangular(double** U, double* b, int n);

// The whole solve sequence for A s = b (b becomes s). Returns the first non-zero
// step result when stopOnFailure, else runs every step and returns the last.
int16_t SolveLinearSystem(double** A, double* b, int n, bool stopOnFailure);

int16_t ScaleWhitePointD50(xyzColor red, xyzColor green, xyzColor blue, double* sr, double* sg, double* sb);

struct Matrix3Struct { double m[3][3]; };
struct Matrix4Struct { double m[4][4]; };

int affine_matrix4_inverse(const Matrix4Struct* in, Matrix4Struct* out);
void ThreeBy2FourBy(Matrix3Struct m, Matrix4Struct* out);
void FourBy2ThreeBy(Matrix4Struct m, Matrix3Struct* out);
void ThreeBy2ThreeBy(Matrix3Struct m, Matrix3Struct* out);

} // namespace curvant
