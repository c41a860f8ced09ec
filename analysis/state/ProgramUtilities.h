#pragma once
// Small services of the display-analysis program: the tick clock, file-name
// cleaning, the computer's name and the program's version and folder name.

#include <QString>

#include <cstdint>

namespace Utils {

// Sixtieths of a second on the suite's monotonic clock (qclock::Clock),
// truncated (saturating at the 32-bit limit), and the same with its fraction.
std::int32_t TickCount();
double TickCountD();

// Removes \ / : * ? " < > | and control characters (NUL included). A name that
// would end up "", "." or ".." becomes "_", so it can never name the folder it
// is meant to be put in, or its parent.
void ValidateFileName(QString& name);

// The host name; "-computerName-" when there is none.
QString GetComputerName();
QString GetComputerNameMacintosh();

// The application's version text, as the application object reports it.
QString GetApplicationVersion();
// The program's folder name under the company folder (globals::GetApplicationName).
QString GetApplicationNameForPrefsFolder();

// Hooks that ignore what they are given.
void DebugMsgBox(const QString& text);
void DisplayHelpFile(const QString& fileName);

} // namespace Utils
