/*
 * Turns a profile identifier into a path inside the compiled resources and reads the bytes stored
 * there. The public interface class only forwards to tsk_ColorResource, whose path and buffer
 * functions each call initIfNeeded first, so callers need no set-up of their own.
 */
#include "engine/icc/tsk_ColorResource.h"

#include <QFile>

// The resources live in a static library; without this reference the linker could drop
// them from a program that never names them.
static void registerBuiltinProfiles() { Q_INIT_RESOURCE(BuiltinProfiles); }

const QString tsk_ColorResource::cICCProfileBasePath =
    QStringLiteral(":/tsk_Corvane/Resources/ICC Profiles/");
bool tsk_ColorResource::sInitialized = false;

QString tsk_ColorResourceIF::ICCProfilePath(eICCProfile id) {
    return tsk_ColorResource::ICCProfilePath(id);
}

QByteArray tsk_ColorResourceIF::ICCProfileBuffer(eICCProfile id) {
    return tsk_ColorResource::ICCProfileBuffer(id);
}

void tsk_ColorResource::initIfNeeded() {
    if (!sInitialized) {
        registerBuiltinProfiles();
        sInitialized = true;
    }
}

QString tsk_ColorResource::ICCProfilePath(eICCProfile id) {
    initIfNeeded();
    // Indexed by the value of eICCProfile, so the order must follow the enum: 3, eSRGB, gives
    // "sRGB Profile.icc".
    static const char* const names[] = {"Generic Lab Profile.icc", "Generic XYZ Profile.icc",
                                        "AdobeRGB1998.icc",        "sRGB Profile.icc",
                                        "KalvexRGB.icc",           "P3DCI.icc"};
    int i = static_cast<int>(id);
    // An identifier outside the table yields the bare folder path, not an empty string.
    if (i < 0 || i > 5)
        return cICCProfileBasePath;
    return cICCProfileBasePath + QLatin1String(names[i]);
}

QByteArray tsk_ColorResource::ICCProfileBuffer(eICCProfile id) {
    return ICCProfileBuffer(ICCProfilePath(id));
}

QByteArray tsk_ColorResource::ICCProfileBuffer(const QString& path) {
    initIfNeeded();
    // Only paths under the resource folder are read, so this cannot be used to load a profile from
    // disk; others give an empty array, as does a failed open.
    if (!path.startsWith(cICCProfileBasePath, Qt::CaseSensitive))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
