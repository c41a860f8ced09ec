#pragma once
// Puts the test process in a virtual world of its own: a fresh root folder with the
// runtime, configuration, data (with its icc folder) and cache folders, and the
// environment pointing at them. Call it before anything asks the world. The root is
// removed when the test process ends.

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace testsupport {

// Removes the registered folders (and everything in them) when the process ends
// normally; symbolic links inside are removed, never followed.
inline void removeAtExit(const std::string& folder)
{
    struct Registry {
        std::mutex mutex;
        std::vector<std::string> folders;
        ~Registry()
        {
            for (const std::string& f : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(f, ignored);
            }
        }
    };
    static Registry registry;
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.folders.push_back(folder);
}

// A fresh folder /tmp/<prefix>-XXXXXX, removed when the process ends.
inline std::string makeTempFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    removeAtExit(pattern);
    return pattern;
}

// world: "default" for the built-in world, or the path of a world file. Answers the root.
inline std::string enterPrivateWorld(const std::string& prefix, const std::string& world = "default")
{
    const std::string root = makeTempFolder(prefix);
    for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
        std::filesystem::create_directories(root + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    setenv("QUELLO_VIRTUAL_WORLD", world.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("QUELLO_PROFILE_FOLDERS", (root + "/data/icc").c_str(), 1);
    return root;
}

} // namespace testsupport
