#pragma once
// One-click calibration: the utility hands a Calibrate or Revanta request for
// one display to the main calibration program through a small command file in
// the utility's preferences folder, then launches that program.
//
// The display's name comes from the list the menu was built from
// (fOneClickNames, entry i for the items 2500 + i and 2600 + i), never parsed
// back out of the item's title. The file is written whole (a reader never sees a
// part of it) with mode 0600, and the name loses line ends and other control
// characters, so it always stays on its own line.

#include <QString>

#include <functional>

class UtilityApp;

namespace statusmenu {

enum class OneClickCommand { Calibrate, Recalibrate };

// "oneclickcalibration.txt" or "oneclickrecal.txt".
QString OneClickFileName(OneClickCommand command);
// The three lines "1", the name, "True", each ended by a line feed.
QByteArray OneClickFileBytes(const QString& displayName);

// Launches a program by path with an argument vector, never through a shell.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
ProgramLauncher& programLauncher();

// Writes the command file for display entry index of app.fOneClickNames into
// folder (the utility's preferences folder when empty) and launches the main
// calibration program (Globals::gMainApp) when one was found. False, with
// nothing written, for an index outside the list or a folder that cannot be had.
// When the command file cannot be written, *why (when given) names the file and
// the system's reason, and the main program is not launched.
bool DoOneClick(UtilityApp& app, OneClickCommand command, int index, const QString& folder = QString(),
                QString* why = nullptr);

} // namespace statusmenu
