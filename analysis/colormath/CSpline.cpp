/*
 * Holds a curve as a list of points that callers fill by index, then reads it back by
 * interpolation or as a best-fitting gamma. InitSpline sizes the list and must come first, since a
 * new curve has no points and the indexed methods throw until then. The indexed methods share
 * CheckedIndex, which tests against mNumPoints, so that count has to equal the length of mPoint.
 */
#include "analysis/colormath/CSpline.h"

#include "shared/settings/NumericConversion.h"

#include <cmath>
#include <stdexcept>

std::size_t CSpline::CheckedIndex(std::int64_t index) const
{
    // The count is signed, so an empty curve compares with -1 and rejects index 0 too.
    if (index < 0 || index > mNumPoints - 1)
        throw std::out_of_range("");
    return static_cast<std::size_t>(index);
}

std::unique_ptr<CSpline> CSpline::Duplicate() const
{
    auto copy = std::make_unique<CSpline>();
    copy->mBias = mBias;
    copy->mEnd = mEnd;
    copy->mNumPoints = mNumPoints;
    copy->mSplineType = mSplineType;
    copy->mStart = mStart;
    copy->mTension = mTension;
    copy->mPoint.assign(mPoint.begin(), mPoint.begin() + static_cast<std::ptrdiff_t>(mNumPoints));
    return copy;
}

std::int64_t CSpline::GetNumberOfPoints() const
{
    return mNumPoints;
}

CSpline::SplinePoint CSpline::GetPoint(std::int64_t index) const
{
    return mPoint[CheckedIndex(index)];
}

std::int64_t CSpline::GetY(std::int64_t index) const
{
    return quello::RoundToInt<std::int64_t>(mPoint[CheckedIndex(index)].y);
}

void CSpline::SetPoint(std::int64_t index, SplinePoint point)
{
    mPoint[CheckedIndex(index)] = point;
}

void CSpline::SetXY(std::int64_t index, double x, double y)
{
    SplinePoint& p = mPoint[CheckedIndex(index)];
    p.x = x;
    p.y = y;
}

void CSpline::SetY(std::int64_t index, double y)
{
    mPoint[CheckedIndex(index)].y = y;
}

void CSpline::InitSpline(SplineType type, std::int64_t n, double start, double end)
{
    // Checked before any member is written, so a refused call leaves the old curve whole. n = 0 is
    // accepted and empties the curve.
    if (n < 0)
        throw std::out_of_range("");
    mEnd = end;
    mStart = start;
    mSplineType = type;
    mNumPoints = n;
    mPoint.assign(static_cast<std::size_t>(n), SplinePoint{});
    // With n = 1 this divides by zero and the single point is NaN, as for any
    // caller that asks for an even spacing of one point.
    const double step = (end - start) / static_cast<double>(n - 1);
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = static_cast<double>(i) * step;
        mPoint[static_cast<std::size_t>(i)] = {v, v};
    }
}

double CSpline::GetYValX(double x) const
{
    const std::int64_t n = mNumPoints;
    if (n < 1)
        throw std::out_of_range("");
    const std::vector<SplinePoint>& p = mPoint;
    const std::size_t last = static_cast<std::size_t>(n - 1);
    // Outside the end points the curve is held flat, for every spline type. Points are expected in
    // ascending x, which nothing here enforces.
    if (x <= p[0].x)
        return p[0].y;
    if (x >= p[last].x)
        return p[last].y;
    // Stops at the first point beyond x, so p[k].x <= x < p[k + 1].x and the division below has a
    // positive divisor even where points share an x. With points at 0, 0.25 and 0.5, x = 0.3 gives
    // k = 1 and mu = 0.2.
    std::size_t i = 1;
    while (i < last && !(p[i].x > x))
        ++i;
    const std::size_t k = i - 1;
    const double mu = (x - p[k].x) / (p[k + 1].x - p[k].x);
    if (mSplineType == Linear)
        return p[k].y + (p[k + 1].y - p[k].y) * mu;
    return 0.0;
}

void CSpline::GetSplineGamma(double& gamma, double& errorFigure) const
{
    const std::size_t n = static_cast<std::size_t>(mNumPoints);
    // The spare element keeps index 0 valid for an empty curve, which then reports gamma 0 and
    // error 0.
    std::vector<double> candidates(n + 1, 0.0);
    std::vector<double> sums(n + 1, 0.0);
    const auto inside = [](const SplinePoint& p) { return p.x > 0.0 && p.x < 1.0; };

    for (std::size_t i = 0; i < n; ++i) {
        // Solves y = x^g for this point: (0.5, 0.25) gives g = 2. The ends are left out because
        // log(0) is infinite and log(1) would divide by zero. An entry left at 0 means no
        // candidate.
        if (inside(mPoint[i]))
            candidates[i] = std::log(mPoint[i].y) / std::log(mPoint[i].x);
    }
    for (std::size_t o = 0; o < n; ++o) {
        if (candidates[o] == 0.0)
            continue;
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            if (!inside(mPoint[j]))
                continue;
            const double residual = mPoint[j].y - std::pow(mPoint[j].x, candidates[o]);
            sum += residual * residual;
        }
        sums[o] = sum;
    }
    std::size_t best = 0;
    double least = 9999.0;
    for (std::size_t u = 0; u < n; ++u) {
        if (sums[u] != 0.0 && sums[u] < least) {
            best = u;
            least = sums[u];
        }
    }
    gamma = candidates[best];
    errorFigure = 100.0 * sums[best];
}
