#pragma once
// The private world a utility benchmark runs in: a folder of its own in the temporary
// folder (made by mkdtemp, no fixed name), the runtime, settings, data and cache
// folders in it, the default virtual world, the offscreen platform unless another is
// asked for, and the application object. The folder goes with the world.

#include "shared/ui/Application.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

struct UtilityBenchWorld {
    explicit UtilityBenchWorld(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no private folder for the benchmark in " + pattern);
        root = pattern;
        for (const char* sub : {"/run", "/config", "/data", "/cache"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
        setenv("QUELLO_VIRTUAL_WORLD", "default", 1);
        setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static std::string program;
        program = name;
        static char* argv[] = {program.data(), nullptr};
        application = std::make_unique<qui::Application>(argc, argv);
    }
    ~UtilityBenchWorld()
    {
        application.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    UtilityBenchWorld(const UtilityBenchWorld&) = delete;
    UtilityBenchWorld& operator=(const UtilityBenchWorld&) = delete;

    std::string root;
    std::unique_ptr<qui::Application> application;
};
