#pragma once
// Names of the displays: the name a display is stored under (its product or
// screen name, "-" and its 1-based position among the active displays), its make
// and model, the English form of a built-in display's name, and the test for the
// generic plug-and-play names that say nothing about a display. Display ids are
// the platform's display ids (quello::DisplayPlatform). Texts compare without
// regard to letter case.

#include <QString>

#include <cstdint>

namespace DeviceSupportMac {

// Localizable name constants; language "" is the user's interface language.
QString kBuiltInRetinaDisplay(const QString& language = QString());
QString kiMac(const QString& language = QString());
QString kColorLCD(const QString& language = QString());
QString kiMacEnglish(const QString& language = QString());
QString kBuiltInDisplayEnglish(const QString& language = QString());
QString kColorLCDEnglish(const QString& language = QString());
QString kBuiltInRetinaXDRDisplay(const QString& language = QString());
QString kProDisplayEnglish(const QString& language = QString());
QString kStudioDisplayEnglish(const QString& language = QString());

// The name a screen gives its display, as the suite shows it: the built-in panel's
// generic name becomes "iMac" when the computer's model begins with it, else
// "Color LCD"; every other name stays.
QString ShownScreenName(const QString& localizedName, const QString& computerModel);

// The display name of a display id; "UNKNOWN-X" for an id that is not active.
// The flag is set to false. Errors of the platform reach the caller.
QString GetMonitorName_Mac(std::uint32_t displayId, bool& flag);

} // namespace DeviceSupportMac

namespace DeviceSupport {

QString GetMonitorNameNEW(std::uint32_t displayId, bool& flag);
// The same without the unused flag.
QString GetMonitorNameNEW(std::uint32_t displayId);

// The connector ("DUMMY0", "XWAYLAND1") by which the user reads of a display that
// names itself nowhere (no product name, no screen name: GetMonitorNameNEW's
// "UNKNOWN-X-n", which stays the name records are kept and found under); "" for a
// display with a name of its own, or without a connector.
QString NamelessDisplayConnector(std::uint32_t displayId);

} // namespace DeviceSupport

namespace App {

// The four generic names; looked up under "App.<name>", or under the class name
// that SetApplicationClassName gave ("UtilityApp" in the utility).
QString IDS_GenPnPEnglish(const QString& language = QString());
QString IDS_GenPnPMonitor(const QString& language = QString());
QString IDS_PnPMonitor(const QString& language = QString());
QString IDS_DefMonitor(const QString& language = QString());
void SetApplicationClassName(const char* className);

// 0 with make and model when the display is active and a screen shows on it;
// -1 with both empty otherwise.
std::int64_t GetMonitorMakeModelUsingBetterDisplayID(std::int64_t displayId, QString& make, QString& model);

// A name equal to the built-in display's screen name becomes "iMac" on an iMac,
// else "Built-in Display"; every other name stays.
void GetFinalEnglishMacDisplayName(QString& name);

// True when the name contains one of the four generic names.
bool DisplayNameHasGenericPNP(const QString& name);

// Kept for callers of the old interface; always empty.
QString GetMonitorDeviceID(std::uint32_t displayId);

} // namespace App
