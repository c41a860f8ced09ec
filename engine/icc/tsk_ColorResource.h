/*
 * Gives callers the built-in profiles as a resource path or as bytes, through an exported
 * interface whose static functions forward to tsk_ColorResource.
 */
#pragma once

// The ICC profiles compiled into the library's resources, named by a small identifier.

#include <QByteArray>
#include <QString>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_ColorResourceIF {
public:
    // The values index the file name table in tsk_ColorResource::ICCProfilePath; a new one needs a
    // name there and a higher bound.
    enum eICCProfile {
        eGenericLab = 0,
        eGenericXYZ = 1,
        eAdobeRGB = 2,
        eSRGB = 3,
        eKalvexRGB = 4,
        eP3DCI = 5
    };

    static QString ICCProfilePath(eICCProfile id);
    static QByteArray ICCProfileBuffer(eICCProfile id);
};

class tsk_ColorResource : public tsk_ColorResourceIF {
public:
    static const QString cICCProfileBasePath;

    static QString ICCProfilePath(eICCProfile id);
    static QByteArray ICCProfileBuffer(eICCProfile id);
    static QByteArray ICCProfileBuffer(const QString& path);
    static void initIfNeeded();

private:
    static bool sInitialized;
};
