#pragma once
// What the user reads when a display's new profile is in the display but the
// displays' profile settings could not keep it: the file, the system's reason and
// what it means for the next start, so that the user can free the disk or mend the
// file's rights.

#include <QString>

#include <string>

namespace UtilityProfiles {

// storeProblem: why the settings cannot be read (ProfileServices::storeProblem()),
// empty when they can. A store that cannot be read gives the next start no profile
// at all to go back to, and the text promises only what that start will do.
inline QString ProfileNotStoredText(const QString& profileName, const std::string& reason,
                                    const std::string& storeProblem)
{
    const QString loaded = QStringLiteral("The calibration of \"") + profileName +
                           QStringLiteral("\" is loaded, but the displays' profile settings could not be written (") +
                           QString::fromStdString(reason) + QStringLiteral("). ");
    if (!storeProblem.empty())
        return loaded + QStringLiteral("While that file cannot be read, the utility loads no display's calibration "
                                       "curves when it starts again.");
    return loaded + QStringLiteral("Until that file can be written, the display goes back to its earlier profile when "
                                   "the utility starts again.");
}

} // namespace UtilityProfiles
