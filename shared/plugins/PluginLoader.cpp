#include "shared/plugins/PluginLoader.h"

#include "platform/plugin/PluginHost.h"
#include "platform/plugin/TrustedPath.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace quello {

namespace {

std::filesystem::path programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

const char* const kPlugins[] = {"Curvant.so", "Probex.so"};

} // namespace

std::string pluginFolder()
{
    const std::string installed = (programFolder() / ".." / "lib" / "quello" / "plugins").lexically_normal().string();
    const char* dir = std::getenv("QUELLO_PLUGIN_DIR");
    if (!dir || !*dir)
        return installed;
    const std::filesystem::path chosen = std::filesystem::absolute(dir).lexically_normal();
    if (!qplugin::isPrivilegedRun() || chosen.string() == installed)
        return chosen.string();
    // Run as root (as `sudo -E` keeps a user's environment), the folder another
    // account could fill would run its code with root's rights.
    std::string why;
    bool trusted = qplugin::isTrustedPath(chosen.string(), &why);
    for (const char* name : kPlugins) {
        std::error_code ec;
        if (trusted && std::filesystem::exists(chosen / name, ec))
            trusted = qplugin::isTrustedPath((chosen / name).string(), &why);
    }
    if (trusted)
        return chosen.string();
    static std::once_flag said;
    std::call_once(said, [&] {
        std::fprintf(stderr,
                     "QUELLO_PLUGIN_DIR=%s is not used in a privileged run: %s. The plug-ins are loaded from %s.\n",
                     chosen.c_str(), why.c_str(), installed.c_str());
    });
    return installed;
}

PluginLoadReport loadSuitePlugins(qplugin::Runtime& runtime)
{
    PluginLoadReport report;
    const std::filesystem::path folder = pluginFolder();
    for (const char* name : kPlugins) {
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
