#pragma once
// The displays the main window offers and what the display database says of
// them, and the backlight pop-up's rows and sensor modes.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class Curvant;

namespace wizard {

// The display tracker's displays in its order, and the database values of one.
class DisplaySource {
public:
    virtual ~DisplaySource() = default;
    // One calibration object per active display, the tracker's first first.
    virtual std::vector<std::shared_ptr<Curvant>> Displays() = 0;
    // DisplayInfo.GetValue: the record's text under the key, the default when the
    // record lacks the key; a display without a record answers a text that is not
    // a number.
    virtual QString GetValue(Curvant& display, const QString& key, const QString& defaultValue) = 0;
    // The name the display list shows, as the utility's profile browser shows it
    // (DisplayInfo::ShownDisplayName); here the record's "DisplayNameUser".
    virtual QString ShownName(Curvant& display) { return GetValue(display, QStringLiteral("DisplayNameUser"), QString()); }
    // Whether the display is still active; here always.
    virtual bool IsActive(Curvant&) { return true; }
};

// The source in force: the calibration plug-in's tracker and the display
// database, unless a test installed another.
DisplaySource& Displays();
void SetDisplaySource(std::shared_ptr<DisplaySource> source);

// The row to select among displays whose stored "DisplayName"s are given, for the
// name handed over at start-up: the last display whose name equals it (letter case
// ignored), else row 0. Only a non-empty name matches, so a display without a
// database record never wins over the first display.
int RequestedDisplayRow(const QStringList& storedNames, const QString& requested);

// App.IndexBacklightPopupToFirmware: row 0 -> 2, 1 -> 1, 2 -> 0, 3 -> 3, 4 -> 5,
// 5 -> 6, any other row -> 0.
std::int64_t IndexBacklightPopupToFirmware(int row);
// App.IndexFirmwareToBacklightPopup: the inverse over the rows; any other mode -> 0.
int IndexFirmwareToBacklightPopup(std::int64_t mode);
// The row to select for a mode in a pop-up of `rows` rows: a row the pop-up does
// not hold gives row 0.
int BacklightRowFor(std::int64_t mode, int rows);

// The window's backlight texts.
QString IDS_Backlight(const QString& language = QString());
QString IDS_BacklightListX(const QString& language = QString());
QString IDS_BacklightListXHDR(const QString& language = QString());
QString IDS_BacklightListXHDRplusOLEDandMiniLED(const QString& language = QString());
QString IDS_BacklightListXplusOLEDandMiniLED(const QString& language = QString());
QString IDS_Backlight_High_Brightness_Mode(const QString& language = QString());
QString IDS_Backlight_MiniLED(const QString& language = QString());
QString IDS_Backlight_OLED(const QString& language = QString());

} // namespace wizard
