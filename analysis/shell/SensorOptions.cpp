// The sensor and backlight options of the application.
#include "analysis/shell/App.h"

#include <array>

namespace {

// Backlight pop-up rows and the backlight modes they stand for.
constexpr std::array<std::int64_t, 6> kRowToMode = {2, 1, 0, 3, 5, 6};

} // namespace

void App::DeriveSensorOptions(std::int64_t exactSensor, const std::function<bool()>& hasHighBrightness)
{
    m_exactSensor = exactSensor;
    fHasOLEDDisplayType = fHasMiniLEDDisplayType = fHasHighBrightnessDisplayType = false;
    switch (exactSensor) {
    case 1:
        fHasOLEDDisplayType = fHasMiniLEDDisplayType = true;
        break;
    case 2:
        fHasOLEDDisplayType = fHasMiniLEDDisplayType = fHasHighBrightnessDisplayType = true;
        break;
    case 3:
        fHasOLEDDisplayType = fHasMiniLEDDisplayType = true;
        fHasHighBrightnessDisplayType = hasHighBrightness && hasHighBrightness();
        break;
    default:
        break;
    }
}

bool App::HasHighBrightness()
{
    return fHasHighBrightnessDisplayType;
}

std::int64_t App::IndexBacklightPopupToFirmware(std::int64_t row)
{
    if (row < 0 || row >= std::int64_t(kRowToMode.size()))
        return 0;
    return kRowToMode[std::size_t(row)];
}

std::int64_t App::IndexFirmwareToBacklightPopup(std::int64_t mode)
{
    for (std::size_t row = 0; row < kRowToMode.size(); ++row)
        if (kRowToMode[row] == mode)
            return std::int64_t(row);
    // Modes outside 0..6, and mode 4 which has no row, select the first row.
    return 0;
}

bool App::IsBigSurOrLaterOnIntel()
{
    // The correction this answer switches on belongs to one desktop system's
    // colour handling on one processor kind; this platform never needs it.
    return false;
}

bool App::UseMeasurementAutoscaling()
{
    return true;
}
