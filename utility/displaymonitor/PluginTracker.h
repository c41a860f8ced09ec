#pragma once
// The calibration plug-in's display tracker for the utility: a new CurvantTracker,
// initialized for the displays active now and filled from the display database.
// Calls go through the plug-in runtime by declaration.

#include "utility/displaymonitor/CurvantTracker.h"

#include "platform/plugin/PluginHost.h"

#include <memory>

namespace UtilityDisplays {

// Throws qplugin::CallError when the plug-in is not loaded.
std::shared_ptr<CurvantTracker> NewPluginTracker(qplugin::Runtime& runtime);

// DisplayInfo::UpdateGammaObjects with the maker's folder and the main calibration
// program's name (Globals::gMainAppName).
void UpdateGammaObjects(DisplayInfo::DisplayTracker& tracker);

// The plug-in instance behind a display object of a plug-in tracker; null for others.
qplugin::Instance* CurvantInstance(DisplayInfo::DisplayObject& display);

} // namespace UtilityDisplays
