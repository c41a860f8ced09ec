/*
 * Builds and starts the command lines for programs run on the user's behalf. Unless the run works
 * with another account's folders, the command passes through unchanged; otherwise it is wrapped in
 * setpriv with that account's ids and groups, and opening an address goes the same way.
 */
#include "platform/account/UserPrograms.h"

#include "platform/account/RunAccount.h"

#include <QDesktopServices>
#include <QProcess>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace qaccount {

namespace {

// An absolute path: nothing on the user's PATH stands in for it.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

} // namespace

QStringList commandForUser(const QString& program, const QStringList& arguments)
{
    if (!worksWithAnothersFolders())
        return QStringList{program} + arguments;
    const Rights& account = foldersAccountRights();
    QStringList command{QString::fromLatin1(kSetpriv), QStringLiteral("--reuid=%1").arg(account.uid),
                        QStringLiteral("--regid=%1").arg(account.gid)};
    // setpriv wants a decision on the groups whenever it changes the group id; an empty list must
    // clear them, or root's own would have to be kept.
    if (account.groups.empty()) {
        command << QStringLiteral("--clear-groups");
    } else {
        QStringList groups;
        for (const gid_t group : account.groups)
            groups << QString::number(group);
        command << QStringLiteral("--groups=") + groups.join(QLatin1Char(','));
    }
    // Ends setpriv's options, so that what follows is taken as the program and its arguments.
    command << QStringLiteral("--") << program;
    return command + arguments;
}

bool startDetachedForUser(const QString& program, const QStringList& arguments)
{
    const QStringList command = commandForUser(program, arguments);
    if (worksWithAnothersFolders() && ::access(kSetpriv, X_OK) != 0) {
        // The message is printed once per process, but each call still returns false.
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr, "%s is missing: in a run with another account's folders no program is started for "
                                 "that account.\n",
                         kSetpriv);
        });
        return false;
    }
    return QProcess::startDetached(command.front(), command.mid(1));
}

bool openUrlForUser(const QUrl& url)
{
    if (!worksWithAnothersFolders())
        return QDesktopServices::openUrl(url);
    return startDetachedForUser(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace qaccount
