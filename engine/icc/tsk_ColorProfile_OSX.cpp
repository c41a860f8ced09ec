/*
 * Finds the profile file assigned to a display and the folders that hold the user's, local and
 * system profiles. Display questions go through a hook looked up in the process at each call;
 * without it there are no displays and they fail. Folder questions all end in folderOf: the
 * QString functions reach it through lookup, which appends "/" and keeps the answer in a static
 * string until resetFolderCache, while the char buffer function asks afresh and adds no slash.
 */
#include "engine/icc/tsk_ColorProfile_OSX.h"

#include <cstring>

#include "platform/profile/DisplayProfileHook.h"

#include <dlfcn.h>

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
        // mkpath also succeeds when the folder already exists, so an empty result means it could
        // not be created.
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

// The suite's displays and their profiles where the process has the platform library
// (platform/profile/DisplayProfileHook.h); none where it does not. Looked up at each
// question: a library loaded later may bring it.
const qprofile::DisplayProfileHook* displayProfiles() {
    const auto entry = reinterpret_cast<qprofile::DisplayProfileHookEntry>(
        ::dlsym(RTLD_DEFAULT, qprofile::kDisplayProfileHookEntry));
    return entry ? entry() : nullptr;
}

}   // namespace

QString tsk_ColorProfile_OSX::sUser;
QString tsk_ColorProfile_OSX::sLocal;
QString tsk_ColorProfile_OSX::sSystem;

bool tsk_ColorProfile_OSX::getSysProfile(unsigned n, QString* path, int* error) {
    const qprofile::DisplayProfileHook* profiles = displayProfiles();
    const std::vector<std::string> displays = profiles ? profiles->activeDisplays() : std::vector<std::string>();
    // A position past the list, or from 20 on, returns false with *path and *error untouched; the
    // refusal further down does set *error.
    if (n >= displays.size() || n >= 20)
        return false;
    const std::string& uuid = displays[n];
    // The length limit below counts bytes: a path of 512 passes, one of 513 is refused with -1.
    const std::string current = profiles->currentProfilePath(uuid);
    // Only a profile assigned to the display counts: its default profile does not.
    if (current.empty() || current == profiles->defaultProfilePath(uuid) || current.size() > 512) {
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
    const qprofile::DisplayProfileHook* profiles = displayProfiles();
    const std::optional<std::string> uuid = profiles ? profiles->displayUuid(display) : std::nullopt;
    // The order of the tests matters: uuid is only set when profiles is not null, so it guards the
    // call through the pointer.
    const bool ok = uuid && !path.isEmpty() && profiles->setDisplayProfile(*uuid, QFile::encodeName(path).toStdString());
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

unsigned tsk_ColorProfile_OSX::displayAtPoint(QPoint point) {
    const qprofile::DisplayProfileHook* profiles = displayProfiles();
    const std::vector<uint32_t> ids = profiles ? profiles->displaysAtPoint(point.x(), point.y()) : std::vector<uint32_t>();
    return ids.empty() ? 0 : ids.front();
}

QString tsk_ColorProfile_OSX::lookup(QString& cache, short domain) {
    // Empty means not yet known. A folder that could not be had is not stored, so the next call
    // tries again.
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
    // The enum's numbers are not the short domain codes: 2 is system, 1 local, and every other
    // value falls to the user's folder.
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
    // The extra byte is for the closing zero: "/usr/share/color/icc" has 20 bytes and needs a size
    // of at least 21. On failure the buffer is left unwritten.
    if (folder.isEmpty() || !buffer || unsigned(folder.size()) + 1 > size)
        return -1;
    std::memcpy(buffer, folder.constData(), size_t(folder.size()) + 1);
    return 0;
}

QString tsk_ColorProfile_OSX::profileGenericRGBPath() {
    // Only joins folder and name; whether the file exists is not checked.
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
    // An emptied string makes the next lookup ask folderOf again.
    sUser.clear();
    sLocal.clear();
    sSystem.clear();
}
