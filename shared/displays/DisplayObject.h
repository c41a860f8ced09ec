#pragma once
// What the display database and the profile look-ups use of a display's
// calibration object and of the display tracker that holds one per active
// display. The programs reach both through the calibration plug-in
// (PluginDisplayObject.h); tests give their own.

#include <QString>

#include <cstdint>
#include <string_view>

namespace DisplayInfo {

struct MonitorBounds {
    std::int64_t top = 0;
    std::int64_t left = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t depth = 0;
};

struct AmbientLight {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

class DisplayObject {
public:
    virtual ~DisplayObject() = default;

    // The object's 32-bit integer properties by name: "mDI_Index", "mDisplayType",
    // "mDisplayTechnology", "mBacklightTechnology", "mCalibrateThisDisplay",
    // "mCertifyThisDisplay", "mHasBrightness", "mHasContrast", "mHasBacklight",
    // "mHasKelvinPresets", "mHasKelvinSlider", "mHasRGBSliders", "mGrayBalanced".
    virtual std::int32_t Property(std::string_view name) = 0;
    virtual void SetProperty(std::string_view name, std::int32_t value) = 0;

    virtual std::uint32_t GetMonitorHandle() = 0;
    // The display's product name as the calibration object reports it.
    virtual QString GetMonitorName() { return QStringLiteral("UNKNOWN"); }
    virtual QString GetDeviceUUIDString() = 0;
    virtual MonitorBounds GetMonitorBounds() = 0;
    virtual std::int32_t GetMonitorType() = 0;
    virtual void SetMonitorType(std::int32_t type) = 0;
    virtual QString GetTargetName() = 0;
    virtual void GetProfileName(QString& name, QString& extension) = 0;
    virtual QString GetProfilePath() = 0;
    virtual AmbientLight GetAmbientLight() = 0;
};

class DisplayTracker {
public:
    virtual ~DisplayTracker() = default;
    // Null when the tracker holds no display.
    virtual DisplayObject* GetFirstGammaObject() = 0;
    // The display after the given one; null after the last.
    virtual DisplayObject* GetNextGammaObject(DisplayObject* object) = 0;
};

} // namespace DisplayInfo
