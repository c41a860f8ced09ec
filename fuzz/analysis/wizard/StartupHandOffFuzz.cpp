// Start-up hand-off texts of any content, parsed as the main window parses them.
// A sensor mode, when taken, is one of 0 to 6; the display name is taken only with
// the window's place; the backlight row is chosen again exactly for a text without
// "," or one that reached the fourth field.
#include "analysis/wizard/StartupHandOff.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const wizard::StartupHandOff handOff = wizard::ParseStartupHandOff(text);
    if (handOff.sensorMode && (*handOff.sensorMode < 0 || *handOff.sensorMode > 6))
        __builtin_trap();
    if (handOff.displayName && !(handOff.left && handOff.top))
        __builtin_trap();
    if (handOff.left.has_value() != handOff.top.has_value())
        __builtin_trap();
    const bool comma = text.trimmed().contains(QLatin1Char(','));
    if (handOff.reselectBacklight != (!comma || handOff.sensorMode.has_value()))
        __builtin_trap();
    (void)wizard::LeadingWholeNumber(text);
    return 0;
}
