/*
 * Small linear algebra on three-element vectors and 3x3 matrices stored as rows. Products are
 * built from ROWCOL, one row times one column, and the inverse from the vector helpers, which work
 * on whole rows. Matrix inputs are taken by value, so a result may be the same object as an input.
 */
#include "analysis/colormath/LCMS.h"

#include <cmath>

namespace LCMS {

void VEC3init(VEC3& result, double x, double y, double z)
{
    result.n = {x, y, z};
}

void cmsCIEXYZinit(cmsCIEXYZ& result, double X, double Y, double Z)
{
    result.X = X;
    result.Y = Y;
    result.Z = Z;
}

void VEC3divK(VEC3& result, VEC3 vector, double d)
{
    // Multiplying by the reciprocal can differ from a direct division in the last place: 49 * (1 /
    // 49) comes out just below 1. A zero d gives infinities or NaN, so MAT3inverse tests its pivot
    // first.
    const double reciprocal = 1.0 / d;
    for (std::size_t i = 0; i < 3; ++i)
        result.n[i] = vector.n[i] * reciprocal;
}

void VEC3perK(VEC3& result, const VEC3& vector, double factor)
{
    for (std::size_t i = 0; i < 3; ++i)
        result.n[i] = vector.n[i] * factor;
}

void VEC3minus(VEC3& result, const VEC3& minuend, const VEC3& subtrahend)
{
    for (std::size_t i = 0; i < 3; ++i)
        result.n[i] = minuend.n[i] - subtrahend.n[i];
}

void VEC3swap(VEC3& first, VEC3& second)
{
    for (std::size_t i = 0; i < 3; ++i) {
        const double t = first.n[i];
        first.n[i] = second.n[i];
        second.n[i] = t;
    }
}

void MAT3identity(MAT3& result)
{
    result.v[0].n = {1.0, 0.0, 0.0};
    result.v[1].n = {0.0, 1.0, 0.0};
    result.v[2].n = {0.0, 0.0, 1.0};
}

void MAT3eval(VEC3& result, MAT3 matrix, VEC3 vector)
{
    for (std::size_t i = 0; i < 3; ++i) {
        const VEC3& row = matrix.v[i];
        result.n[i] = (row.n[0] * vector.n[0] + row.n[1] * vector.n[1]) + row.n[2] * vector.n[2];
    }
}

double ROWCOL(MAT3 left, MAT3 right, std::int64_t i, std::int64_t j)
{
    // A negative index wraps to a huge size_t, which at() rejects as well.
    const auto row = static_cast<std::size_t>(i);
    const auto col = static_cast<std::size_t>(j);
    const VEC3& l = left.v.at(row);
    return (l.n[0] * right.v[0].n.at(col) + l.n[1] * right.v[1].n.at(col)) + l.n[2] * right.v[2].n.at(col);
}

void MAT3per(MAT3& result, MAT3 left, MAT3 right)
{
    MAT3 product;
    for (std::int64_t i = 0; i < 3; ++i) {
        for (std::int64_t j = 0; j < 3; ++j)
            product.v[static_cast<std::size_t>(i)].n[static_cast<std::size_t>(j)] = ROWCOL(left, right, i, j);
    }
    result = product;
}

// Gauss-Jordan elimination: the row steps that turn the copy of matrix into the identity turn the
// identity in result into the inverse. On false, result has already been overwritten and holds no
// inverse.
bool MAT3inverse(MAT3 matrix, MAT3& result)
{
    MAT3& a = matrix;
    MAT3& b = result;
    MAT3identity(b);
    for (std::size_t j = 0; j < 3; ++j) {
        std::size_t p = j;
        for (std::size_t i = j + 1; i < 3; ++i) {
            // Takes the largest magnitude on or below the diagonal, to limit rounding error. A
            // column of 0, 2, -4 moves p to 1, then to 2.
            if (std::fabs(a.v[i].n[j]) > std::fabs(a.v[p].n[j]))
                p = i;
        }
        if (p != j) {
            VEC3swap(a.v[p], a.v[j]);
            VEC3swap(b.v[p], b.v[j]);
        }
        const double pivot = a.v[j].n[j];
        // The largest candidate being zero means the whole rest of the column is zero, so the
        // matrix is singular.
        if (pivot == 0.0)
            return false;
        VEC3divK(b.v[j], b.v[j], pivot);
        VEC3divK(a.v[j], a.v[j], pivot);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == j)
                continue;
            const double factor = a.v[i].n[j];
            VEC3 scaled;
            VEC3perK(scaled, b.v[j], factor);
            VEC3minus(b.v[i], b.v[i], scaled);
            VEC3perK(scaled, a.v[j], factor);
            VEC3minus(a.v[i], a.v[i], scaled);
        }
    }
    return true;
}

} // namespace LCMS
