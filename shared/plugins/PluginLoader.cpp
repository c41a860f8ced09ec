#include "shared/plugins/PluginLoader.h"

#include "platform/account/RunAccount.h"
#include "platform/plugin/InstalledCode.h"
#include "platform/plugin/PluginHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace quello {

namespace {

// The running program's folder, as the kernel keeps it: no variable names it.
std::filesystem::path programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

const char* const kPlugins[] = {"Curvant.so", "Probex.so"};

std::string installedFolder()
{
    return (programFolder() / ".." / "lib" / "quello" / "plugins").lexically_normal().string();
}

} // namespace

std::string pluginFolder()
{
    const std::string installed = installedFolder();
    const char* dir = std::getenv("QUELLO_PLUGIN_DIR");
    if (!dir || !*dir)
        return installed;
    const std::string chosen = std::filesystem::absolute(dir).lexically_normal().string();
    if (!qaccount::isPrivilegedRun() || chosen == installed)
        return chosen;
    // Run as root (as `sudo -E` keeps a user's environment), code from a folder the
    // environment names would run with root's rights: as the dynamic loader ignores
    // LD_LIBRARY_PATH for a set-user program, only the installed folder is used.
    static std::once_flag said;
    std::call_once(said, [&] {
        std::fprintf(stderr, "QUELLO_PLUGIN_DIR=%s is not used in a privileged run: the plug-ins are loaded from %s only.\n",
                     chosen.c_str(), installed.c_str());
    });
    return installed;
}

PluginLoadReport loadSuitePlugins(qplugin::Runtime& runtime)
{
    PluginLoadReport report;
    const std::filesystem::path folder = pluginFolder();
    if (!qaccount::isPrivilegedRun()) {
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
    // The folder and each library are opened once and judged by their descriptors;
    // the loader then opens the descriptor, never the name again.
    std::string why;
    const qplugin::Descriptor opened = qplugin::openCodeFolder(folder.string(), &why);
    for (const char* name : kPlugins) {
        const std::string path = (folder / name).string();
        if (!opened.valid()) {
            report.errors.push_back(path + ": not loaded in a privileged run: " + why);
            continue;
        }
        std::string fileWhy;
        qplugin::Descriptor file = qplugin::openCodeFile(opened, name, &fileWhy);
        if (!file.valid()) {
            report.errors.push_back(path + ": not loaded in a privileged run: " + fileWhy);
            continue;
        }
        const qplugin::LoadResult result = runtime.load(path, file.get());
        // The loader knows the library by the descriptor's name, and takes a later
        // open of that name for it: the descriptor stays open, so that the name never
        // stands for another file (the next plug-in's).
        (void)file.release();
        if (result.ok)
            report.loaded.push_back(path);
        else
            report.errors.push_back(path + ": " + result.error);
    }
    return report;
}

} // namespace quello
