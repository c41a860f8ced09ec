/*
 * Wraps the plug-in's tracker object so that the program can call it as a C++ class, and registers
 * that wrapper with the global objects. Calls go through the runtime, which looks a method up by
 * its class name and its full signature text. InstallPluginServices has to run before the global
 * objects ask for a tracker.
 */
#include "analysis/shell/CurvantTracker.h"

#include "analysis/displays/DisplayInfoWriter.h"
#include "analysis/measure/Curvant.h"
#include "analysis/state/globals.h"
#include "shared/displays/PluginDisplayObject.h"

CurvantTracker::CurvantTracker(qplugin::Runtime& runtime, qplugin::ObjectRef tracker)
    : mRuntime(runtime), mTracker(std::move(tracker))
{
    // Built from the member, since the parameter has already been moved from.
    mDisplays = std::make_unique<DisplayInfo::PluginDisplayTracker>(mRuntime, mTracker);
}

// Defined here because the header only declares PluginDisplayTracker, and unique_ptr needs the
// complete type to delete it.
CurvantTracker::~CurvantTracker() = default;

void CurvantTracker::Initialize(std::int64_t unused)
{
    std::vector<qplugin::Value> args = {qplugin::Value::ofInteger(unused)};
    mRuntime.call(mTracker.get(), mRuntime.bindMethod("CurvantTracker", "Initialize( unused As Integer )"), args);
}

std::shared_ptr<Curvant> CurvantTracker::GetCurrentGammaObject()
{
    std::vector<qplugin::Value> none;
    const qplugin::Value current = mRuntime.call(
        mTracker.get(), mRuntime.bindMethod("CurvantTracker", "GetCurrentGammaObject() As Curvant"), none);
    // No current display gives a null pointer, which callers must check.
    if (!current.object)
        return nullptr;
    return std::make_shared<Curvant>(mRuntime, current.object);
}

DisplayInfo::PluginDisplayTracker& CurvantTracker::Displays()
{
    return *mDisplays;
}

namespace shell {

void InstallPluginServices(qplugin::Runtime& runtime)
{
    globals::DisplayServices services;
    // The runtime is captured by reference, so it must outlive the installed services.
    services.createTracker = [&runtime] {
        return std::make_shared<CurvantTracker>(runtime, runtime.create("CurvantTracker"));
    };
    services.initialize = [](CurvantTracker& tracker, std::int64_t value) { tracker.Initialize(value); };
    services.currentGammaObject = [](CurvantTracker& tracker) { return tracker.GetCurrentGammaObject(); };
    services.writeDatabase = [](const QString& company, const QString& program) {
        // Without a tracker nothing is written.
        if (globals::gGammaTracker)
            DisplayInfo::WriteDatabase(company, program, globals::gGammaTracker->Displays());
    };
    globals::SetDisplayServices(std::move(services));
}

} // namespace shell
