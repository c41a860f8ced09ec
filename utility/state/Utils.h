#pragma once
// The utility's support functions: its name and version for titles and folders,
// the sensor-model rewrite of help texts, the tick count, and the application's
// version data. The error window's Utils::DisplayError is declared with the
// window (utility/app/DisplayErrorDial.h).

#include <QString>

#include <cstdint>

namespace Utils {

// The program's name from its executable's display name, the extension dropped:
// "QuelloUtility.app" and "Quello.Utility.app" give "QuelloUtility".
QString GetApplicationName();
// The same text; it names the program's folder in the maker's settings folder.
QString GetApplicationNameForPrefsFolder();
// The short version text, "3.5".
QString GetApplicationVersion();

// Rewrites "QuelloE " to "QuelloS ", then " QuelloE" to " QuelloS" (case-sensitive).
// Answers True, and only then stores the result in text, when the text changed.
bool Load5orXHelpStringScanAndUpdate(QString& text);

// A debugging hook that does nothing with its text.
void DebugMsgBox(const QString& text);

// Ticks (1/60 s) since the system started, from the suite's clock.
std::int32_t TickCount();

} // namespace Utils

// The framework's application version data, fixed when the program is built.
struct AppVersionData {
    int MajorVersion = 3;
    int MinorVersion = 5;
    int BugVersion = 0;
    int StageCode = 3; // 0 development, 1 alpha, 2 beta, 3 final
    int NonReleaseVersion = 0;
    const char* ShortVersion = "3.5";
    const char* LongVersion = "QuelloUtility 3.5";
};

// The data in use; tests may change a copy through SetAppVersionData.
const AppVersionData& AppVersion();
void SetAppVersionData(const AppVersionData& data);
