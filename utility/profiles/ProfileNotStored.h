#pragma once
// What the user reads when a display's new profile is in the display but the
// displays' profile settings could not keep it: the file, the system's reason and
// what it means for the next start, so that the user can free the disk or mend the
// file's rights.

#include <QString>

#include <string>

namespace UtilityProfiles {

inline QString ProfileNotStoredText(const QString& profileName, const std::string& reason)
{
    return QStringLiteral("The calibration of \"") + profileName +
           QStringLiteral("\" is loaded, but the displays' profile settings could not be written (") +
           QString::fromStdString(reason) +
           QStringLiteral("). Until that file can be written, the display goes back to its earlier profile when the "
                          "utility starts again.");
}

} // namespace UtilityProfiles
