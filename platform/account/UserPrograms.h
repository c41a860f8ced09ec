#pragma once
// Starting a program for the user: a player, a file manager, a browser, the
// calibration program. A privileged run with another account's folders starts it as
// that account, wholly (its ids and groups, through util-linux's setpriv), so that
// a program the account's PATH, settings or desktop files choose never runs with
// root's rights; any other run starts it as itself.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace qaccount {

// The program and arguments that start program for the user, as QProcess takes them.
QStringList commandForUser(const QString& program, const QStringList& arguments);

// QProcess::startDetached of commandForUser(); false when it could not be started.
bool startDetachedForUser(const QString& program, const QStringList& arguments);

// QDesktopServices::openUrl, or in a run with another account's folders xdg-open of
// the address as that account.
bool openUrlForUser(const QUrl& url);

} // namespace qaccount
