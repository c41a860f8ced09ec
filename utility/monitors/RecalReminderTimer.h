#pragma once
// The recalibration reminder: for every display the main calibration program
// calibrates, whether its last calibration is older than the reminder period. A
// due display gets an alert at most once a day, the calibration section of the
// status report and the recalibration state of the status icon.

#include "utility/monitors/LongTimer.h"

#include "shared/displays/DisplayObject.h"

#include <QString>

#include <cstdint>
#include <map>

namespace UtilityMonitors {

class HealthMonitors;

class RecalReminderTimer : public LongTimer {
public:
    static constexpr std::int64_t kRetryMs = 40000;

    explicit RecalReminderTimer(HealthMonitors& monitors);

    // -1: the "CheckRecalibration" hours; otherwise milliseconds. Below 1 hour the
    // timer stops.
    void Start(std::int64_t periodMs);
    // One check of every display; reschedule re-arms the timer.
    void RecalReminderTimerEvent(bool reschedule);
    // True when fewer than one whole day of the period is left; daysLeft is -1
    // for a display never calibrated.
    bool CheckReminder(DisplayInfo::DisplayObject& display, std::int64_t days, std::int64_t& daysLeft);

    // When the alert was last shown for a display (local seconds since 1904), by
    // the display's UUID, so that an alert stays with its display when the
    // arrangement changes.
    std::map<QString, std::int64_t> fLastAlertTime;

protected:
    void Event_ActionLong() override;

private:
    HealthMonitors& mMonitors;
};

} // namespace UtilityMonitors
