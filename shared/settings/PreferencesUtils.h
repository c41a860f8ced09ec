#pragma once
// Where the suite keeps its per-user files: <Preferences>/<company>/<application>.
// On Linux $XDG_CONFIG_HOME (default ~/.config) plays the user's Preferences
// folder. A missing level, the configuration folder included, is made with mode
// 0700. When a level cannot be had, the answer is empty: the caller keeps its
// files in memory for the session, and the user is told once (through
// quello::ShowMessage). Nothing is ever put beside the program, where every user
// of the installation would share it. Paths are absolute and need not exist.

#include <QString>

namespace PreferencesUtils {

// The application folder, made with the levels above it when missing, or empty
// when it cannot be made.
QString GetFolderItemForPreferencesFolderMacintosh(const QString& company, const QString& application);

// The entry point every caller uses; answers the lookup above unchanged.
QString GetFolderItemForPreferencesFolder(const QString& company, const QString& application);

// The file in that folder; ".xml" is added unless the name already ends in it
// (in any letter case). The file itself is neither created nor required. Empty
// when the folder cannot be had.
QString GetFolderItemForPreferencesFile(const QString& company, const QString& application, const QString& fileName);

// The user's Preferences folder, whether or not it exists.
QString UserPreferencesFolder();

// What the user is told when the folder cannot be made, with the system's reason.
QString NoFolderMessage(const QString& folder, const QString& reason);

} // namespace PreferencesUtils
