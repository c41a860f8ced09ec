/*
 * Builds the text of the status alert and shows it. The text has a fixed order: a remark on the
 * main program, then either the suspension notice or the monitors' sections, which are read from
 * the application object after their checks have run.
 */
#include "utility/statusmenu/StatusReport.h"

#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

namespace statusmenu {

QString StatusReportText(UtilityApp& app, const StatusChecks& checks)
{
    const QString end = QStringLiteral("\n");
    QString report;
    if (Globals::gMainApp.isEmpty())
        report += QStringLiteral("Unable to find main application") + end + end;
    else if (!Globals::MainAppCalibrates() && !app.fOneClickNames.isEmpty())
        // Why the status menu offers no Calibrate and Revanta items.
        report += QStringLiteral("One-click calibration is not offered: no main calibration program is installed") +
                  end + end;
    // An empty hook counts as not running, and Tarsel is asked only when Merlo is not running.
    const bool suspended = (checks.merloRunning && checks.merloRunning()) ||
                           (checks.tarselRunning && checks.tarselRunning());
    if (suspended) {
        report += UtilityStrings::IDS_UtilitySuspended() + end + end;
    } else {
        const auto section = [&](const QString& heading, const QString& text) {
            if (!text.isEmpty())
                report += heading + QStringLiteral(":  ") + end + text;
        };
        // The check runs only while its monitor's timer exists, and before fStatusCertified is
        // read, so the section shows what this run left there.
        if (app.fTimerCertification && checks.certificationCheck)
            checks.certificationCheck();
        section(UtilityStrings::kCertification(), app.fStatusCertified);
        if (app.fTimerRecalReminder && checks.recalibrationCheck)
            checks.recalibrationCheck();
        section(UtilityStrings::kCalibration(), app.fStatusCalibration);
        section(UtilityStringsCHANGED::kAmbientLight(), app.fStatusAmbient);
        section(UtilityStringsCHANGED::kLogInfo(), app.fStatusLog);
    }
    // Empty only when no remark, no suspension notice and no section was added.
    return report.isEmpty() ? UtilityStrings::IDS_AllIsWell() : report;
}

void DoStatus(UtilityApp& app, const StatusChecks& checks)
{
    app.DoAlert(StatusReportText(app, checks), false, false, false);
}

} // namespace statusmenu
