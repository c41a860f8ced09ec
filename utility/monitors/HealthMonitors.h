#pragma once
// The utility's calibration-health monitors as one subsystem: the curve reload,
// the room-light measurement and profile switching, the certification check and
// the recalibration reminder, their timers, the state they keep in the
// application object, and the sensor busy lock they share. The display-
// configuration monitor reaches the curve reload and the room-light pass here.

#include "utility/monitors/HealthHost.h"

#include "platform/plugin/PluginHost.h"
#include "platform/sync/NamedMutex.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace UtilityMonitors {

class AmbientLightTimer;
class CertificationTimer;
class Hq_Access;
class LUTLoadTimer;
class RecalReminderTimer;

class HealthMonitors {
public:
    // Delays of the first runs after start-up.
    static constexpr std::int64_t kRecalReminderFirstMs = 40000;
    static constexpr std::int64_t kCertificationFirstMs = 50000;
    static constexpr std::int64_t kAmbientLightFirstMs = 60000;
    static constexpr std::int64_t kPostponeMs = 60000;
    // Curve reload after a wake and after a change of the displays.
    static constexpr std::int64_t kWakeReloadMs = 10000;
    static constexpr std::int64_t kDisplayChangeReloadMs = 15000;
    // "QuelloCBusy" held by another program: tries and the pause between them.
    static constexpr int kBusyTries = 5;
    static constexpr std::int64_t kBusyRetryTicks = 6;

    // Keeps the shared properties itself.
    explicit HealthMonitors(HealthHost& host, qplugin::Runtime& runtime = qplugin::Runtime::instance());
    // Works on the properties where state points (the application object's).
    HealthMonitors(HealthHost& host, HealthState state, qplugin::Runtime& runtime = qplugin::Runtime::instance());
    ~HealthMonitors();
    HealthMonitors(const HealthMonitors&) = delete;
    HealthMonitors& operator=(const HealthMonitors&) = delete;

    HealthHost& Host() { return mHost; }
    HealthState& State() { return mState; }
    qplugin::Runtime& Runtime() { return mRuntime; }

    LUTLoadTimer& LUTLoad() { return *mLUTLoad; }
    AmbientLightTimer& AmbientLight() { return *mAmbientLight; }
    CertificationTimer& Certification() { return *mCertification; }
    RecalReminderTimer& RecalReminder() { return *mRecalReminder; }

    // The start-up's starts: reminder after 40 s, certification after 50 s, room
    // light after 60 s. The curve-reload timer stays idle.
    void StartTimers();

    // The host object the plug-ins call back; its error reports tell a failed
    // curve reload. Null until the application sets it.
    void SetHostObject(Hq_Access* object) { mHostObject = object; }
    Hq_Access* HostObject() const { return mHostObject; }

    // A numeric setting's whole part; 0 without a settings store or for no number.
    static std::int64_t Setting(const char* key);
    static QString SettingText(const char* key);
    static void ReReadSettings();

    // The common work cycle of the job timers: debug signals, postponement while
    // another program runs or the profile browser is open, the busy semaphore or
    // a retry after retryMs, the work.
    void RunWorkCycle(const QString& spokenName, std::int64_t retryMs, const std::function<void(std::int64_t)>& start,
                      const std::function<void()>& work);

    // The sensor busy lock "QuelloCBusy". Held by another program, it is tried a
    // few times over a moment, then the sensor counts as busy: false. False at once
    // when no lock file can be had, with the file and the reason in
    // BusyLockUnavailable().
    bool DoMutexSetBusy();
    const QString& BusyLockUnavailable() const { return mBusyUnavailable; }
    void DoMutexClearBusy();

    // Curve reload after a change of the displays: always, replacing a pending one.
    void ScheduleCurveReload(std::int64_t delayMs);
    // Curve reload after the computer woke: 10 s later, marked as one after wake,
    // only when none is pending.
    void ScheduleWakeReload();

    // Room-light profile switching.
    bool DoEvalRoomLightSwitching(const QString& profileName, QString& newName);
    void DoRefreshRLSDisplays(bool checkDisplays);

    // Room light from the status menu and the welcome notification.
    void TakeManualMeasurement();
    bool IsSensorAvailable();

private:
    HealthMonitors(HealthHost& host, qplugin::Runtime& runtime, std::unique_ptr<HealthStateValues> own,
                   const HealthState* shared = nullptr);

    HealthHost& mHost;
    qplugin::Runtime& mRuntime;
    std::unique_ptr<HealthStateValues> mOwnState;
    HealthState mState;
    Hq_Access* mHostObject = nullptr;
    qsync::NamedMutex mBusy{"QuelloCBusy"};
    QString mBusyUnavailable;
    std::unique_ptr<LUTLoadTimer> mLUTLoad;
    std::unique_ptr<AmbientLightTimer> mAmbientLight;
    std::unique_ptr<CertificationTimer> mCertification;
    std::unique_ptr<RecalReminderTimer> mRecalReminder;
    // The switching runs on a timer: a profile store that cannot be written is said
    // once a run, not at every switch.
    bool mProfileNotStoredTold = false;
};

// The level limits of the room-light readings.
float AmbientVeryLowLevel();
float AmbientModeratelyLowLevel();
float AmbientMediumLevel();
float AmbientHighLevel();

} // namespace UtilityMonitors
