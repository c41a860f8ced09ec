#pragma once

// Tells whether CIE L*a*b* colours lie inside an RGB profile's gamut: each colour goes to
// the profile's device space and back (relative colorimetric), and a colour whose CIE76
// difference stays below the threshold is in gamut.

#include <QVector>

#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/tsk_ColorProfileIF.h"

class TRELMO_EXPORT tsk_GamutCheckerIF {
public:
    using LabColor = tsk_ColorimetryIF::LabColor;

    static constexpr double c_defaultDeltaE = 3.0;

    virtual ~tsk_GamutCheckerIF() = default;
    virtual bool isInited() const = 0;
    virtual bool isInGamut(const LabColor& color) const = 0;
    virtual bool isInGamut(const double* Lab) const = 0;
    virtual bool isInGamut(double L, double a, double b) const = 0;
    virtual QVector<bool> isInGamut(const QVector<LabColor>& colors) const = 0;
    virtual void isInGamut(const QVector<LabColor>& colors, QVector<bool>& results) const = 0;
    virtual double threshDeltaE() const = 0;
    virtual void setThreshDeltaE(double threshold) = 0;

    static tsk_GamutCheckerIF* createGamutChecker(const tsk_ColorProfileIF& profile, double threshold);
};
