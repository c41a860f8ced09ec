#pragma once

// Cubic splines of the function layer: a one-dimensional spline through tabulated
// points and the spline-of-splines forms over regular grids of 2, 3 and 4 dimensions.
// Tables are single precision and owned by the caller.
//
// Evaluating on an interval of width 0 (two equal neighbouring abscissae, or a single
// point) is a caller's error: the message "bad x[] input values, must be distinct!" goes
// to standard error and the result is NaN. The library never ends the process.

#include <vector>

#include "engine/colour/TrelmoExport.h"

struct xyPair {
    float x, y;
};

TRELMO_EXPORT void spl1init(const float* x, const float* y, int n, bool natural, float* y2);
TRELMO_EXPORT void spl1inter(const float* x, const float* y, const float* y2, int n, float at,
                             float* out);
// Natural spline through points (y multiplied by yScale) evaluated at `at`. Fewer than
// two points give NaN.
TRELMO_EXPORT float spline1(std::vector<xyPair> points, float yScale, float at);

// Nested grids: y[i] is a row (2-D), y[i][j] (3-D), y[i][j][k] (4-D) of the last axis.
TRELMO_EXPORT void spl2init(const float* x1, const float* x2, float** y, int n1, int n2,
                            bool natural, float** y2);
TRELMO_EXPORT void spl2inter(const float* x1, const float* x2, float** y, float** y2, int n1,
                             int n2, bool natural, float t1, float t2, float* out);
TRELMO_EXPORT void spl3init(const float* x1, const float* x2, const float* x3, float*** y, int n1,
                            int n2, int n3, bool natural, float*** y2);
TRELMO_EXPORT void spl3inter(const float* x1, const float* x2, const float* x3, float*** y,
                             float*** y2, int n1, int n2, int n3, bool natural, float t1, float t2,
                             float t3, float* out);
TRELMO_EXPORT void spl4init(const float* x1, const float* x2, const float* x3, const float* x4,
                            float**** y, int n1, int n2, int n3, int n4, bool natural,
                            float**** y2);
TRELMO_EXPORT void spl4inter(const float* x1, const float* x2, const float* x3, const float* x4,
                             float**** y, float**** y2, int n1, int n2, int n3, int n4,
                             bool natural, float t1, float t2, float t3, float t4, float* out);

// Flat grids in row-major order, the last index fastest.
TRELMO_EXPORT void spl2init(const float* x1, const float* x2, const float* y, int n1, int n2,
                            bool natural, float* y2);
TRELMO_EXPORT void spl2inter(const float* x1, const float* x2, const float* y, const float* y2,
                             int n1, int n2, bool natural, float t1, float t2, float* out);
TRELMO_EXPORT void spl3init(const float* x1, const float* x2, const float* x3, const float* y,
                            int n1, int n2, int n3, bool natural, float* y2);
TRELMO_EXPORT void spl3inter(const float* x1, const float* x2, const float* x3, const float* y,
                             const float* y2, int n1, int n2, int n3, bool natural, float t1,
                             float t2, float t3, float* out);
TRELMO_EXPORT void spl4init(const float* x1, const float* x2, const float* x3, const float* x4,
                            const float* y, int n1, int n2, int n3, int n4, bool natural,
                            float* y2);
TRELMO_EXPORT void spl4inter(const float* x1, const float* x2, const float* x3, const float* x4,
                             const float* y, const float* y2, int n1, int n2, int n3, int n4,
                             bool natural, float t1, float t2, float t3, float t4, float* out);
