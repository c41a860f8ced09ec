/*
 * Gathers facts about the computer from system files, the process's group and the network
 * interface list, and turns them into text for the record. The functions keep no state between
 * calls. A fact that cannot be read comes back as empty text, or as a single blank for the system
 * version, and not as an error.
 */
#include "analysis/share/SystemFacts.h"

#include "platform/folders/Folders.h"

#include <QStringList>

#include <cstdio>
#include <map>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

namespace ShareInfo {

namespace {

QString unquote(QString value)
{
    value = value.trimmed();
    // Only a matching pair is removed, so "12" in quotes becomes 12 while a value quoted at one
    // end stays as it is. The size test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString readSmallFile(const char* path)
{
    const qfolders::UserFile file = qfolders::readUserFile(path, 64 * 1024);
    return file.ok() ? QString::fromUtf8(file.bytes.data(), int(file.bytes.size())) : QString();
}

} // namespace

QString OSVersionFromOsRelease(const QString& text)
{
    std::map<QString, QString> fields;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped; a key that occurs twice keeps
        // its last value.
        if (equals > 0 && !line.startsWith(QLatin1Char('#')))
            fields[line.left(equals).trimmed()] = unquote(line.mid(equals + 1));
    }
    const QString name = fields[QStringLiteral("NAME")];
    const QString version = fields[QStringLiteral("VERSION_ID")];
    if (!name.isEmpty() && !version.isEmpty())
        return name + QLatin1Char(' ') + version;
    const QString pretty = fields[QStringLiteral("PRETTY_NAME")];
    if (!pretty.isEmpty())
        return pretty;
    // Reached when the name or the version is missing and there is no pretty name: a version of 12
    // alone gives " 12".
    return name + QLatin1Char(' ') + version;
}

QString GetOSVersion()
{
    QString text = readSmallFile("/etc/os-release");
    if (text.isEmpty())
        text = readSmallFile("/usr/lib/os-release");
    return OSVersionFromOsRelease(text);
}

bool GetAdministratorStatus()
{
    const gid_t group = ::getegid();
    return group == 0 || group == 80;
}

QString FirstHardwareAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QString();
    QString address;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may be listed without an address, so the null test must come before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 0)
            continue;
        QStringList bytes;
        // Each byte becomes two hex digits with a leading zero, so 10 is written "0a".
        for (int i = 0; i < link->sll_halen; ++i)
            bytes << QStringLiteral("%1").arg(link->sll_addr[i], 2, 16, QLatin1Char('0'));
        address = bytes.join(QLatin1Char(':'));
        // Leaves the loop instead of returning, so that the list is still freed below.
        break;
    }
    ::freeifaddrs(list);
    return address;
}

QString MacText(const QString& address)
{
    if (address.trimmed().isEmpty())
        return address;
    QString text = address;
    return text.remove(QLatin1Char(':'));
}

QString MachineModel()
{
    return readSmallFile("/sys/class/dmi/id/product_name").trimmed();
}

} // namespace ShareInfo
