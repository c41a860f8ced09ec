#pragma once
// The calibration plug-in's display tracker as the display-analysis program holds
// it (globals.gGammaTracker): one calibration object per active display, the
// current one being the display under test.

#include "platform/plugin/PluginHost.h"

#include <cstdint>
#include <memory>

class Curvant;

namespace DisplayInfo {
class PluginDisplayTracker;
}

class CurvantTracker {
public:
    CurvantTracker(qplugin::Runtime& runtime, qplugin::ObjectRef tracker);
    ~CurvantTracker();

    void Initialize(std::int64_t unused);
    std::shared_ptr<Curvant> GetCurrentGammaObject();
    // The same tracker as the display database walks it.
    DisplayInfo::PluginDisplayTracker& Displays();

private:
    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mTracker;
    std::unique_ptr<DisplayInfo::PluginDisplayTracker> mDisplays;
};

namespace shell {

// Fills globals::SetDisplayServices with the plug-in's tracker and the display
// database writer, on the given runtime (the plug-ins loaded).
void InstallPluginServices(qplugin::Runtime& runtime);

} // namespace shell
