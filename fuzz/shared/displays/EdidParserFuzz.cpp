// EDID blocks of any content: the parser must read only the base block and never
// fail on a block of 128 bytes or more.
#include "shared/displays/EdidParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 128)
        return 0;
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const App::Dictionary facts = App::ParseWindowsEDID(block);
    if (facts.size() != 9)
        __builtin_trap();
    return 0;
}
