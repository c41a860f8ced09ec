/*
 * Loads the plug-ins into the process-wide runtime, prints each loaded path and each error, then
 * lists the active displays. Results go to standard output and failures to standard error. Only
 * plug-in errors reach the exit status; an empty display list or a failed display query is printed
 * and nothing more.
 */
#include "shared/plugins/StartupReport.h"

#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/world/World.h"
#include "shared/plugins/PluginLoader.h"

#include <cstdio>
#include <exception>

namespace quello {

int runStartupReport()
{
    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    const PluginLoadReport plugins = loadSuitePlugins(runtime);
    for (const auto& path : plugins.loaded)
        std::printf("plug-in loaded: %s\n", path.c_str());
    for (const auto& error : plugins.errors)
        std::fprintf(stderr, "plug-in not loaded: %s\n", error.c_str());

    std::printf("world: %s\n", qworld::isVirtual() ? "virtual" : "real");
    // A display query that throws ends the listing, not the start-up: the status below is still
    // returned.
    try {
        const auto displays = qdisplay::DisplayServices::instance().activeDisplays();
        if (displays.empty())
            std::fprintf(stderr, "no displays found (is an X server with RandR running?)\n");
        for (const auto& display : displays)
            std::printf("display %u %s \"%s\" %dx%d at %d,%d%s\n", display.id, display.uuid.c_str(),
                        display.productName.c_str(), display.bounds.width, display.bounds.height,
                        display.bounds.x, display.bounds.y, display.isMain ? " (main)" : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "displays unavailable: %s\n", e.what());
    }
    return plugins.ok() ? 0 : 1;
}

} // namespace quello
