#pragma once
// The display-analysis program's one access point to the colorimeter: chooses
// the driver of this installation's sensor model, opens it after waiting while
// the menu-bar utility holds the sensor, runs its dark calibration, and takes one
// XYZ reading at a time in the display type of the measured display, corrected
// for the OLED and Mini-LED types on the sensors that have no calibration of
// their own for them.
//
// The drivers are the sensor plug-in's classes, reached through the plug-in
// runtime by declaration.
//
// Unlike a black reading, a reading that could not be taken is an error:
// Measure throws SensorError, with no sensor and when the driver refuses.

#include "analysis/colormath/XYZColor.h"
#include "platform/plugin/PluginHost.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace measure {

class SensorError : public std::runtime_error {
public:
    SensorError(const std::string& what, std::int64_t status) : std::runtime_error(what), mStatus(status) {}
    // The driver's status code; 0 when there was no sensor to ask.
    std::int64_t status() const { return mStatus; }

private:
    std::int64_t mStatus;
};

} // namespace measure

class Measurements {
public:
    using Matrix = std::array<std::array<double, 3>, 3>;

    explicit Measurements(qplugin::Runtime& runtime);

    // The installation's facts, set by the application at start-up: the sensor
    // model (App.m_exactSensor: 1 CQuelloR, 2 and 3 CQuelloM, else none) and
    // whether the high-brightness display type is offered (App.HasHighBrightness).
    void SetExactSensor(std::int64_t model) { mExactSensor = mModel = model; }
    std::int64_t ExactSensor() const { return mExactSensor; }
    // The model the last Init opened: the stored model, or where that names none
    // the model of the colorimeter on the bus (qsensors::sensorModelInForce).
    std::int64_t ModelInForce() const { return mModel; }
    void SetHasHighBrightness(bool has) { mHasHighBrightness = has; }
    // Whether a reading asks the driver for auto-ranging (App.UseMeasurementAutoscaling)
    // or for one read at the stored settings.
    void SetAutoscaling(bool on) { mAutoscaling = on; }
    bool Autoscaling() const { return mAutoscaling; }
    // Whether the utility holds the sensor (App.UtilityRunning); by default a
    // probe of the named mutex "QuelloCBusy".
    void SetUtilityProbe(std::function<bool()> probe) { mUtilityRunning = std::move(probe); }
    static bool UtilityRunning();

    // Main thread.
    bool Init();
    bool IsAvailable();
    bool NeedsCalibration();
    bool Calibrate();
    // The thread of the measuring test. Throws measure::SensorError.
    XYZColor Measure();

    void SynthesizeXYZ(XYZColor& reading, std::int64_t displayType);
    bool IsSynthesizingSensor();
    bool Is7264Sensor();
    bool Is7352Sensor();

    // The correction of a sensor variant for display type 5 or 6; all zero else.
    static Matrix CorrectionMatrix(bool variant7264, std::int64_t displayType);

    // The driver object; empty until the first Init.
    const qplugin::ObjectRef& Sensor() const { return mSensor; }

private:
    qplugin::Value Call(const char* declaration, std::vector<qplugin::Value>& args);
    bool IsModel(const char* className) const;

    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mSensor;
    std::int64_t mExactSensor = 0;
    std::int64_t mModel = 0;
    bool mHasHighBrightness = false;
    bool mAutoscaling = true;
    std::function<bool()> mUtilityRunning;
};
