#pragma once
// A one-dimensional curve of points on which the report fits a display's gamma.
// Only linear interpolation (type 7) is defined; the other types evaluate to 0
// between the end points. Index errors throw std::out_of_range and change nothing.

#include <cstdint>
#include <memory>
#include <vector>

class CSpline {
public:
    struct SplinePoint {
        double x = 0.0;
        double y = 0.0;
    };

    enum SplineType : std::int64_t {
        Default = 4, // what a new curve holds; no interpolation is defined for it
        Linear = 7,
    };

    CSpline() = default;

    std::unique_ptr<CSpline> Duplicate() const;
    std::int64_t GetNumberOfPoints() const;
    SplinePoint GetPoint(std::int64_t index) const;
    // The gamma whose power curve fits the inside points (0 < x < 1) best, chosen
    // among the exponents through each inside point, and 100 x its squared error.
    void GetSplineGamma(double& gamma, double& errorFigure) const;
    // The point's y rounded to a whole number, halves away from zero.
    std::int64_t GetY(std::int64_t index) const;
    double GetYValX(double x) const;
    // n points, x = y = i * (end - start) / (n - 1): the identity curve from 0.
    void InitSpline(SplineType type, std::int64_t n, double start, double end);
    void SetPoint(std::int64_t index, SplinePoint point);
    void SetXY(std::int64_t index, double x, double y);
    void SetY(std::int64_t index, double y);

    // Stored and copied; no operation reads them.
    double mBias = 0.0;
    double mTension = 1.0;

private:
    std::size_t CheckedIndex(std::int64_t index) const;

    double mEnd = 1.0;
    std::int64_t mNumPoints = 0;
    std::vector<SplinePoint> mPoint;
    SplineType mSplineType = Default;
    double mStart = 0.0;
};
