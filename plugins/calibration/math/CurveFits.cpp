/*
 * Estimates the black hidden in three primary ramps, smooths curves and interpolates in small
 * tables. The black search moves four candidate blacks and scores each by subtracting it from the
 * ramps and measuring how far each primary's u'v' chromaticity still wanders. Smoothing takes
 * evenly spaced samples through normal equations, solved with det3 or det4, to a resampled curve
 * held in 0..1. No state is shared between calls.
 */
#include "plugins/calibration/math/CurveFits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace curvant {

void XYZ2uv(uvColor* out, const VEC3* xyz)
{
    const double X = xyz->n[0], Y = xyz->n[1], Z = xyz->n[2];
    const double d = X + 15.0 * Y + 3.0 * Z;
    out->u = 4.0 * X / d;
    out->v = 9.0 * Y / d;
}

// The right black leaves a primary's sixteen points nearly on one spot, because black light pulls
// the dark levels towards its own chromaticity. The result is the summed squared u'v' distance
// from the mean over 15, the sample variance for 16 points.
double _rss(const VEC3* grid, double* meanU, double* meanV, const VEC3& black)
{
    uvColor uv[16];
    double sumU = 0.0, sumV = 0.0;
    for (int j = 0; j < 16; ++j) {
        VEC3 p;
        _cmsVEC3minus(&p, &grid[16 * j + 15], &black);
        XYZ2uv(&uv[j], &p);
        sumU += uv[j].u;
        sumV += uv[j].v;
    }
    *meanU = sumU / 16.0;
    *meanV = sumV / 16.0;
    double sum = 0.0;
    for (int j = 0; j < 16; ++j) {
        const double du = uv[j].u - *meanU, dv = uv[j].v - *meanV;
        sum += du * du + dv * dv;
    }
    return sum / 15.0;
}

double rss(const SimplexVertex& vertex, const VEC3* red, const VEC3* green, const VEC3* blue)
{
    VEC3 k;
    _cmsVEC3init(&k, vertex.X, vertex.Y, vertex.Z);
    double uR, vR, uG, vG, uB, vB;
    const double sR = _rss(red, &uR, &vR, k);
    const double sG = _rss(green, &uG, &vG, k);
    const double sB = _rss(blue, &uB, &vB, k);
    // Twice the area of the triangle of mean chromaticities. Scatter and area both scale with the
    // square of a length, so dividing stops a black from scoring well just by squeezing all
    // chromaticities together.
    const double area = std::fabs((uR - uG) * (vB - vG) - (vR - vG) * (uB - uG));
    return (sR + sG + sB) / area;
}

int order(const SimplexVertex* vertices, int* best, int* worst)
{
    int b = *best, w = *worst;
    for (int i = 0; i < 4; ++i) {
        if (vertices[i].value < vertices[b].value)
            b = i;
        if (vertices[i].value > vertices[w].value)
            w = i;
    }
    *best = b;
    *worst = w;
    return b;
}

void simplex(const VEC3* red, const VEC3* green, const VEC3* blue, VEC3* out)
{
    SimplexVertex v[4] = {{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 0.5, 0}};
    for (auto& vertex : v)
        vertex.value = rss(vertex, red, green, blue);
    auto evaluate = [&](SimplexVertex p) {
        p.value = rss(p, red, green, blue);
        return p;
    };

    int best = 0, worst = 0;
    order(v, &best, &worst);
    int counter = 1;
    while (++counter <= 100) {
        SimplexVertex c;
        for (int i = 0; i < 4; ++i) {
            if (i == worst)
                continue;
            c.X += v[i].X;
            c.Y += v[i].Y;
            c.Z += v[i].Z;
        }
        c.X /= 3.0;
        c.Y /= 3.0;
        c.Z /= 3.0;

        // Reflects the worst vertex through the centroid c of the other three: with c.X = 0.2 and
        // a worst X of 0.5, the new X is -0.1.
        const SimplexVertex r = evaluate({2 * c.X - v[worst].X, 2 * c.Y - v[worst].Y, 2 * c.Z - v[worst].Z, 0});
        if (v[best].value >= r.value) {
            v[worst] = r;
            // Tries twice the distance from the centroid and keeps it only if it matches or beats
            // v[best], which is re-ranked only at the end of the pass.
            const SimplexVertex e = evaluate({2 * r.X - c.X, 2 * r.Y - c.Y, 2 * r.Z - c.Z, 0});
            if (v[best].value >= e.value)
                v[worst] = e;
        } else if (v[worst].value >= r.value) {
            v[worst] = r;
        } else {
            const SimplexVertex t = evaluate({(v[worst].X + c.X) / 2, (v[worst].Y + c.Y) / 2,
                                              (v[worst].Z + c.Z) / 2, 0});
            if (v[worst].value >= t.value) {
                v[worst] = t;
            } else {
                // Halves the distance to the best vertex. Updating in place works because the best
                // vertex is its own midpoint and does not move.
                for (int i = 0; i < 4; ++i) {
                    v[i] = evaluate({(v[i].X + v[best].X) / 2, (v[i].Y + v[best].Y) / 2,
                                     (v[i].Z + v[best].Z) / 2, 0});
                }
            }
        }
        order(v, &best, &worst);
    }
    // The search itself may wander below zero, but a tristimulus value of black cannot, so
    // negatives become 0.
    _cmsVEC3init(out, std::max(v[best].X, 0.0), std::max(v[best].Y, 0.0), std::max(v[best].Z, 0.0));
}

double det3(const double* a, const double* b, const double* c)
{
    // Columns a, b, c; expansion along the first row.
    return a[1] * (b[2] * c[3] - c[2] * b[3]) - b[1] * (a[2] * c[3] - c[2] * a[3]) +
           c[1] * (a[2] * b[3] - b[2] * a[3]);
}

double det4(const double* a, const double* b, const double* c, const double* d)
{
    // Expansion along the first row; each minor drops that row.
    auto minor = [](const double* p, const double* q, const double* r) {
        const double pp[4] = {0, p[2], p[3], p[4]};
        const double qq[4] = {0, q[2], q[3], q[4]};
        const double rr[4] = {0, r[2], r[3], r[4]};
        return det3(pp, qq, rr);
    };
    return a[1] * minor(b, c, d) - b[1] * minor(a, c, d) + c[1] * minor(a, b, d) - d[1] * minor(a, b, c);
}

namespace {

// Least squares of y = x + sum_k c_k * phi_k(x) with phi_k(x) = x^p_k - x,
// solved by Cramer's rule. powers lists p_1 .. p_K (K = 3 or 4).
void constrainedFit(int n, const double* x, const double* y, const int* powers, int K, double* coefByPower)
{
    double A[5][5] = {};   // A[l][k], 1-based: column l
    double b[5] = {};
    for (int i = 1; i <= n; ++i) {
        double phi[5] = {};
        // Each phi is 0 at x = 0 and x = 1, which pins the curve to (0, 0) and (1, 1) whatever the
        // coefficients, so samples at the ends add nothing. At x = 0.5 the square term is 0.25 -
        // 0.5 = -0.25.
        for (int k = 1; k <= K; ++k)
            phi[k] = std::pow(x[i], powers[k - 1]) - x[i];
        for (int k = 1; k <= K; ++k) {
            b[k] += (y[i] - x[i]) * phi[k];
            for (int l = 1; l <= K; ++l)
                A[l][k] += phi[k] * phi[l];
        }
    }
    if (K == 3) {
        const double D = det3(A[1], A[2], A[3]);
        coefByPower[0] = det3(b, A[2], A[3]) / D;
        coefByPower[1] = det3(A[1], b, A[3]) / D;
        coefByPower[2] = det3(A[1], A[2], b) / D;
    } else {
        const double D = det4(A[1], A[2], A[3], A[4]);
        coefByPower[0] = det4(b, A[2], A[3], A[4]) / D;
        coefByPower[1] = det4(A[1], b, A[3], A[4]) / D;
        coefByPower[2] = det4(A[1], A[2], b, A[4]) / D;
        coefByPower[3] = det4(A[1], A[2], A[3], b) / D;
    }
}

// Places n samples evenly over 0..1 and evaluates the fit at m even steps; n and m may differ, but
// m must be at least 2. Degree 4 needs at least five samples and degree 5 six, or there are too
// few interior points to determine the coefficients.
void smooth(const double* in, int n, double* out, int m, int degree)
{
    std::vector<double> x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        x[i + 1] = static_cast<double>(i) / (n - 1);
        y[i + 1] = in[i];
    }
    double coef[6] = {};
    if (degree == 4)
        lsqrpoly4(n, x.data(), y.data(), 4, coef);
    else
        lsqrpoly5(n, x.data(), y.data(), 5, 0.0f, coef);
    for (int j = 0; j < m; ++j) {
        const double t = static_cast<double>(j) / (m - 1);
        // Starts from the identity line and adds the basis terms the fit used; coef[k] belongs to
        // t^k - t, not to t^k alone.
        double p = t;
        for (int k = degree; k >= 2; --k)
            p += coef[k] * (std::pow(t, k) - t);
        out[j] = std::clamp(p, 0.0, 1.0);
    }
}

} // namespace

int lsqrpoly4(int n, const double* x, const double* y, int /*degree*/, double* coef)
{
    const int powers[3] = {4, 3, 2};
    double c[3];
    constrainedFit(n, x, y, powers, 3, c);
    coef[4] = c[0];
    coef[3] = c[1];
    coef[2] = c[2];
    coef[1] = 0.0;
    coef[0] = 0.0;
    return 0;
}

int lsqrpoly5(int n, const double* x, const double* y, int /*degree*/, float /*tolerance*/, double* coef)
{
    const int powers[4] = {5, 4, 3, 2};
    double c[4];
    constrainedFit(n, x, y, powers, 4, c);
    coef[5] = c[0];
    coef[4] = c[1];
    coef[3] = c[2];
    coef[2] = c[3];
    coef[1] = 0.0;
    coef[0] = 0.0;
    return 0;
}

void SmoothDataB(const double* in, int n, double* out, int m)
{
    smooth(in, n, out, m, 4);
}

void SmoothDataC(const double* in, int n, double* out, int m)
{
    smooth(in, n, out, m, 5);
}

// Neville's scheme: start at the table point nearest x and add one correction per order. For
// points (0, 0) and (1, 1) at x = 0.25 it starts at y = 0, gets c[1] = 0.25 and ends at 0.25.
double polint(const double* xa, const double* ya, int n, double x, double* dy)
{
    int ns = 1;
    double dif = std::fabs(x - xa[1]);
    for (int i = 2; i <= n; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
    }
    std::vector<double> c(static_cast<size_t>(n) + 1, 0.0), d(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        c[i] = d[i] = ya[i];
    double y = ya[ns];
    ns = ns - 1;
    double lastDy = 0.0;
    for (int m = 1; m <= n - 1; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            const double ho = xa[i] - x;
            const double hp = xa[i + m] - x;
            const double w = c[i + 1] - d[i];
            double den = ho - hp;
            // Equal abscissas leave den at 0, so both corrections become 0 instead of dividing by
            // zero.
            if (den != 0.0)
                den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        if (2 * ns < n - m) {
            lastDy = c[ns + 1];
        } else {
            lastDy = d[ns];
            ns = ns - 1;
        }
        y = y + lastDy;
    }
    if (dy && n > 1)
        *dy = lastDy;
    return y;
}

} // namespace curvant
