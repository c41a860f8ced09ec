#pragma once
// The room-light timer: a reading with the sensor every few minutes, the last
// five readings, their level names, the room-light status text and icon state,
// then a room-light profile switching pass.

#include "utility/displaymonitor/SingleShotTimer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace UtilityMonitors {

class HealthMonitors;

// One reading of the sensor; only Y is used.
struct XYZColor {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

class AmbientLightTimer {
public:
    static constexpr std::int64_t kRetryMs = 60000;

    // What one sensor sequence came to.
    enum class Reading { Stored, Failed, SensorBusy };

    explicit AmbientLightTimer(HealthMonitors& monitors);

    // -1: the "MeasureAmbient" minutes; below 1 minute the timer stops.
    void Start(std::int64_t periodMs);
    void SetPeriod(std::int64_t periodMs);
    void Stop();
    // Answers whether it was enabled.
    bool Disable();
    void Enable() { fEnabled = true; }
    bool IsRunning() const { return mTimer.IsRunning(); }
    std::int64_t PeriodMs() const { return mTimer.PeriodMs(); }

    void Event_Action();
    void AmbientLightTimerEvent();
    void ClearMeasurements();
    void StoreValue(const XYZColor& reading);
    // The average of the stored values, truncated; -1 when none is stored.
    std::int64_t GetAverageLevel() const;
    // "Room Light Level: " and the level's name; name receives the name alone.
    static QString GetLightLevelString(float level, QString& name);
    // The room-light status text; warning tells whether the compared levels differ.
    QString GetStatus(bool& warning);

    // One sensor sequence under the sensor busy lock.
    Reading TakeMeasurement();
    // The sensor sequence from creating the sensor object to its release (the busy
    // lock is the caller's): Read when the second reading went into reading.
    // whileOpen runs before the object is released. Also the manual measurement's.
    enum class SensorStep { Read, NoSensor, NotFound, ReadFailed };
    SensorStep ReadSensor(XYZColor& reading, const std::function<void(SensorStep, const XYZColor&)>& whileOpen = {});

    std::array<std::int64_t, 5> fAmbientVals{};
    bool fEnabled = true;

private:
    HealthMonitors& mMonitors;
    UtilityDisplays::SingleShotTimer mTimer;
};

} // namespace UtilityMonitors
