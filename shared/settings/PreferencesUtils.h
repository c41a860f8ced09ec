#pragma once
// Where the suite keeps its per-user files: <Preferences>/<company>/<application>.
// On Linux $XDG_CONFIG_HOME (default ~/.config) plays the user's Preferences
// folder. When a level cannot be had, everything falls back to the folder that
// holds the program. Paths are answered as absolute paths that need not exist.

#include <QString>

namespace PreferencesUtils {

// The application folder, created with its company folder when missing, or the
// program's folder as the fallback. The Preferences folder itself is never created.
QString GetFolderItemForPreferencesFolderMacintosh(const QString& company, const QString& application);

// The entry point every caller uses; answers the lookup above unchanged.
QString GetFolderItemForPreferencesFolder(const QString& company, const QString& application);

// The file in that folder; ".xml" is added unless the name already ends in it
// (in any letter case). The file itself is neither created nor required.
QString GetFolderItemForPreferencesFile(const QString& company, const QString& application, const QString& fileName);

// The user's Preferences folder, whether or not it exists.
QString UserPreferencesFolder();

// The folder that holds the running program.
QString ProgramFolder();

} // namespace PreferencesUtils
