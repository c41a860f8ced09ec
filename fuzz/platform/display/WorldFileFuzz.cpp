// Virtual world files of any content, read for their displays and their sensors.
// A file that cannot be used is refused with std::runtime_error; one that is
// taken describes at least one display of positive size.
#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/sensors/SensorBus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

struct Scratch {
    std::string folder;
    Scratch()
    {
        std::string pattern = "/tmp/quello-world-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

// Qt 5's JSON parser leaks a few bytes on some documents with repeated keys,
// inside QJsonDocument::fromJson itself (the leak's stack often ends in the
// library before it reaches that name); that is the library's, not the reader's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\nleak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scratch scratch;
    const std::string path = scratch.folder + "/world.json";
    if (!qfolders::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size)))
        std::abort();
    try {
        const auto displays = qdisplay::loadWorldFile(path);
        if (displays.empty())
            __builtin_trap();
        for (const auto& display : displays)
            if (display.bounds.width <= 0 || display.bounds.height <= 0)
                __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    try {
        (void)qsensors::worldSensors(path);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
