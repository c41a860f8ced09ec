#pragma once
// The programs the suite starts (the companion, the calibration program, a file
// manager, a browser, a speech or sound player) run in the user's session, not in
// the suite's: the variables the suite sets for its own toolkit and bus (the X11
// platform, no GL integration, a session bus address that none answers) would make
// a Wayland-native program or a Qt Quick file manager of the user's run without
// their own. Each such variable is set through setOwnVariable, which remembers what
// the user had (or that the user had none), and every program is started with
// userEnvironment(), where the user's values are back.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QUrl;

namespace qlaunch {

// Sets a variable for this process alone; the first call for a name remembers the
// user's value or its absence. Before other threads run, as setenv asks.
void setOwnVariable(const char* name, const char* value);

// Removes a variable for this process alone, remembering the user's value as
// setOwnVariable does.
void unsetOwnVariable(const char* name);

// This process's environment with the user's values of every variable set
// through setOwnVariable put back (and those the user did not have removed).
QProcessEnvironment userEnvironment();

// The program and arguments that start program for the user: itself, or in a
// privileged run with another account's folders (qaccount::takeFoldersAccount) the
// same through util-linux's setpriv as that account wholly, its ids and groups, so
// that a program the account's PATH, settings or desktop files choose never runs
// with root's rights.
QStringList commandForUser(const QString& program, const QStringList& arguments);

// Starts the program detached, as commandForUser() says, in the user's environment;
// false when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments);

// Opens the address with the desktop's opener (xdg-open) in the user's
// environment; where there is none, the toolkit's own way.
bool openUrl(const QUrl& url);

} // namespace qlaunch
