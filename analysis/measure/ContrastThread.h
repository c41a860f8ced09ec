#pragma once
// The brightness-and-contrast test: black and white at the centre of a 3 x 3
// checkerboard at five brightness settings the user sets on the display. The
// worker only posts one step; the whole test runs in that step's handler on the
// main thread. Writes the contrast element.

#include "analysis/measure/AnalysisTask.h"

#include <vector>

class ContrastThread : public measure::AnalysisTask {
public:
    static constexpr int kSettings = 5;

    // The brightness prompt's text for setting i (0 to 4).
    static QString BrightnessPrompt(int setting);

    void Report(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites);

    measure::NSColor patchNSColor;

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;

private:
    // Answers whether all five settings were measured.
    bool MeasureSettings(std::vector<XYZColor>& blacks, std::vector<XYZColor>& whites);
};
