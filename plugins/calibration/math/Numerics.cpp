/*
 * Solves small linear systems, fits polynomials, interpolates in even tables and inverts small
 * matrices for the calibration code. A solve factors A in place with row exchanges, splits the
 * factors into L and U, reorders b by the recorded exchanges and then substitutes forwards and
 * backwards, leaving the solution in b. gInter links factorisation and reordering, so it must hold
 * at least n entries before GaussianElimination runs. Solver steps return 0 for success, while
 * affine_matrix4_inverse returns 1.
 */
#include "plugins/calibration/math/Numerics.h"

#include "plugins/calibration/model/Services.h"

#include <cmath>
#include <cstdlib>

namespace curvant {

int* gInter = nullptr;

namespace {
constexpr double kEpsilon = 2.220446049250313e-16;   // 2^-52
}

double linint(const double* x, const double* y, int n, double v)
{
    int j = 2;
    while (j <= n && x[j] < v)
        j = j + 1;
    if (j > n)   // v beyond the table's end: stay on the last interval
        j = n;
    const int i = j - 1;
    // Multiplying by n - 1 replaces dividing by the interval width, so x must run evenly from 0 to
    // 1. With n = 5 and v = 0.3 the interval is 0.25..0.5 and the weight 0.05 * 4 = 0.2. A v below
    // x[1] extends the first interval.
    return y[i] + (y[j] - y[i]) * (v - x[i]) * (n - 1);
}

int lsqrpoly(int m, const double* x, const double* y, int n, float /*tolerance*/, double* c)
{
    // n = 0 is refused because the loop tests k against n + 1 only after raising k to 2 and would
    // never meet 1.
    if (n < 1 || n + 1 > kLsqrMaxPoints || m < 1 || m > kLsqrMaxPoints)
        return -1;

    double p[kLsqrMaxPoints + 1] = {}, q[kLsqrMaxPoints + 1] = {}, fit[kLsqrMaxPoints + 1] = {};
    double P[kLsqrMaxPoints + 2] = {}, Q[kLsqrMaxPoints + 2] = {}, A[kLsqrMaxPoints + 2] = {};
    for (int j = 1; j <= n + 1; ++j)
        c[j] = 0.0;

    const double s = std::sqrt(static_cast<double>(m));
    for (int i = 1; i <= m; ++i)
        p[i] = 1.0 / s;
    double alpha = 0.0, beta = 0.0;
    for (int i = 1; i <= m; ++i) {
        alpha += x[i] * p[i] * p[i];
        beta += y[i] * p[i];
    }
    P[1] = 1.0 / s;
    A[1] = beta / s;
    for (int i = 1; i <= m; ++i)
        fit[i] = p[i] * beta;
    double r = s;

    int k = 1;
    do {
        double norm = 0.0;
        for (int i = 1; i <= m; ++i) {
            const double t = p[i];
            // Three-term recurrence: subtracting the alpha and r terms keeps the new polynomial
            // orthogonal to the earlier ones, so each beta is final and earlier terms need no
            // refit. More than n distinct x values are required, or norm drops to 0.
            p[i] = (x[i] - alpha) * p[i] - r * q[i];
            q[i] = t;
            norm += p[i] * p[i];
        }
        const double rNew = std::sqrt(norm);
        for (int i = 1; i <= m; ++i)
            p[i] = p[i] / rNew;

        double alphaNew = 0.0;
        beta = 0.0;
        for (int i = 1; i <= m; ++i) {
            alphaNew += x[i] * p[i] * p[i];
            beta += y[i] * p[i];
        }

        k = k + 1;
        // Runs downwards so that P[j - 1] is still the coefficient of the previous polynomial.
        for (int j = k; j >= 1; --j) {
            const double t = P[j];
            P[j] = (P[j - 1] - alpha * P[j] - r * Q[j]) / rNew;   // P[0] stays 0
            Q[j] = t;
        }

        for (int i = 1; i <= m; ++i)
            fit[i] = fit[i] + p[i] * beta;
        for (int j = 1; j <= n + 1; ++j) {
            A[j] = A[j] + P[j] * beta;
            c[j] = A[j];
        }
        alpha = alphaNew;
        r = rNew;
    } while (k != n + 1);

    // Shifts the result to 0-based, c[j] for x^j; c must have room for n + 2 values.
    for (int j = 1; j <= n + 1; ++j)
        c[j - 1] = c[j];
    c[n + 1] = 0.0;
    return n;
}

double** MatrixAlloc(int n)
{
    auto** rows = static_cast<double**>(std::calloc(static_cast<size_t>(n), sizeof(double*)));
    if (!rows)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        rows[i] = static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
        if (!rows[i]) {
            MatrixFree(rows, i);
            return nullptr;
        }
    }
    return rows;
}

void MatrixFree(double** A, int n)
{
    if (!A)
        return;
    for (int i = 0; i < n; ++i)
        std::free(A[i]);
    std::free(A);
}

double* VectorAlloc(int n)
{
    return static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
}

int* VectorAllocInt(int n)
{
    return static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
}

double Max(double a, double b)
{
    return a >= b ? a : b;
}

void Swap(double* a, double* b)
{
    const double t = *a;
    *a = *b;
    *b = t;
}

// Of equal magnitudes the first row found wins.
double MaxNumber(double** A, int* row, int k, int n)
{
    double best = std::fabs(A[k][k]);
    *row = k;
    for (int r = k + 1; r < n; ++r) {
        if (std::fabs(A[r][k]) > best) {
            best = std::fabs(A[r][k]);
            *row = r;
        }
    }
    return best;
}

int16_t GaussianElimination(double** A, double* /*b*/, int n)
{
    for (int k = 0; k <= n - 2; ++k) {
        int row = k;
        if (MaxNumber(A, &row, k, n) == 0.0)
            return 1;
        if (row != k) {
            // Swaps whole rows, stored multipliers included, so that the exchanges can later be
            // applied to b before any substitution.
            for (int j = 0; j < n; ++j)
                Swap(&A[row][j], &A[k][j]);
        }
        gInter[k] = row;
        // Keeps negated multipliers below the pivot. For rows (2, 1) and (4, 4) the exchange puts
        // (4, 4) first, the multiplier is -0.5 and the last pivot 1 - 0.5 * 4 = -1; the closing
        // loop turns -0.5 into L's 0.5.
        for (int i = k + 1; i < n; ++i)
            A[i][k] = -A[i][k] / A[k][k];
        for (int i = k + 1; i < n; ++i)
            for (int j = k + 1; j < n; ++j)
                A[i][j] = A[i][j] + A[i][k] * A[k][j];
    }
    if (std::fabs(A[n - 1][n - 1]) < kEpsilon)
        return 1;
    gInter[n - 1] = n - 1;
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            A[i][j] = -A[i][j];
    return 0;
}

void MakeLU(double** A, double** L, double** U, int n)
{
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (j < i)
                L[i][j] = A[i][j];
            else
                U[i][j] = A[i][j];
        }
        L[i][i] = 1.0;
    }
}

void InterchangeVector(double* b, int n)
{
    // Ascending order repeats the exchanges as they were made; another order could give a
    // different permutation.
    for (int i = 0; i < n; ++i)
        Swap(&b[i], &b[gInter[i]]);
}

int SolveLowerTriangular(double** L, double* b, int n)
{
    // b[j] for j < i already holds solved values, so one vector serves as input and output; a
    // failure leaves it partly solved.
    for (int i = 0; i < n; ++i) {
        if (std::fabs(L[i][i]) < kEpsilon)
            return 1;
        double sum = 0.0;
        for (int j = 0; j < i; ++j)
            sum += b[j] * L[i][j];
        b[i] = (b[i] - sum) / L[i][i];
    }
    return 0;
}

int SolveUpperTriangular(double** U, double* b, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (std::fabs(U[i][i]) < kEpsilon)
            return 1;
        double sum = 0.0;
        for (int j = i + 1; j < n; ++j)
            sum += U[i][j] * b[j];
        b[i] = (b[i] - sum) / U[i][i];
    }
    return 0;
}

int16_t SolveLinearSystem(double** A, double* b, int n, bool stopOnFailure)
{
    int* inter = VectorAllocInt(n);
    double** L = MatrixAlloc(n);
    double** U = MatrixAlloc(n);
    int16_t result = 0;
    // Checked before anything is overwritten, so after an allocation failure A, b and gInter are
    // unchanged.
    if (!inter || !L || !U) {
        result = 1;
    } else {
        std::free(gInter);
        // gInter takes ownership and keeps the record until the next solve; inter is cleared so
        // that the free below does not release it.
        gInter = inter;
        inter = nullptr;
        result = GaussianElimination(A, b, n);
        if (result == 0 || !stopOnFailure) {
            MakeLU(A, L, U, n);
            InterchangeVector(b, n);
            result = static_cast<int16_t>(SolveLowerTriangular(L, b, n));
            if (result == 0 || !stopOnFailure)
                result = static_cast<int16_t>(SolveUpperTriangular(U, b, n));
        }
    }
    std::free(inter);
    MatrixFree(L, n);
    MatrixFree(U, n);
    return result;
}

int16_t ScaleWhitePointD50(xyzColor red, xyzColor green, xyzColor blue, double* sr, double* sg, double* sb)
{
    double** M = MatrixAlloc(3);
    if (!M)
        return 1;
    const xyzColor cols[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        M[0][c] = cols[c].X;
        M[1][c] = cols[c].Y;
        M[2][c] = cols[c].Z;
    }
    // D50 with Y = 1. The solution scales each primary so that their sum is this white; doubling
    // all three primaries halves the factors.
    double b[3] = {0.9642, 1.0, 0.8249};
    const int16_t result = SolveLinearSystem(M, b, 3, true);
    MatrixFree(M, 3);
    if (result != 0)
        return result;
    *sr = b[0];
    *sg = b[1];
    *sb = b[2];
    return 0;
}

int affine_matrix4_inverse(const Matrix4Struct* in, Matrix4Struct* out)
{
    const auto& a = in->m;
    double pos = 0.0, neg = 0.0;
    // Positive and negative terms are summed apart so that the test below can compare the
    // determinant with the size of its terms and reject near-total cancellation.
    auto accumulate = [&](double t) {
        if (t >= 0.0)
            pos += t;
        else
            neg += t;
    };
    accumulate(a[0][0] * a[1][1] * a[2][2]);
    accumulate(a[0][1] * a[1][2] * a[2][0]);
    accumulate(a[0][2] * a[1][0] * a[2][1]);
    accumulate(-a[0][2] * a[1][1] * a[2][0]);
    accumulate(-a[0][1] * a[1][0] * a[2][2]);
    accumulate(-a[0][0] * a[1][2] * a[2][1]);
    const double det = pos + neg;
    // The zero test goes first: with all terms zero the quotient would be 0 / 0.
    if (det == 0.0 || std::fabs(det / (pos - neg)) < 1e-15) {
        DisplayStrError(14, 1, "Inverse", 0, 0, 0);
        return 0;
    }
    // Built in a local so that in and out may be the same matrix.
    Matrix4Struct r{};
    r.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    r.m[1][0] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / det;
    r.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    r.m[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / det;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r.m[2][1] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) / det;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r.m[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) / det;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    // Translation sits in row 3, so its inverse is minus the translation times the inverted 3 x 3
    // part: an x scale of 2 with a shift of 3 gives 0.5 and -1.5.
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(a[3][0] * r.m[0][j] + a[3][1] * r.m[1][j] + a[3][2] * r.m[2][j]);
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0;
    r.m[3][3] = 1.0;
    *out = r;
    return 1;
}

void ThreeBy2FourBy(Matrix3Struct m, Matrix4Struct* out)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = m.m[i][j];
        out->m[i][3] = 0.0;
    }
    out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0;
    out->m[3][3] = 1.0;
}

// Drops the last row and column, so any translation is lost.
void FourBy2ThreeBy(Matrix4Struct m, Matrix3Struct* out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = m.m[i][j];
}

void ThreeBy2ThreeBy(Matrix3Struct m, Matrix3Struct* out)
{
    *out = m;
}

} // namespace curvant
