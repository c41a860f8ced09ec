#include "platform/launch/UserEnvironment.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qlaunch {

namespace {

std::mutex gMutex;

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

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(userEnvironment());
    return process.startDetached();
}

bool openUrl(const QUrl& url)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    return startDetached(opener, {QString::fromLatin1(url.toEncoded())});
}

} // namespace qlaunch
