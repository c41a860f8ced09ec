#pragma once
// The display-preset test: black and white at each of the display's on-screen
// presets that the main window lists, with the display's curves replaced by a
// linear ramp. Writes the osd element.

#include "analysis/measure/AnalysisTask.h"

#include <vector>

class OSDThread : public measure::AnalysisTask {
public:
    // The preset prompt's text for a preset name.
    static QString PresetPrompt(const QString& name);

    void Report(const std::vector<QString>& names, const std::vector<XYZColor>& blackReadings,
                const std::vector<XYZColor>& whiteReadings);

    // Sized on the main thread while the worker waits; index i is row i of the
    // main window's preset list.
    std::vector<QString> titles;
    std::vector<XYZColor> blacks;
    std::vector<XYZColor> whites;
    measure::NSColor patchNSColor;

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;
};
