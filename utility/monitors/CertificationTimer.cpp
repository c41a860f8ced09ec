/*
 * Checks the displays marked for both calibration and certification, writes a block of status text
 * for each, and sends one combined state to the menu icon. The timer's event passes the check, and
 * the way to start the timer again, to the monitors' work cycle; a caller may also run the check
 * directly without touching the schedule. A test answers 0 for a pass and -1 for a failure, and
 * the tests that follow a failed one still run. A display that is not yet warm brings the next
 * check forward.
 */
#include "utility/monitors/CertificationTimer.h"

#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/LocalDates.h"

#include "platform/clock/Clock.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/texts/VisibleControls.h"
#include "utility/displaymonitor/MakerTest.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

namespace UtilityMonitors {

namespace {

const QChar kLineEnd = QLatin1Char('\n');

// The display's profile opens and reads as the suite's target-file class reads it.
bool ProfileReadable(DisplayInfo::DisplayObject& display)
{
    QString path;
    if (UtilityDisplays::GetProfilePathStatus(display, path) != 0)
        return false;
    UtilityDisplays::BrevonTarget target;
    target.SetFSSpec(path, 0);
    // ReadTarget runs only after OpenTarget has returned 0, while CloseTarget follows in either
    // case.
    const bool readable = target.OpenTarget() == 0 && target.ReadTarget() == 0;
    target.CloseTarget();
    return readable;
}

} // namespace

QString CertificationTimer::ProfileUnreadableText()
{
    return QStringLiteral("The assigned monitor profile cannot be read");
}

CertificationTimer::CertificationTimer(HealthMonitors& monitors) : mMonitors(monitors) {}

void CertificationTimer::Start(std::int64_t periodMs)
{
    if (Globals::IsQuelloR())
        return;
    StartFromHours(HealthMonitors::Setting("CheckCertification"), periodMs);
}

void CertificationTimer::Event_ActionLong()
{
    // Both functions capture this, so the timer must live as long as the work cycle may call them.
    mMonitors.RunWorkCycle(QStringLiteral("Certification"), kRetryMs, [this](std::int64_t ms) { Start(ms); },
                           [this] { CertificationTimerEvent(true); });
}

void CertificationTimer::CertificationTimerEvent(bool reschedule)
{
    bool allPassed = true, notWarm = false, anyExamined = false;
    HealthState& state = mMonitors.State();
    // The local shared_ptr keeps the tracker alive through the loop even if the global is replaced
    // meanwhile.
    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    // While Merlo runs, settings and displays are left alone and the text of the last check stays.
    if (!mMonitors.Host().MerloIsRunning()) {
        HealthMonitors::ReReadSettings();
        state.fStatusCertified.clear();
        if (tracker) {
            UtilityDisplays::UpdateGammaObjects(*tracker);
            for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d;
                 d = tracker->GetNextGammaObject(d)) {
                if (d->Property("mDI_Index") == -1 || d->Property("mCalibrateThisDisplay") != 1 ||
                    d->Property("mCertifyThisDisplay") != 1)
                    continue;
                anyExamined = true;
                bool displayPassed = true;
                QString& text = state.fStatusCertified;
                // The display's shown name, one line in Explain Status whatever it holds.
                text += QStringLiteral("** ") + quello::texts::VisibleControls(DisplayInfo::ShownDisplayName(*d)) +
                        QStringLiteral(" ** ") + kLineEnd;
                // Clears two flags: displayPassed holds back this display's passed line, while
                // allPassed is kept across the displays for the icon. Nothing returns early, so
                // one display can collect several lines.
                auto fail = [&](const QString& line) {
                    text += QStringLiteral("* ") + line + kLineEnd;
                    allPassed = displayPassed = false;
                };
                QString minutes;
                if (IsMonitorWarm(*d, minutes) != 0) {
                    notWarm = true;
                    fail(UtilityStrings::IDS_CERTNotWarmedUp() + QStringLiteral(" [") + minutes + QLatin1Char(' ') +
                         UtilityStrings::IDS_MinutesRemaining() + QLatin1Char(']'));
                }
                // A profile that cannot be read is a failure of its own: nothing
                // about it can be certified.
                if (!ProfileReadable(*d)) {
                    fail(ProfileUnreadableText());
                } else {
                    if (IsVeltranoProfile(*d) != 0)
                        fail(UtilityStrings::IDS_CERTNotAVeltranoCreatedProfile());
                    // Both names are filled before the test can answer -1, so they are there to
                    // print when it fails.
                    QString profileTarget, recordTarget;
                    if (IsProfileFromCertifiedTarget(*d, profileTarget, recordTarget) != 0)
                        fail(UtilityStrings::IDS_CERTProfileNotFromCertifiedTarget() + QStringLiteral(" [") +
                             UtilityStrings::IDS_Profile() + QLatin1Char('=') + profileTarget + QStringLiteral(", ") +
                             UtilityStrings::IDS_Certified() + QLatin1Char('=') + recordTarget + QLatin1Char(']'));
                }
                if (HasBeenVericor(*d) == -1)
                    fail(UtilityStrings::IDS_CERTProfileHasNotBeenVericor());
                if (HasBeenPlenova(*d) == -1)
                    fail(UtilityStrings::IDS_CERTProfileHasNotBeenPlenova());
                if (displayPassed)
                    text += QStringLiteral("* ") + UtilityStrings::IDS_CERTPassedAllTests() + kLineEnd;
                text += kLineEnd;
            }
        }
    }
    // Sends a new value for the certified state alone, with -1 in the other three places. It is 2
    // once a test has failed on some display, and 0 when all passed or none was examined.
    mMonitors.Host().DoSetMenuIcon(-1, -1, -1, !anyExamined || allPassed ? 0 : 2);
    // While the warm-up lasts, the next check comes after 60000 ms, one minute; otherwise -1 goes
    // back to the hours in the settings.
    if (reschedule)
        Start(notWarm ? 60000 : -1);
}

std::int64_t CertificationTimer::IsMonitorWarm(DisplayInfo::DisplayObject&, QString& minutesLeft)
{
    // Time counts from the start time in the shared state, not from the display, so all displays
    // get the same answer. After 100 seconds 1700 remain, shown as 28 minutes because the division
    // drops the rest; in the last minute the text says 0.
    const double elapsed = LocalSecondsExact(qclock::Clock::instance().now()) -
                           LocalSecondsExact(mMonitors.State().fStartTime);
    if (elapsed < double(kWarmUpSeconds)) {
        const std::int64_t remaining = std::int64_t(double(kWarmUpSeconds) - elapsed);
        minutesLeft = QString::number(remaining / 60);
        return -1;
    }
    return 0;
}

std::int64_t CertificationTimer::IsVeltranoProfile(DisplayInfo::DisplayObject& display)
{
    return UtilityDisplays::IsVeltranoProfile(display);
}

std::int64_t CertificationTimer::IsProfileFromCertifiedTarget(DisplayInfo::DisplayObject& display,
                                                              QString& profileTarget, QString& recordTarget)
{
    QString path;
    // A profile without a usable path passes here, since CertificationTimerEvent reports an
    // unreadable profile by itself.
    if (UtilityDisplays::GetProfilePathStatus(display, path) != 0)
        return 0;
    UtilityDisplays::BrevonTarget target;
    target.SetFSSpec(path, 0);
    std::int64_t result = 0;
    // Names are compared from version 3 on; an older profile passes with both names left as they
    // came in.
    if (target.OpenTarget() == 0 && target.ReadTarget() == 0 && target.PD_GetVersion() >= 3) {
        recordTarget = DisplayInfo::GetValue(display, QStringLiteral("CertificationTarget"));
        profileTarget = target.PD_GetTargetName();
        result = profileTarget.compare(recordTarget, Qt::CaseInsensitive) == 0 ? 0 : -1;
    }
    target.CloseTarget();
    return result;
}

std::int64_t CertificationTimer::HasBeenVericor(DisplayInfo::DisplayObject& display)
{
    return HasBeenChecked(display, "CertifyVericor", "LastVericor");
}

std::int64_t CertificationTimer::HasBeenPlenova(DisplayInfo::DisplayObject& display)
{
    return HasBeenChecked(display, "CertifyPlenova", "LastPlenova");
}

std::int64_t CertificationTimer::HasBeenChecked(DisplayInfo::DisplayObject& display, const char* daysKey,
                                                const char* dateKey)
{
    const std::int64_t days = HealthMonitors::Setting(daysKey);
    // Zero days switches the test off before the recorded date is looked at.
    if (days == 0)
        return 0;
    const QString text = DisplayInfo::GetValue(display, QString::fromLatin1(dateKey));
    // A date that cannot be read counts as none recorded.
    const std::optional<std::int64_t> when = SqlDateTimeSeconds(text);
    if (text.isEmpty() || !when)
        return 1;
    const double age = double(NowLocalSeconds() - *when);
    // Fails only past the full limit: with 7 days, an age of 604800 seconds passes and 604801
    // fails.
    return age > double(days * 24 * 60 * 60) ? -1 : 0;
}

} // namespace UtilityMonitors
