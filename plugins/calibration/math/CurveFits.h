#pragma once
// Numerics of the grey-balance correction and the corrected-curve fits: the black
// estimate by a Nelder-Mead search, the constrained smoothing fits through (0, 0)
// and (1, 1), and Neville interpolation. lsqrpoly4, lsqrpoly5, det3, det4 and
// polint take 1-based arrays (index 0 is not read).

#include "plugins/calibration/math/ColourTypes.h"

namespace curvant {

struct uvColor { double u = 0, v = 0; };

// One vertex of the black search: a candidate black and its objective value.
struct SimplexVertex { double X = 0, Y = 0, Z = 0, value = 0; };

// Grids of 256 drive levels; only the levels 15, 31, ..., 255 are read.
void simplex(const VEC3* red, const VEC3* green, const VEC3* blue, VEC3* out);
double rss(const SimplexVertex& vertex, const VEC3* red, const VEC3* green, const VEC3* blue);
double _rss(const VEC3* grid, double* meanU, double* meanV, const VEC3& black);
void XYZ2uv(uvColor* out, const VEC3* xyz);
int order(const SimplexVertex* vertices, int* best, int* worst);

void SmoothDataB(const double* in, int n, double* out, int m);
void SmoothDataC(const double* in, int n, double* out, int m);
int lsqrpoly4(int n, const double* x, const double* y, int degree, double* coef);
int lsqrpoly5(int n, const double* x, const double* y, int degree, float tolerance, double* coef);
double det3(const double* a, const double* b, const double* c);
double det4(const double* a, const double* b, const double* c, const double* d);
double polint(const double* xa, const double* ya, int n, double x, double* dy);

} // namespace curvant
