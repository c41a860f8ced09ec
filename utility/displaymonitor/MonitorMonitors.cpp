/*
 * Notices display changes and keeps the shared tracker in step with the displays present. A timer
 * shot, brought forward by a system report, leads to MonitorMonitorsEvent; there DetectChange
 * compares, logs and builds the tracker, and Install puts tracker and configuration in use
 * together under the busy lock. While that lock is held, the change waits in mPending, later
 * comparisons go against it, and a second timer retries. The main timer is single-shot, so both
 * ways through Event_Action have to arm it again.
 */
#include "utility/displaymonitor/MonitorMonitors.h"

#include "shared/displays/DisplayNaming.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include <algorithm>

namespace UtilityDisplays {

void DisplayConfig::Set(const QString& name, const RectObject& rect, std::uint32_t id, const QString& shown)
{
    for (Entry& e : mEntries)
        if (e.name == name) {
            e.rect = rect;
            e.id = id;
            e.shown = shown;
            return;
        }
    mEntries.push_back(Entry{name, rect, id, shown});
}

// The pointer leads into mEntries, so a later Set or assignment can leave it dangling; use it at
// once.
const RectObject* DisplayConfig::Find(const QString& name) const
{
    for (const Entry& e : mEntries)
        if (e.name == name)
            return &e.rect;
    return nullptr;
}

const RectObject* DisplayConfig::Find(std::uint32_t id, const QString& name) const
{
    if (id != 0)
        for (const Entry& e : mEntries)
            if (e.id == id)
                return &e.rect;
    // An entry with an id is never matched by name. If known display 7 was second and display 9
    // now has its name, the answer is null and the caller sees a new display.
    for (const Entry& e : mEntries)
        if (e.id == 0 && e.name == name)
            return &e.rect;
    return nullptr;
}

std::int64_t DisplayConfig::PositionOf(const DisplayConfig& other, std::int64_t position) const
{
    const Entry& wanted = other.mEntries.at(std::size_t(position));
    for (std::size_t k = 0; k < mEntries.size(); ++k) {
        const Entry& e = mEntries[k];
        if (wanted.id != 0 ? e.id == wanted.id : e.id == 0 && e.name == wanted.name)
            return std::int64_t(k);
    }
    return -1;
}

MonitorMonitors::MonitorMonitors(MonitorHost& host)
    : mHost(host),
      mTimer([this] { Event_Action(); }),
      mPendingTimer([this] {
          // Install arms this timer again when the lock is still held, so the retries go on once a
          // second until one succeeds.
          if (InstallPending() && !mHost.IsOpening())
              mHost.DoRefreshRLSDisplays(false);
      })
{
    Stop();
    fEnabled = true;
    mWatch = qdisplay::DisplayServices::instance().watchChanges(
        [this](bool outputWentAway) { DisplaysReported(outputWentAway); });
}

void MonitorMonitors::DisplaysReported(bool outputWentAway)
{
    // Noted before the early returns, and a later report with false does not wipe out an earlier
    // true.
    mOutputWentAway = mOutputWentAway || outputWentAway;
    if (mChecking) {
        mReportedWhileChecking = true;
        return;
    }
    // A stopped monitor stays stopped; what went away is seen at its next check.
    if (!mTimer.IsRunning() || mCheckBroughtForward)
        return;
    // Arm restarts the wait, so without this mark a run of reports would keep pushing the check
    // off. Reports at 0, 200 and 400 ms give one check at 500 ms.
    mCheckBroughtForward = true;
    mTimer.Arm(kReportedChangeMs);
}

void MonitorMonitors::Start(std::int64_t periodMs)
{
    // Every re-arming (after a check, a postponement or a click's check) lets the
    // next report bring the check forward again.
    mCheckBroughtForward = false;
    periodMs = periodMs == -1 ? kDefaultPeriodMs : periodMs;
    if (std::exchange(mReportedWhileChecking, false) && !mChecking) {
        mCheckBroughtForward = true;
        // A report during the last check shortens this wait: 60000 becomes 500, while a requested
        // 200 stays 200.
        periodMs = std::min(periodMs, kReportedChangeMs);
    }
    mTimer.Arm(periodMs);
}

void MonitorMonitors::SetPeriod(std::int64_t periodMs)
{
    mTimer.SetPeriod(periodMs);
}

void MonitorMonitors::Stop()
{
    mCheckBroughtForward = false;
    // Only the check timer stops; a kept-back tracker is still retried by mPendingTimer.
    mTimer.Stop();
}

void MonitorMonitors::Event_Action()
{
    if (Globals::DEBUG_ || Globals::gPlaySounds)
        Globals::PlayClick();
    if (mHost.MerloIsRunning() || mHost.TarselIsRunning() || mHost.DoingProfileManagement()) {
        // mOutputWentAway stays set, so the postponed check still counts it.
        Start(kPostponeMs);
        return;
    }
    (void)MonitorMonitorsEvent();
}

bool MonitorMonitors::MonitorMonitorsEvent()
{
    struct CheckUnderWay {
        bool& checking;
        explicit CheckUnderWay(bool& flag) : checking(flag) { checking = true; }
        ~CheckUnderWay() { checking = false; }
    };
    std::optional<CheckUnderWay> underWay;
    underWay.emplace(mChecking);
    bool installed = InstallPending();
    if (fEnabled) {
        // The mark is cleared before the call because DetectChange sets it again when no reading
        // can be had. A disabled monitor leaves it set.
        if (auto change = DetectChange(std::exchange(mOutputWentAway, false))) {
            mHost.ScheduleCurveReload(kCurveReloadDelayMs);
            // Install stands left of || so that it runs even when a pending tracker was installed
            // just before.
            installed = Install(std::move(*change)) || installed;
        }
    }
    // The first check runs inside the application's Open event, before the
    // room-light measurement has anything to go by.
    if (installed && !mHost.IsOpening())
        mHost.DoRefreshRLSDisplays(false);
    // Has to end before Start, which shortens the wait for a report only when mChecking is false.
    underWay.reset();
    Start(-1);
    return false;
}

bool MonitorMonitors::MonitorMonitorsUpdate(std::int64_t& count)
{
    const bool hadPending = mPending.has_value();
    bool installed = InstallPending();
    // count keeps the caller's value here and at the next return false.
    if (hadPending && !installed)
        return false;
    if (auto change = DetectChange()) {
        if (!Install(std::move(*change)))
            return false;
        installed = true;
    }
    count = mLastKnownConfig.Count();
    return installed;
}

std::optional<MonitorMonitors::Change> MonitorMonitors::DetectChange(bool returned)
{
    if (!returned && !MonitorConfig_Changed())
        return std::nullopt;
    std::optional<DisplayConfig> reading = MonitorConfig_Get();
    if (!reading) {
        mOutputWentAway = mOutputWentAway || returned;
        return std::nullopt;
    }
    const DisplayConfig known = KnownConfig();
    // The log must compare with the tracker that belongs to KnownConfig, which is the pending one
    // while a change waits.
    const std::shared_ptr<CurvantTracker> oldTracker = mPending ? mPending->tracker : Globals::gGammaTracker;
    if (known.Count() > 0)
        mHost.StatusLogAdd(UtilityStringsCHANGED::kMonitorConfigurationChanged());
    std::shared_ptr<CurvantTracker> tracker = mHost.NewGammaTracker();
    LogMonitorConfigChange(*reading, known, tracker.get(), oldTracker.get());
    return Change{std::move(tracker), std::move(*reading)};
}

bool MonitorMonitors::Install(Change change)
{
    Globals::Semaphore& lock = *Globals::gSemaphore;
    if (!lock.TrySignal()) {
        // Kept back with its configuration until the lock is free, so that the
        // displays it describes do not count as known before it is in use.
        mPending = std::move(change);
        mPendingTimer.Arm(kPendingRetryMs);
        return false;
    }
    Globals::gGammaTracker = std::move(change.tracker);
    mLastKnownConfig = std::move(change.config);
    mPending.reset();
    // A newer change may have been installed in place of the pending one, which then needs no
    // retry.
    mPendingTimer.Stop();
    lock.Release();
    return true;
}

bool MonitorMonitors::InstallPending()
{
    if (!mPending)
        return false;
    Change change = std::move(*mPending);
    // Emptied first, because Install fills mPending again when the lock is held.
    mPending.reset();
    return Install(std::move(change));
}

std::optional<DisplayConfig> MonitorMonitors::MonitorConfig_Get()
{
    DisplayConfig config;
    Displays list;
    if (list.Load() != 0)
        return std::nullopt;
    for (std::int64_t i = 1; i <= Displays::mCount; ++i) {
        const std::uint32_t id = Displays::mHandle[std::size_t(i - 1)];
        const QString name = DeviceSupport::GetMonitorNameNEW(id);
        STRUCTs::MyRect rect;
        if (DeviceSupport::GetMonitorRect(id, rect) == 0)
            config.Set(name, RectObject::FromMyRect(rect), id, DeviceSupport::NamelessDisplayConnector(id));
    }
    return config;
}

bool MonitorMonitors::MonitorConfig_Changed()
{
    Displays list;
    if (list.Load() != 0)
        return false;
    const DisplayConfig& known = KnownConfig();
    const std::int64_t count = Displays::mCount;
    if (count != known.Count())
        return true;
    if (count == 0)
        return false;
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::uint32_t id = Displays::mHandle[std::size_t(i - 1)];
        const RectObject* old = known.Find(id, DeviceSupport::GetMonitorNameNEW(id));
        if (!old)
            return true;
        STRUCTs::MyRect rect;
        if (DeviceSupport::GetMonitorRect(id, rect) != 0)
            continue;
        // Sizes count, positions do not: a display moved from 0..1920 to 1920..3840 is still 1920
        // wide.
        if (std::int64_t(rect.bottom) - rect.top != old->Height())
            return true;
        if (std::int64_t(rect.right) - rect.left != old->Width())
            return true;
        if (i == count)
            return false;
    }
    // Only reached when the last display's rectangle could not be read.
    return true;
}

} // namespace UtilityDisplays
