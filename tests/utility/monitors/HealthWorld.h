/*
 * Runs the health monitors against a host that only records, with settings emptied for each test.
 * Monitor output ends up in the members of the recording host, while its plain flags supply the
 * answers the monitors ask for. Display changes go through a bridge to the monitors, and the host
 * can trigger a display check in return. Tests usually write records, call InstallTracker, advance
 * the timers and then read the host.
 */
#pragma once
// The health monitors under test: the utility's world (UtilityWorld.h), a
// settings store of its own, and a host that records what the monitors show.

#include "tests/utility/displaymonitor/UtilityWorld.h"

#include "shared/settings/QCU_Prefs.h"
#include "utility/displaymonitor/MonitorMonitors.h"
#include "utility/monitors/DisplayMonitorBridge.h"
#include "utility/monitors/HealthMonitors.h"

#include <array>
#include <functional>

namespace utilitytest {

struct ShownError {
    QString message;
    std::int64_t err;
    QString file;
    QString line;
    bool fatal;
    std::int64_t infoID;
};

class RecordingHealthHost : public UtilityMonitors::HealthHost {
public:
    QStringList lines;
    QStringList alerts;
    std::vector<ShownError> errors;
    // Indexed in the order of DoSetMenuIcon's parameters, so icon[2] holds r and icon[3] holds c.
    std::array<std::int64_t, 4> icon{0, 0, 0, 0};
    int iconCalls = 0;
    bool merlo = false;
    bool tarsel = false;
    bool profileManagement = false;
    bool visible = true;
    std::vector<bool> visibilityCalls;
    int activations = 0;
    std::function<void()> monitorEvent;
    // Runs while an alert is open (the alert is modal).
    std::function<void(const QString&)> onAlert;

    void StatusLogAdd(const QString& text) override { lines << text; }
    bool MerloIsRunning() override { return merlo; }
    bool TarselIsRunning() override { return tarsel; }
    bool DoingProfileManagement() override { return profileManagement; }
    void DoSetMenuIcon(std::int64_t a, std::int64_t l, std::int64_t r, std::int64_t c) override
    {
        // Counts every call, even one that changes no slot. A -1 leaves its slot alone: (-1, -1,
        // 2, -1) sets only icon[2] to 2.
        ++iconCalls;
        const std::array<std::int64_t, 4> in{a, l, r, c};
        for (std::size_t i = 0; i < 4; ++i)
            if (in[i] != -1)
                icon[i] = in[i];
    }
    bool DoAlert(const QString& text, bool, bool, bool) override
    {
        // Recorded before the callback runs, so onAlert already finds its own text in the list.
        alerts << text;
        if (onAlert)
            onAlert(text);
        return false;
    }
    void DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line, bool fatal,
                      std::int64_t infoID) override
    {
        errors.push_back({message, err, file, line, fatal, infoID});
    }
    bool IsMyProcessVisible() override { return visible; }
    void DoActivate() override { ++activations; }
    void DoSetVisibility(bool v) override
    {
        // Also updates the answer of IsMyProcessVisible, so later queries agree with the last
        // request.
        visibilityCalls.push_back(v);
        visible = v;
    }
    void MonitorMonitorsEvent() override
    {
        if (monitorEvent)
            monitorEvent();
    }

    QStringList TakeLines()
    {
        // Emptying the list means each expectation sees only the lines added since the previous
        // call.
        QStringList out = lines;
        lines.clear();
        return out;
    }
};

class HealthWorldTest : public UtilityWorldTest {
protected:
    void SetUp() override
    {
        UtilityWorldTest::SetUp();
        // Fresh settings; the folder must stay, or the store falls back to the
        // program's own folder.
        const QString config = QString::fromStdString(qfolders::configHome());
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        Globals::gPrefs = std::make_unique<QCU_Prefs>("Veltrano", "QuelloUtility", "Preferences");
        monitors = std::make_unique<UtilityMonitors::HealthMonitors>(health);
        // Warm-up counts from this moment on the test clock: 50 s later, 1750 of 1800 s remain,
        // shown as 29 minutes.
        monitors->State().fStartTime = clock.now();
        // Both lambdas read the flag when called, not now, so switching opening later flips the
        // two answers together.
        bridge = std::make_unique<UtilityMonitors::DisplayMonitorBridge>(
            *monitors, [this] { return opening; }, [this] { return !opening; });
        displayMonitor = std::make_unique<UtilityDisplays::MonitorMonitors>(*bridge);
        health.monitorEvent = [this] { displayMonitor->MonitorMonitorsEvent(); };
    }

    void TearDown() override
    {
        // Reverse order of creation: the display monitor refers to the bridge, and the bridge to
        // the monitors.
        displayMonitor.reset();
        bridge.reset();
        monitors.reset();
        UtilityWorldTest::TearDown();
    }

    static void Set(const char* key, const QString& value)
    {
        Globals::gPrefs->SetValue(QString::fromUtf8(key), value, true);
    }

    // The displays' first check, as at start-up: the tracker is installed before
    // the curve-reload timer exists.
    void InstallTracker()
    {
        // True only during this check; left set, later display changes would still be handled as
        // part of start-up.
        opening = true;
        displayMonitor->MonitorMonitorsEvent();
        opening = false;
        // Its minute-by-minute checks would only slow the long waits down.
        displayMonitor->Stop();
        // Discards the lines of the first check, so tests start with an empty log.
        health.TakeLines();
    }

    bool opening = false;

    RecordingHealthHost health;
    std::unique_ptr<UtilityMonitors::HealthMonitors> monitors;
    std::unique_ptr<UtilityMonitors::DisplayMonitorBridge> bridge;
    std::unique_ptr<UtilityDisplays::MonitorMonitors> displayMonitor;
};

} // namespace utilitytest
