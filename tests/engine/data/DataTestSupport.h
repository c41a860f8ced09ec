#pragma once

// Small fixtures for the measurement-data tests: a private temporary folder, whole-file
// reads and writes, and sets built from a few lines of device and L*a*b* values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unistd.h>

#include "engine/data/CollectData.h"

namespace datatest {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trelmo-data-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Patch {
    std::initializer_list<float> device;
    LABCol lab{-1, -999, -999};
    const char* control = "";
    const char* name = "";
};

// A set of the given spaces with one entry per patch (absent markers elsewhere).
inline void Fill(CollectData& set, uint32_t space, uint32_t pcs, int channels, std::initializer_list<Patch> patches)
{
    set.mDataSpace = space;
    set.mPCS = pcs;
    set.mNumChannels = int16_t(channels);
    set.mNumPCSChannels = pcs != kSigNone ? 3 : 0;
    set.mAllocate(int(patches.size()));
    int i = 0;
    for (const Patch& p : patches) {
        G_COLOR& e = set.mEntries[i];
        ClearEntry(e);
        int c = 0;
        for (float v : p.device)
            e.device[c++] = v;
        e.lab = p.lab;
        CopyField(e.control, kControlSize, p.control);
        CopyField(e.name, kNameSize, p.name);
        e.sampleNumber = i;
        ++i;
    }
}

}  // namespace datatest
