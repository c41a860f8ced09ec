/*
 * Holds the health timers together around one shared state and gives them their common working
 * rules. A timer event that enters RunWorkCycle either gets a new delay through the start callback
 * or does its job while holding the global semaphore. The sensor busy lock is separate from that
 * semaphore, and its state is mirrored in fMutexBusyEntered. The two Schedule methods set a flag
 * before they arm the curve reload, which reads the flag for its log lines and clears it
 * afterwards.
 */
#include "utility/monitors/HealthMonitors.h"

#include "utility/monitors/AmbientLightTimer.h"
#include "utility/monitors/CertificationTimer.h"
#include "utility/monitors/LUTLoadTimer.h"
#include "utility/monitors/RecalReminderTimer.h"

#include "platform/timer/TimerService.h"
#include "shared/settings/QCU_Prefs.h"
#include "utility/state/Globals.h"

namespace UtilityMonitors {

HealthMonitors::HealthMonitors(HealthHost& host, qplugin::Runtime& runtime)
    : HealthMonitors(host, runtime, std::make_unique<HealthStateValues>())
{
}

HealthMonitors::HealthMonitors(HealthHost& host, HealthState state, qplugin::Runtime& runtime)
    : HealthMonitors(host, runtime, nullptr, &state)
{
}

// Both public constructors end here, with either own or shared set. mOwnState must be declared
// before mState, because View() returns references into the object it holds.
HealthMonitors::HealthMonitors(HealthHost& host, qplugin::Runtime& runtime, std::unique_ptr<HealthStateValues> own,
                               const HealthState* shared)
    : mHost(host),
      mRuntime(runtime),
      mOwnState(std::move(own)),
      mState(shared ? *shared : mOwnState->View()),
      mLUTLoad(std::make_unique<LUTLoadTimer>(*this)),
      mAmbientLight(std::make_unique<AmbientLightTimer>(*this)),
      mCertification(std::make_unique<CertificationTimer>(*this)),
      mRecalReminder(std::make_unique<RecalReminderTimer>(*this))
{
}

HealthMonitors::~HealthMonitors()
{
    if (mState.fMutexBusyEntered)
        DoMutexClearBusy();
}

void HealthMonitors::StartTimers()
{
    mRecalReminder->Start(kRecalReminderFirstMs);
    mCertification->Start(kCertificationFirstMs);
    mAmbientLight->Start(kAmbientLightFirstMs);
}

// LUTLoadTimer::Start takes the 0 of an absent store as a setting below 1.
std::int64_t HealthMonitors::Setting(const char* key)
{
    return Globals::gPrefs ? Globals::gPrefs->GetValueInteger(QString::fromUtf8(key)) : 0;
}

QString HealthMonitors::SettingText(const char* key)
{
    return Globals::gPrefs ? Globals::gPrefs->GetValue(QString::fromUtf8(key)) : QString();
}

void HealthMonitors::ReReadSettings()
{
    if (Globals::gPrefs)
        Globals::gPrefs->ReadFile();
}

void HealthMonitors::RunWorkCycle(const QString& spokenName, std::int64_t retryMs,
                                  const std::function<void(std::int64_t)>& start, const std::function<void()>& work)
{
    if (Globals::DEBUG_)
        Globals::BugSpeak(spokenName);
    if (Globals::gPlaySounds)
        Globals::PlayClick();
    if (mHost.MerloIsRunning() || mHost.TarselIsRunning() || mHost.DoingProfileManagement()) {
        start(kPostponeMs);
        return;
    }
    Globals::Semaphore& busy = *Globals::gSemaphore;
    // A taken semaphore is not waited for: the timer comes back after retryMs, 30 s for the curve
    // reload.
    if (!busy.TrySignal()) {
        start(retryMs);
        Globals::BugSpeak(spokenName + QStringLiteral(" had to wait"));
        return;
    }
    // No start follows the work, since the job itself decides whether its timer runs again.
    work();
    busy.Release();
}

bool HealthMonitors::DoMutexSetBusy()
{
    mBusyUnavailable.clear();
    for (int attempt = 0; attempt < kBusyTries; ++attempt) {
        // 6 ticks of 1/60 s make 100 ms. The first try has no pause, so five tries spend about 400
        // ms waiting.
        if (attempt > 0)
            qtimer::TimerService::instance().allowEventsFor(kBusyRetryTicks * 1000 / 60);
        std::string why;
        switch (mBusy.tryEnter(&why)) {
        case qsync::NamedMutex::Entry::Entered:
            mState.fMutexBusyEntered = true;
            return true;
        case qsync::NamedMutex::Entry::Unavailable:
            // No program holds it, and waiting will not change that.
            mBusyUnavailable = QString::fromStdString(why);
            return false;
        case qsync::NamedMutex::Entry::HeldElsewhere:
            break;
        }
    }
    return false;
}

void HealthMonitors::DoMutexClearBusy()
{
    mBusy.unlock();
    mState.fMutexBusyEntered = mBusy.isHeld();
}

void HealthMonitors::ScheduleCurveReload(std::int64_t delayMs)
{
    mLUTLoad->Stop();
    mState.fChangedScreenParameters = true;
    mLUTLoad->Start(delayMs);
}

void HealthMonitors::ScheduleWakeReload()
{
    // A reload already pending (after a change of the displays, or a postponed
    // one) keeps its time, and the flag keeps its value.
    if (mLUTLoad->IsRunning())
        return;
    // The log wording tests this flag before fChangedScreenParameters. If the displays change
    // while a wake reload is pending, both flags are set and the lines still name the wake.
    mState.fWakingFromSleep = true;
    mLUTLoad->Start(kWakeReloadMs);
}

float AmbientVeryLowLevel()
{
    return 3.0f;
}

float AmbientModeratelyLowLevel()
{
    return 13.0f;
}

float AmbientMediumLevel()
{
    return 30.0f;
}

float AmbientHighLevel()
{
    return 65.0f;
}

} // namespace UtilityMonitors
