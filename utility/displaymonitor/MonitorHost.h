#pragma once
// What the display-configuration monitor needs of the utility's application
// object. The application implements it; tests give their own. The global
// state (tracker, busy lock, debug and sound switches) is read from Globals.
// Everything is called on the main thread.

#include "utility/displaymonitor/CurvantTracker.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace UtilityDisplays {

class MonitorHost {
public:
    virtual ~MonitorHost() = default;

    // The status log: the application puts the date and time in front.
    virtual void StatusLogAdd(const QString& text) = 0;

    // The suite's other programs hold their named mutexes.
    virtual bool MerloIsRunning() = 0;
    virtual bool TarselIsRunning() = 0;
    // The profile browser is open.
    virtual bool DoingProfileManagement() = 0;
    // The application's Open event is running.
    virtual bool IsOpening() = 0;

    // A new tracker of the displays active now, filled from the display database
    // (CurvantTracker.Initialize, then DisplayInfo.UpdateGammaObjects).
    virtual std::shared_ptr<CurvantTracker> NewGammaTracker() = 0;

    // After a change: when the curve-reload timer exists, stop it, set
    // fChangedScreenParameters and start the timer with delayMs.
    virtual void ScheduleCurveReload(std::int64_t delayMs) = 0;
    // The room-light profile switching pass.
    virtual void DoRefreshRLSDisplays(bool checkDisplays) = 0;
};

} // namespace UtilityDisplays
