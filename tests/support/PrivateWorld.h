#pragma once
// Puts the test process in a virtual world of its own: a fresh root folder with the
// runtime, configuration, data (with its icc folder) and cache folders, and the
// environment pointing at them. Call it before anything asks the world.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace testsupport {

// world: "default" for the built-in world, or the path of a world file. Answers the root.
inline std::string enterPrivateWorld(const std::string& prefix, const std::string& world = "default")
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the test world");
    const std::string root = pattern;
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
