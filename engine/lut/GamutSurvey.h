#pragma once

// The gamut survey an export makes before it fills its grid: a lattice of L*a*b* colours
// through the display's gamut checker and the target's. It tells whether the display
// holds at least as many of them as the target, in which case no grid point needs its
// chroma reduced, and how far the display's quick estimate strays from its checker.

#include <vector>

#include "engine/colour/tsk_Colorimetry.h"

class tsk_GamutChecker;

namespace trelmo {

class Crew;
class GamutEstimate;

struct GamutSurvey {
    // Whether at least as many of the colours lie inside the display's gamut as inside
    // the target's.
    bool displayHoldsAsMany = false;
    // The largest difference between the estimate and the display's checker over the
    // colours where either lies within 20 of the threshold; 0 without an estimate.
    double estimateError = 0;
};

// The survey's colours, each of them once: L outermost (33 values from 0 to 100), then a,
// then b (each from -150 to 146 in steps of 8).
const std::vector<tsk_ColorimetryIF::LabColor>& gamutSurveyColours();

// The answers are those of asking the checkers and the estimate about every colour, for
// any number of workers; the target's checker is asked only until it is known whether
// its count passes the display's.
GamutSurvey surveyGamuts(const tsk_GamutChecker& display, const tsk_GamutChecker& target,
                         const GamutEstimate* estimate, int workers);
// The same on a crew's threads.
GamutSurvey surveyGamuts(const tsk_GamutChecker& display, const tsk_GamutChecker& target,
                         const GamutEstimate* estimate, Crew& crew);

}   // namespace trelmo
