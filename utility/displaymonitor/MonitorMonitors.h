#pragma once
// The display-configuration monitor: a single-shot timer that re-arms itself and
// checks once a minute whether displays appeared, disappeared or changed size. The
// system's own reports of a change (RandR's notifications on an X server) bring the
// check forward; an output that went away and came back between two checks counts
// as a change even when the list looks the same after.
// At a change it logs it, builds a new display tracker, schedules the curve
// reload, installs the tracker under the busy lock and refreshes the room-light
// profile sets.

#include "utility/displaymonitor/Displays.h"
#include "utility/displaymonitor/MonitorHost.h"
#include "utility/displaymonitor/SingleShotTimer.h"

#include "platform/display/DisplayServices.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace UtilityDisplays {

// A display configuration: display name to rectangle, listed in the order the
// names were first put in, so that the change log's lines come out in a fixed order.
// Each entry also keeps the display's id: the name ends with the display's place
// in the list, so the same display under a new place keeps only its id.
class DisplayConfig {
public:
    // Replaces the rectangle of a name already present (keeping its position).
    // id 0: a display known by its name alone. shown: the name the change log
    // writes, where it is not the name itself (a display that names itself nowhere
    // is logged under its connector).
    void Set(const QString& name, const RectObject& rect, std::uint32_t id = 0, const QString& shown = QString());
    const RectObject* Find(const QString& name) const;
    // The rectangle of the display with this id; for id 0 (or an id not listed
    // with one) the display of that name.
    const RectObject* Find(std::uint32_t id, const QString& name) const;
    bool HasKey(const QString& name) const { return Find(name) != nullptr; }
    std::int64_t Count() const { return std::int64_t(mEntries.size()); }
    const QString& Key(std::int64_t position) const { return mEntries.at(std::size_t(position)).name; }
    const QString& Shown(std::int64_t position) const
    {
        const Entry& e = mEntries.at(std::size_t(position));
        return e.shown.isEmpty() ? e.name : e.shown;
    }
    const RectObject& Value(std::int64_t position) const { return mEntries.at(std::size_t(position)).rect; }
    // The position here of the display at that position of other: the same id,
    // or for a display without one the same name; -1 when it is not here.
    std::int64_t PositionOf(const DisplayConfig& other, std::int64_t position) const;
    bool operator==(const DisplayConfig&) const = default;

private:
    struct Entry {
        QString name;
        RectObject rect;
        std::uint32_t id = 0;
        QString shown;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> mEntries;
};

class MonitorMonitors {
public:
    static constexpr std::int64_t kDefaultPeriodMs = 60000;
    static constexpr std::int64_t kPostponeMs = 60000;
    static constexpr std::int64_t kFirstPeriodMs = 20000;
    static constexpr std::int64_t kCurveReloadDelayMs = 15000;
    // How soon a tracker kept back by a held busy lock is tried again.
    static constexpr std::int64_t kPendingRetryMs = 1000;
    // How long after the system's report of a change the check runs: one change
    // sends several reports, taken in by one check.
    static constexpr std::int64_t kReportedChangeMs = 500;

    explicit MonitorMonitors(MonitorHost& host);

    // -1 means 60000 ms; the wait starts anew from now.
    void Start(std::int64_t periodMs);
    void SetPeriod(std::int64_t periodMs);
    void Stop();
    void Enable() { fEnabled = true; }
    void Disable() { fEnabled = false; }

    // The timer fired: postpone while another program runs or the profile browser
    // is open, else check.
    void Event_Action();
    // The system reported a change of the displays: a running monitor checks soon.
    // outputWentAway: an output lost its connection or CRTC, so that the next check
    // reloads the curves also when the displays look as before.
    void DisplaysReported(bool outputWentAway);
    bool OutputWentAway() const { return mOutputWentAway; }
    // The check with its follow-up steps; re-arms the timer. Always False.
    bool MonitorMonitorsEvent();
    // The check without curve reload, room-light refresh and re-arming; True when
    // it installed a new tracker. count becomes the number of known displays.
    bool MonitorMonitorsUpdate(std::int64_t& count);

    // A fresh reading; none when the display list cannot be had.
    std::optional<DisplayConfig> MonitorConfig_Get();
    // True when displays came or went, or one changed its size, against the known
    // configuration. Displays are known by their ids: names follow the place, so two
    // displays that trade places keep their ids and change nothing. A list that
    // cannot be had counts as no change.
    bool MonitorConfig_Changed();

    // The change log: exactly one of the three below, chosen by the counts.
    void LogMonitorConfigChange(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                                DisplayInfo::DisplayTracker* newTracker, DisplayInfo::DisplayTracker* oldTracker);
    void LogMonitorAppeared(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                            DisplayInfo::DisplayTracker* newTracker, DisplayInfo::DisplayTracker* oldTracker);
    void LogMonitorDisappeared(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                               DisplayInfo::DisplayTracker* newTracker, DisplayInfo::DisplayTracker* oldTracker);
    void LogMonitorChanged(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                           DisplayInfo::DisplayTracker* newTracker, DisplayInfo::DisplayTracker* oldTracker);
    // The depth and database index of the tracker's display with exactly these
    // bounds; -1 when none has them. The tracker must exist (std::invalid_argument).
    static std::int64_t GetDepth(const RectObject& rect, DisplayInfo::DisplayTracker* tracker);
    static std::int64_t GetDI_Index(const RectObject& rect, DisplayInfo::DisplayTracker* tracker);

    // The configuration the next check compares with: a kept-back one when a
    // tracker waits for the busy lock, else the last installed one.
    const DisplayConfig& KnownConfig() const { return mPending ? mPending->config : mLastKnownConfig; }
    bool HasPendingTracker() const { return mPending.has_value(); }
    bool IsEnabled() const { return fEnabled; }
    const SingleShotTimer& Timer() const { return mTimer; }

private:
    // Steps shared by both checks: answers the new tracker and configuration when
    // the displays changed (after logging the change), none otherwise.
    struct Change {
        std::shared_ptr<CurvantTracker> tracker;
        DisplayConfig config;
    };
    // returned: an output went away and came back, so the same list is a change too.
    std::optional<Change> DetectChange(bool returned = false);
    // Installs under the busy lock; false (and kept pending) when it is held.
    bool Install(Change change);
    bool InstallPending();
    void WriteLine(const QString& heading, const QString& name, const RectObject& rect,
                   std::int64_t depth, std::optional<std::int64_t> index);

    MonitorHost& mHost;
    bool fEnabled = true;
    DisplayConfig mLastKnownConfig;
    std::optional<Change> mPending;
    SingleShotTimer mTimer;
    SingleShotTimer mPendingTimer;
    bool mOutputWentAway = false;
    // A reported change has brought the check forward; later reports wait for it.
    bool mCheckBroughtForward = false;
    // A check is under way (a box it shows lets events in), and a report came
    // meanwhile: the check after it comes as soon as for any report.
    bool mChecking = false;
    bool mReportedWhileChecking = false;
    std::unique_ptr<qdisplay::DisplayChangeWatch> mWatch;
};

} // namespace UtilityDisplays
