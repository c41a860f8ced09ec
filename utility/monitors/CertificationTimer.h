#pragma once
// The certification check: for every display marked for certification, whether it
// has warmed up, whether its profile was made by the suite for the display's
// certified target, and whether its last check and full calibration are recent
// enough. It writes the certification section of the status report and the
// certification state of the status icon.

#include "utility/monitors/LongTimer.h"

#include "shared/displays/DisplayObject.h"

#include <QString>

#include <cstdint>

namespace UtilityMonitors {

class HealthMonitors;

class CertificationTimer : public LongTimer {
public:
    static constexpr std::int64_t kRetryMs = 50000;
    static constexpr std::int64_t kWarmUpSeconds = 1800;

    explicit CertificationTimer(HealthMonitors& monitors);

    // -1: the "CheckCertification" hours; otherwise milliseconds. Below 1 hour the
    // timer stops; with the newest main program it is never armed.
    void Start(std::int64_t periodMs);
    // One check of every display; reschedule re-arms the timer.
    void CertificationTimerEvent(bool reschedule);

    // 0 passes, -1 fails; the two date tests answer 1 when no date is recorded.
    std::int64_t IsMonitorWarm(DisplayInfo::DisplayObject& display, QString& minutesLeft);
    std::int64_t IsVeltranoProfile(DisplayInfo::DisplayObject& display);
    std::int64_t IsProfileFromCertifiedTarget(DisplayInfo::DisplayObject& display, QString& profileTarget,
                                              QString& recordTarget);
    std::int64_t HasBeenVericor(DisplayInfo::DisplayObject& display);
    std::int64_t HasBeenPlenova(DisplayInfo::DisplayObject& display);

    // The status-log text of a display whose profile cannot be read.
    static QString ProfileUnreadableText();

protected:
    void Event_ActionLong() override;

private:
    std::int64_t HasBeenChecked(DisplayInfo::DisplayObject& display, const char* daysKey, const char* dateKey);

    HealthMonitors& mMonitors;
};

} // namespace UtilityMonitors
