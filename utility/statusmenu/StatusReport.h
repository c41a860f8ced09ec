#pragma once
// Explain Status: one alert with what the utility's monitors have to say (the
// certification and calibration checks, run once first, the room light and the
// status log), or that the utility is suspended while another suite program runs.

#include <QString>

#include <functional>

class UtilityApp;

namespace statusmenu {

struct StatusChecks {
    std::function<bool()> merloRunning;
    std::function<bool()> tarselRunning;
    // One run of the certification and recalibration checks, timers untouched.
    std::function<void()> certificationCheck;
    std::function<void()> recalibrationCheck;
};

// The report's text.
QString StatusReportText(UtilityApp& app, const StatusChecks& checks);
// UtilityApp.DoStatus: the text in an alert with OK only, never dismissed on its own.
void DoStatus(UtilityApp& app, const StatusChecks& checks);

} // namespace statusmenu
