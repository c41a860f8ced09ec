#pragma once
// The program's own colour values. Plain doubles, no range checks: negative values,
// infinities and NaN are kept as they are. The field order is relied on by the
// value codecs of the results document.

namespace Types {

struct LabColor {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

struct xyColor {
    double x = 0.0;
    double y = 0.0;
};

// Y is on the scale of the XYZ value the chromaticity came from.
struct xyYColor {
    double x = 0.0;
    double y = 0.0;
    double Y = 0.0;
};

} // namespace Types
