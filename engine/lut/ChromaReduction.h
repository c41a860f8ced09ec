#pragma once

// The 3D-LUT export's chroma reduction: a colour the display does not hold loses 2 % of
// its chroma a step at a time, its hue kept and its lightness moved on by a fixed amount,
// until the display holds it, its chroma has all but vanished or the step limit is
// reached. The colour first reached that way is the point's.
//
// Many points are reduced side by side, eight in the lanes of vector registers and up to
// four such sets of lanes at once: a lane whose point is done takes the next point
// waiting, so the lanes stay busy although the points take different numbers of steps.
// The colours that every set's step leaves for the display's checker go to it together,
// so that its round trips go in lanes too. Each point's steps are the same float
// operations in the same order as when it is reduced on its own, and each point comes to
// the same colour.

#include <functional>

#include "engine/colour/ColourTypes.h"
#include "engine/lut/GamutEstimate.h"

namespace trelmo {

class ChromaReduction {
public:
    static constexpr int kMaxSteps = 1000;
    static constexpr float kMinChroma = 0.01f;

    // Whether the display holds each of count colours, as its gamut checker answers
    // (held[j] for colours[j]).
    using Holds = std::function<void(const LABCol* colours, int count, bool* held)>;
    // Where an estimate is given, its squared difference decides a colour's side from
    // outsideFrom on (outside) and below insideBelow (held); holds answers for the rest.
    // Without one, holds answers for every colour.
    ChromaReduction(bool moveLightness, const GamutEstimate* estimate, double outsideFrom,
                    double insideBelow, Holds holds);

    // A point whose colour w (of chroma C and hue h) was just found outside the display,
    // and the lightness it moves by at each step.
    struct Point {
        LABCol w;
        float C, h;
        float lStep;
    };
    // The colour a point came to, and its chroma and hue.
    struct Reached {
        LABCol w;
        float C, h;
    };

    // Reduces each point. The first step is taken without asking, the colour as it stands
    // having been found outside; a point whose chroma is below kMinChroma (or NaN) takes
    // none and stays as it is.
    void run(const Point* points, int count, Reached* out) const;

private:

    bool mMoveLightness;
    const GamutEstimate* mEstimate;
    double mOutsideFrom, mInsideBelow;
    // The estimate is only asked on which side of the two bounds a colour lies.
    GamutEstimate::Sides mSides;
    Holds mHolds;
};

}   // namespace trelmo
