#include "platform/launch/UserEnvironment.h"

#include "platform/account/RunAccount.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <unistd.h>

namespace qlaunch {

namespace {

std::mutex gMutex;

// An absolute path: nothing on the user's PATH stands in for it.
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Each variable the suite set for itself, with the user's value (none: unset).
std::map<std::string, std::optional<std::string>>& userValues()
{
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

} // namespace

void setOwnVariable(const char* name, const char* value)
{
    std::lock_guard lock(gMutex);
    if (!userValues().count(name)) {
        const char* had = std::getenv(name);
        userValues().emplace(name, had ? std::optional<std::string>(had) : std::nullopt);
    }
    ::setenv(name, value, 1);
}

void unsetOwnVariable(const char* name)
{
    std::lock_guard lock(gMutex);
    if (!userValues().count(name)) {
        const char* had = std::getenv(name);
        userValues().emplace(name, had ? std::optional<std::string>(had) : std::nullopt);
    }
    ::unsetenv(name);
}

QProcessEnvironment userEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::lock_guard lock(gMutex);
    for (const auto& [name, value] : userValues()) {
        const QString key = QString::fromLocal8Bit(name.c_str());
        if (value)
            environment.insert(key, QString::fromLocal8Bit(value->c_str()));
        else
            environment.remove(key);
    }
    return environment;
}

QStringList commandForUser(const QString& program, const QStringList& arguments)
{
    if (!qaccount::worksWithAnothersFolders())
        return QStringList{program} + arguments;
    const qaccount::Rights& account = qaccount::foldersAccountRights();
    QStringList command{QString::fromLatin1(kSetpriv), QStringLiteral("--reuid=%1").arg(account.uid),
                        QStringLiteral("--regid=%1").arg(account.gid)};
    if (account.groups.empty()) {
        command << QStringLiteral("--clear-groups");
    } else {
        QStringList groups;
        for (const gid_t group : account.groups)
            groups << QString::number(group);
        command << QStringLiteral("--groups=") + groups.join(QLatin1Char(','));
    }
    return command << QStringLiteral("--") << program << arguments;
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    if (qaccount::worksWithAnothersFolders() && ::access(kSetpriv, X_OK) != 0) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr, "%s is missing: a run with another account's folders starts no program for that "
                                 "account.\n",
                         kSetpriv);
        });
        return false;
    }
    const QStringList command = commandForUser(program, arguments);
    QProcess process;
    process.setProgram(command.front());
    process.setArguments(command.mid(1));
    process.setProcessEnvironment(userEnvironment());
    return process.startDetached();
}

bool openUrl(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The toolkit's own way would run the desktop's opener with root's rights.
    if (opener.isEmpty() && !qaccount::worksWithAnothersFolders())
        return QDesktopServices::openUrl(url);
    return startDetached(opener.isEmpty() ? QStringLiteral("xdg-open") : opener, {QString::fromLatin1(url.toEncoded())});
}

} // namespace qlaunch
