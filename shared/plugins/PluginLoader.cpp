#include "shared/plugins/PluginLoader.h"

#include "platform/plugin/PluginHost.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quello {

namespace {

std::filesystem::path programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

} // namespace

std::string pluginFolder()
{
    if (const char* dir = std::getenv("QUELLO_PLUGIN_DIR"); dir && *dir)
        return std::filesystem::absolute(dir).lexically_normal().string();
    return (programFolder() / ".." / "lib" / "quello" / "plugins").lexically_normal().string();
}

PluginLoadReport loadSuitePlugins(qplugin::Runtime& runtime)
{
    PluginLoadReport report;
    const std::filesystem::path folder = pluginFolder();
    for (const char* name : {"Curvant.so", "Probex.so"}) {
        const std::string path = (folder / name).string();
        const qplugin::LoadResult result = runtime.load(path);
        if (result.ok)
            report.loaded.push_back(path);
        else
            report.errors.push_back(path + ": " + result.error);
    }
    return report;
}

} // namespace quello
