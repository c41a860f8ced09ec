#pragma once
// The tone-response test: nine grey steps from black to white with the
// display's curves switched off, one set per start of the worker; a single set,
// or one per gamma preset the user names. Writes the tone element.

#include "analysis/measure/AnalysisTask.h"

#include <array>
#include <vector>

class LuminanceThread : public measure::AnalysisTask {
public:
    static constexpr int kSteps = 9;

    void Report();

    // Readings by set, then grey step; grown by the worker only while the UI
    // side does not read them.
    std::vector<std::array<XYZColor, kSteps>> mLum;
    std::int64_t mSetIndex = -1;
    // One title per completed set; main thread only.
    std::vector<QString> mTitle;
    measure::NSColor patchNSColor;

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;
};

namespace measure {
// The main window's tone-response test object (wndMain.mLuminanceThread).
inline std::shared_ptr<LuminanceThread> gLuminanceThread;
} // namespace measure
