#pragma once

// The display's calibration curves from the raw bytes of its 'vcgt' tag, as three spline
// point lists, with each channel's spline table prepared once.

#include <vector>

#include <QByteArray>

#include "engine/curves/Spline.h"

class CalibrationCurves {
public:
    // Only a table of three channels with at least two entries each that lies wholly
    // within the tag gives curves; anything else (the formula kind, one channel, a short
    // or truncated tag) gives none.
    static CalibrationCurves fromVcgt(const QByteArray& tag);

    bool isEmpty() const { return mPoints[0].empty(); }
    const std::vector<xyPair>& points(int channel) const { return mPoints[channel]; }
    // The channel's natural spline through its points at v, as spline1 (points, 1.0, v)
    // gives it.
    float apply(int channel, float v) const;

private:
    std::vector<xyPair> mPoints[3];
    std::vector<float> mX[3], mY[3], mY2[3];
};
