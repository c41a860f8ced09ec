#pragma once
// What the calibration-health monitors need of the utility's application object,
// and the state of the application object that they own. The application
// implements the host; tests give their own. Everything runs on the main thread.

#include <QString>

#include <chrono>
#include <cstdint>

namespace UtilityMonitors {

class HealthHost {
public:
    virtual ~HealthHost() = default;

    // The status log: the application puts the date and time in front.
    virtual void StatusLogAdd(const QString& text) = 0;
    // The suite's other programs hold their named mutexes.
    virtual bool MerloIsRunning() = 0;
    virtual bool TarselIsRunning() = 0;
    // The profile browser is open.
    virtual bool DoingProfileManagement() = 0;
    // The four states of the status icon (room light, curve reload, recalibration,
    // certification); -1 leaves a state as it is.
    virtual void DoSetMenuIcon(std::int64_t ambient, std::int64_t lut, std::int64_t recal, std::int64_t certified) = 0;
    // The utility's modal alert; True when the user cancelled.
    virtual bool DoAlert(const QString& text, bool withDontShowBox, bool withCancel, bool autoDismiss) = 0;
    // The utility's modal error window (Utils.DisplayError).
    virtual void DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line,
                              bool fatal, std::int64_t infoID) = 0;
    // The utility's own process: visible, brought to the front, shown or hidden.
    virtual bool IsMyProcessVisible() = 0;
    virtual void DoActivate() = 0;
    virtual void DoSetVisibility(bool visible) = 0;
    // A check of the display-configuration monitor, when the monitor exists.
    virtual void MonitorMonitorsEvent() = 0;
};

// Where the application object keeps the properties the health monitors read
// and write. The monitors work on the application's own fields through these
// references, so the status report, the settings dialog and the monitors see one
// value.
struct HealthState {
    QString& fStatusAmbient;
    QString& fStatusCertified;
    QString& fStatusCalibration;
    std::int64_t& fCurrentAmbientAverageVal;
    std::int64_t& fExactSensor;
    bool& fIsInRLSSet;
    bool& fWakingFromSleep;
    bool& fChangedScreenParameters;
    // The monitors' own sensor busy lock "QuelloCBusy" is held (a lock object of
    // their own, apart from the status menu's).
    bool fMutexBusyEntered = false;
    // The moment of start-up; the certification's warm-up counts from it.
    std::chrono::system_clock::time_point fStartTime;
};

// The same properties kept by the monitors themselves, for a monitor set without
// an application object.
struct HealthStateValues {
    QString fStatusAmbient;
    QString fStatusCertified;
    QString fStatusCalibration;
    std::int64_t fCurrentAmbientAverageVal = -1;
    std::int64_t fExactSensor = 0;
    bool fIsInRLSSet = false;
    bool fWakingFromSleep = false;
    bool fChangedScreenParameters = false;

    HealthState View()
    {
        return {fStatusAmbient,   fStatusCertified, fStatusCalibration,       fCurrentAmbientAverageVal,
                fExactSensor,     fIsInRLSSet,      fWakingFromSleep,         fChangedScreenParameters,
                false,            {}};
    }
};

} // namespace UtilityMonitors
