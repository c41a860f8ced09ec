#pragma once
// The display-configuration monitor's view of the application, served by the
// health monitors (curve reload, room-light pass), the plug-in runtime (new
// trackers) and the application (status log, the suite's programs, flags).

#include "utility/displaymonitor/MonitorHost.h"
#include "utility/monitors/HealthMonitors.h"

#include <functional>

namespace UtilityMonitors {

class DisplayMonitorBridge final : public UtilityDisplays::MonitorHost {
public:
    // isOpening answers UtilityApp.fIsOpening; curveReloadTimerExists tells
    // whether the Open event has created the curve-reload timer yet.
    DisplayMonitorBridge(HealthMonitors& monitors, std::function<bool()> isOpening,
                         std::function<bool()> curveReloadTimerExists);

    void StatusLogAdd(const QString& text) override;
    bool MerloIsRunning() override;
    bool TarselIsRunning() override;
    bool DoingProfileManagement() override;
    bool IsOpening() override;
    std::shared_ptr<CurvantTracker> NewGammaTracker() override;
    void ScheduleCurveReload(std::int64_t delayMs) override;
    void DoRefreshRLSDisplays(bool checkDisplays) override;

private:
    HealthMonitors& mMonitors;
    std::function<bool()> mIsOpening;
    std::function<bool()> mCurveReloadTimerExists;
};

} // namespace UtilityMonitors
