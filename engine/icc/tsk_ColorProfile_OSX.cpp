#include "engine/icc/tsk_ColorProfile_OSX.h"

#include <cstring>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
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
    int displays = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                       ? int(QGuiApplication::screens().size())
                       : 0;
    if (int(n) >= displays || n >= 20)
        return false;
    // No display has a custom profile that the engine can see.
    Q_UNUSED(path);
    if (error)
        *error = -1;
    return false;
}

bool tsk_ColorProfile_OSX::setSysProfile(unsigned, const QString&, int* error) {
    if (error)
        *error = -1;
    return false;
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
