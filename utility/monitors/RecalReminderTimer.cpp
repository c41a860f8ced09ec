/*
 * Checks how many days each calibrated display has left, and alerts when the period is used up.
 * When the long wait ends, the work cycle runs RecalReminderTimerEvent, which walks the displays
 * of the shared tracker and asks CheckReminder about each. The result goes into the shared status
 * text, the menu icon and the choice of the next wait. Alert times outlive a single check, so that
 * repeated checks do not repeat the alert.
 */
#include "utility/monitors/RecalReminderTimer.h"

#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/LocalDates.h"

#include "shared/displays/DisplayInfo.h"
#include "shared/texts/VisibleControls.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include <cmath>

namespace UtilityMonitors {

namespace {

const QChar kLineEnd = QLatin1Char('\n');

} // namespace

RecalReminderTimer::RecalReminderTimer(HealthMonitors& monitors) : mMonitors(monitors)
{
    fLastAlertTime.clear();
}

void RecalReminderTimer::Start(std::int64_t periodMs)
{
    StartFromHours(HealthMonitors::Setting("CheckRecalibration"), periodMs);
}

void RecalReminderTimer::Event_ActionLong()
{
    mMonitors.RunWorkCycle(QStringLiteral("Reminder"), kRetryMs, [this](std::int64_t ms) { Start(ms); },
                           [this] { RecalReminderTimerEvent(true); });
}

void RecalReminderTimer::RecalReminderTimerEvent(bool reschedule)
{
    const std::int64_t now = NowLocalSeconds();
    // Stays false when the check below is skipped, so the icon then gets state 0 and the next wait
    // is the setting's hours.
    bool anyDue = false;
    HealthState& state = mMonitors.State();
    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    if (fEnabled && !mMonitors.Host().MerloIsRunning()) {
        state.fStatusCalibration.clear();
        // The settings are read again before RecalDays is used, so a changed period counts from
        // this check on.
        HealthMonitors::ReReadSettings();
        const std::int64_t days = HealthMonitors::Setting("RecalDays");
        if (days != 0 && tracker) {
            UtilityDisplays::UpdateGammaObjects(*tracker);
            for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d;
                 d = tracker->GetNextGammaObject(d)) {
                if (d->Property("mDI_Index") == -1 || d->Property("mCalibrateThisDisplay") != 1)
                    continue;
                // Named as the browser's title names it: the user's name for it, else
                // its name now (its connector where it names itself nowhere).
                const QString name = DisplayInfo::ShownDisplayName(*d);
                const QString key = d->GetDeviceUUIDString();
                std::int64_t daysLeft = -1;
                const bool due = CheckReminder(*d, days, daysLeft);
                QString& text = state.fStatusCalibration;
                text += QStringLiteral("** ") + quello::texts::VisibleControls(name) + QStringLiteral(" ** ") + kLineEnd;
                if (due) {
                    anyDue = true;
                    const auto last = fLastAlertTime.find(key);
                    // A due display is checked again after a minute, but alerted again only when
                    // more than 86,400 s have passed since its last alert.
                    if (last == fLastAlertTime.end() || now - last->second > kSecondsPerDay) {
                        (void)mMonitors.Host().DoAlert(UtilityStrings::kWarningRecalPeriod() + QStringLiteral(" (") +
                                                           name + QLatin1Char(')'),
                                                       false, false, true);
                        fLastAlertTime[key] = now;
                    }
                    text += QStringLiteral("* ") + UtilityStrings::kWarningRecalPeriod() + kLineEnd;
                } else {
                    // Forgetting the alert time lets the display be alerted at once when it next
                    // falls due, even within the same day.
                    fLastAlertTime.erase(key);
                    text += QStringLiteral("* ") +
                            (daysLeft < 0 ? UtilityStrings::IDS_NeverCalibrated()
                                          : QString::number(daysLeft) + QLatin1Char(' ') + UtilityStrings::IDS_DaysToGo()) +
                            kLineEnd;
                }
                text += kLineEnd;
            }
        }
    }
    mMonitors.Host().DoSetMenuIcon(-1, -1, anyDue ? 2 : 0, -1);
    // 60000 ms is a wait of 60 s while a display is due, so a new calibration soon clears the
    // icon.
    if (reschedule)
        Start(anyDue ? 60000 : -1);
}

// A display without a readable calibration date leaves with false and daysLeft at -1, so it is
// reported as never calibrated and gets no alert.
bool RecalReminderTimer::CheckReminder(DisplayInfo::DisplayObject& display, std::int64_t days,
                                       std::int64_t& daysLeft)
{
    daysLeft = -1;
    const std::int64_t now = NowLocalSeconds();
    const QString text = DisplayInfo::GetValue(display, QStringLiteral("LastCalibrated"));
    if (text.isEmpty() || text == QStringLiteral("-1"))
        return false;
    // A date that cannot be read counts as never calibrated.
    std::optional<std::int64_t> last = SqlDateTimeSeconds(text);
    if (!last)
        return false;
    // A date after the clock's now (taken while the clock was wrong, then
    // corrected) counts as a calibration of today, not as days in hand.
    if (*last > now)
        last = now;
    const double remaining = double(*last + days * 60 * 60 * 24) - double(now);
    // Truncation drops the part day. With a period of 30 days, a calibration 28.5 days ago leaves
    // 1 and is not due, while one 29.5 days ago leaves 0 and is due.
    daysLeft = std::int64_t(std::trunc(remaining / 60 / 60 / 24));
    return days > 0 && *last > 0 && daysLeft < 1;
}

} // namespace UtilityMonitors
