#pragma once
// The gamut test: black, the three primaries and white, each as one patch in the
// display's own colour space with the display's curves replaced by a linear
// ramp; the readings become the gamut element of the results document.

#include "analysis/measure/AnalysisTask.h"

#include <array>

class GammutThread : public measure::AnalysisTask {
public:
    // The patches in measuring order: black, red, green, blue, white.
    static const std::array<std::array<double, 4>, 5>& Patches();

    void Report(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white);

    // The colour of the patch being measured (written by the worker before it posts
    // stage 1, read by the UI side while the worker waits).
    measure::NSColor patchNSColor;

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;
};
