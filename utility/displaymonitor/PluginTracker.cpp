/*
 * Builds the plug-in's display tracker in a fixed order: create the object, initialize it, wrap
 * it, then fill it from the database, so that callers receive it already filled.
 */
#include "utility/displaymonitor/PluginTracker.h"

#include "shared/displays/DisplayInfo.h"
#include "shared/displays/PluginDisplayObject.h"
#include "utility/state/Globals.h"

namespace UtilityDisplays {

std::shared_ptr<CurvantTracker> NewPluginTracker(qplugin::Runtime& runtime)
{
    qplugin::ObjectRef object = runtime.create("CurvantTracker");
    std::vector<qplugin::Value> args{qplugin::Value::ofInteger(0)};
    runtime.callByName(object.get(), "Initialize", args);
    // The wrapper takes over the object reference, so Initialize has to be called through it
    // before this move.
    auto tracker = std::make_shared<CurvantTracker>(
        std::make_shared<DisplayInfo::PluginDisplayTracker>(runtime, std::move(object)));
    UpdateGammaObjects(*tracker);
    return tracker;
}

void UpdateGammaObjects(DisplayInfo::DisplayTracker& tracker)
{
    DisplayInfo::UpdateGammaObjects(tracker, QStringLiteral("Veltrano"), Globals::gMainAppName);
}

qplugin::Instance* CurvantInstance(DisplayInfo::DisplayObject& display)
{
    auto* object = dynamic_cast<DisplayInfo::PluginDisplayObject*>(&display);
    return object ? object->instance() : nullptr;
}

} // namespace UtilityDisplays
