#pragma once
// A folder of display profiles for the utility's benchmarks: one profile made by the
// suite's own writer, copied `count` times with its five-digit number changed in every
// text that holds it. File i holds the name of number (i * 7919) % count, so that the
// names sort in another order than the files are read in.

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// False where the model profile could not be written.
inline bool writeProfileFolder(const std::string& dir, const std::string& model, int count)
{
    std::filesystem::create_directories(dir);
    if (!qprofile::writePanelProfile(qdisplay::defaultWorld().front().panel, "Bench Display 00000", model))
        return false;
    std::ifstream in(model, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string ascii = "00000";
    const std::string wide = std::string("\0" "0\0" "0\0" "0\0" "0\0" "0", 10);
    for (int i = 0; i < count; ++i) {
        const int n = int((long(i) * 7919) % count);
        char digits[12];
        std::snprintf(digits, sizeof digits, "%05d", n % 100000);
        std::vector<char> copy = bytes;
        for (const std::string& pattern : {ascii, wide})
            for (auto at = std::search(copy.begin(), copy.end(), pattern.begin(), pattern.end()); at != copy.end();
                 at = std::search(at + 1, copy.end(), pattern.begin(), pattern.end()))
                for (int d = 0; d < 5; ++d)
                    *(at + (pattern.size() == 5 ? d : 2 * d + 1)) = digits[d];
        char file[32];
        std::snprintf(file, sizeof file, "/p%05d.icc", i);
        std::ofstream(dir + file, std::ios::binary).write(copy.data(), std::streamsize(copy.size()));
    }
    return !bytes.empty();
}
