#pragma once

// Transform worlds: one begun transform from a source to a destination profile under one
// rendering intent. Only the colour match makes them.

#include <QString>
#include <QStringList>

#include "engine/colour/TrelmoExport.h"

class QMutex;
class tsk_ColorProfileIF;
class tsk_ColorWorld;

class TRELMO_EXPORT tsk_ColorWorldIF {
public:
    enum eRenderingIntent {
        intentPerceptual = 0,
        intentRelativeColorimetric = 1,
        intentSaturation = 2,
        intentAbsoluteColorimetric = 3,
        intentRelativeColorimetricBPC = 4
    };

    static const QString cAdobeCMM;

    static tsk_ColorWorld* createMatchWorld(const tsk_ColorProfileIF* source,
                                            const tsk_ColorProfileIF* destination,
                                            eRenderingIntent intent);
    static bool enumCMMs(QStringList* names, QStringList* ids);
    static bool selectCMM(const QString& name);
    static QString selectedCMM();
    static QMutex* mutex();
};
