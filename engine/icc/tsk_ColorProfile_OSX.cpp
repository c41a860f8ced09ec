#include "engine/icc/tsk_ColorProfile_OSX.h"

#include <cstring>

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

constexpr short kUserDomain = -32763;
constexpr short kLocalDomain = -32765;
constexpr short kSystemDomain = -32766;

// The folder of a domain, without the trailing "/"; empty for an unknown domain. The
// user's folder is created when missing.
QString folderOf(short domain) {
    switch (domain) {
    case kUserDomain: {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            return {};
        QString folder = data + QStringLiteral("/icc");
        return QDir().mkpath(folder) ? folder : QString();
    }
    case kLocalDomain:
        return QStringLiteral("/usr/local/share/color/icc");
    case kSystemDomain:
        return QStringLiteral("/usr/share/color/icc");
    default:
        return {};
    }
}

}   // namespace

QString tsk_ColorProfile_OSX::sUser;
QString tsk_ColorProfile_OSX::sLocal;
QString tsk_ColorProfile_OSX::sSystem;

bool tsk_ColorProfile_OSX::getSysProfile(unsigned n, QString* path, int* error) {
    auto& profiles = qprofile::ProfileServices::instance();
    const std::vector<qdisplay::DisplayInfo> displays = profiles.displays().activeDisplays();
    if (n >= displays.size() || n >= 20)
        return false;
    const std::string& uuid = displays[n].uuid;
    const std::string current = profiles.currentProfilePath(uuid);
    // Only a profile assigned to the display counts: its default profile does not.
    if (current.empty() || current == profiles.defaultProfilePath(uuid) || current.size() > 512) {
        if (error)
            *error = -1;
        return false;
    }
    if (path)
        *path = QString::fromStdString(current);
    if (error)
        *error = 0;
    return true;
}

bool tsk_ColorProfile_OSX::setSysProfile(unsigned display, const QString& path, int* error) {
    auto& profiles = qprofile::ProfileServices::instance();
    const std::optional<qdisplay::DisplayInfo> info = profiles.displays().displayById(display);
    const bool ok = info && !path.isEmpty() &&
                    profiles.setDisplayProfile(info->uuid, QFile::encodeName(path).toStdString()) ==
                        qprofile::kProfileSuccess;
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

QString tsk_ColorProfile_OSX::lookup(QString& cache, short domain) {
    if (cache.isEmpty()) {
        QString folder = folderOf(domain);
        if (!folder.isEmpty())
            cache = folder + QLatin1Char('/');
    }
    return cache;
}

QString tsk_ColorProfile_OSX::profileBasePath_User() { return lookup(sUser, kUserDomain); }
QString tsk_ColorProfile_OSX::profileBasePath_Local() { return lookup(sLocal, kLocalDomain); }
QString tsk_ColorProfile_OSX::profileBasePath_System() { return lookup(sSystem, kSystemDomain); }

QString tsk_ColorProfile_OSX::profileBasePath(tsk_ColorProfileIF::eProfileDomain domain) {
    switch (int(domain)) {
    case 2:
        return profileBasePath_System();
    case 1:
        return profileBasePath_Local();
    default:
        return profileBasePath_User();
    }
}

int tsk_ColorProfile_OSX::profileBasePath(short domain, char* buffer, unsigned size) {
    QByteArray folder = QFile::encodeName(folderOf(domain));
    if (folder.isEmpty() || !buffer || unsigned(folder.size()) + 1 > size)
        return -1;
    std::memcpy(buffer, folder.constData(), size_t(folder.size()) + 1);
    return 0;
}

QString tsk_ColorProfile_OSX::profileGenericRGBPath() {
    return profileBasePath_System() + QStringLiteral("Generic RGB Profile.icc");
}

QString tsk_ColorProfile_OSX::profileIsoCoatedCMYKPath() {
    return profileBasePath_Local() + QStringLiteral("ISOcoated_v2_tkv.ICC");
}

std::set<unsigned> tsk_ColorProfile_OSX::ColorSpaces(
    const std::set<tsk_ColorProfileIF::eColorSpace>& s) {
    return std::set<unsigned>(s.begin(), s.end());
}

std::set<unsigned> tsk_ColorProfile_OSX::ProfileClasses(
    const std::set<tsk_ColorProfileIF::eProfileClass>& s) {
    return std::set<unsigned>(s.begin(), s.end());
}

void tsk_ColorProfile_OSX::resetFolderCache() {
    sUser.clear();
    sLocal.clear();
    sSystem.clear();
}
