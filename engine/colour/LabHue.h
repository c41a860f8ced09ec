#pragma once

// Chroma and hue angle from a and b, and a and b from chroma and hue, in single precision.
// Inline for the loops that take them for each step of each colour (the 3D-LUT's chroma
// reduction); ab2ch_360 and ch2ab are these same functions. The arctangent, sine and
// cosine are the C library's floats, worked out inline where a check at start-up finds
// the running library giving them (FloatTrig.h).

#include <cmath>

#include "engine/colour/FloatTrig.h"

namespace trelmo {

// Hue angle in degrees from the quadrant rules shared by Lab and the opponent models.
inline float hueDegrees(float a, float b, float degreesPerRadian) {
    float theta;
    if (a != 0.0f) {
        theta = floattrig::atanOfRatio(std::fabs(b / a)) * degreesPerRadian;
        if (a < 0.0f)
            theta = 180.0f - theta;
        if (b < 0.0f)
            theta = -theta;
        if (theta < 0.0f)
            theta += 360.0f;
        if (theta >= 360.0f)
            theta -= 360.0f;
    } else if (b > 0.0f) {
        theta = 90.0f;
    } else if (b < 0.0f) {
        theta = 270.0f;
    } else {
        theta = 0.0f;
    }
    return theta;
}

// Chroma and hue in degrees, 0 <= h < 360.
inline void chromaHue(float a, float b, float& C, float& h) {
    C = std::sqrt(a * a + b * b);
    h = hueDegrees(a, b, 57.295826f);
}

inline void abFromChromaHue(float C, float h, float& a, float& b) {
    float s, c;
    floattrig::sinCos(h * 0.01745328f, s, c);
    a = C * c;
    b = C * s;
}

}   // namespace trelmo
