// QuelloUtility: start-up loads the suite's plug-ins and names the displays it
// will work with. The program's windows are built on top of this start-up.
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "platform/world/World.h"
#include "shared/plugins/PluginLoader.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("QuelloUtility");

    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    const quello::PluginLoadReport plugins = quello::loadSuitePlugins(runtime);
    for (const auto& path : plugins.loaded)
        std::printf("plug-in loaded: %s\n", path.c_str());
    for (const auto& error : plugins.errors)
        std::fprintf(stderr, "plug-in not loaded: %s\n", error.c_str());

    std::printf("world: %s\n", qworld::isVirtual() ? "virtual" : "real");
    try {
        for (const auto& display : qdisplay::DisplayServices::instance().activeDisplays())
            std::printf("display %u %s \"%s\" %dx%d at %d,%d%s\n", display.id, display.uuid.c_str(),
                        display.productName.c_str(), display.bounds.width, display.bounds.height,
                        display.bounds.x, display.bounds.y, display.isMain ? " (main)" : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "displays unavailable: %s\n", e.what());
    }
    return plugins.ok() ? 0 : 1;
}
