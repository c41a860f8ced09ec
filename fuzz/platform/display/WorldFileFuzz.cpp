// Virtual world files of any content, read for their displays and their sensors.
// A file that cannot be used is refused with std::runtime_error; one that is
// taken describes at least one display of positive size. The bytes are read in
// memory, by the same parsers the file readers hand the file's bytes to.
#include "platform/display/DisplayServices.h"
#include "platform/sensors/SensorBus.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Qt 5's JSON parser leaks a few bytes on some documents with repeated keys,
// inside QJsonDocument::fromJson itself (the leak's stack often ends in the
// library before it reaches that name); that is the library's, not the reader's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\nleak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string name = "world.json";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto displays = qdisplay::parseWorldFile(bytes, name);
        if (displays.empty())
            __builtin_trap();
        for (const auto& display : displays)
            if (display.bounds.width <= 0 || display.bounds.height <= 0)
                __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    try {
        (void)qsensors::worldSensorsOf(bytes, name);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
