/*
 * Checks the text StatusReportText builds from an app's stored status strings, the global path of
 * the main application and a set of replaceable check callbacks. The fixture supplies counting
 * callbacks and a switch that plays a running suite program, so each case is decided by plain
 * fields. A test sets those fields, asks for the report and compares the whole string, blank lines
 * included.
 */
#include "utility/statusmenu/StatusReport.h"

#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"

#include <gtest/gtest.h>

namespace {

class IdleTimer : public utility::SubsystemTimer {
public:
    void Start(std::int64_t) override {}
    void Stop() override {}
    bool IsRunning() const override { return false; }
};

class StatusReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMainApp = Globals::gMainApp;
        Globals::gMainApp = QStringLiteral("/opt/main/MainCalibrator");
        app.fTimerCertification = std::make_unique<IdleTimer>();
        app.fTimerRecalReminder = std::make_unique<IdleTimer>();
        checks.merloRunning = [this] { return merlo; };
        checks.tarselRunning = [] { return false; };
        // This callback writes its result into the app while the report is being built, so the
        // first test finds a certified line it never set itself.
        checks.certificationCheck = [this] {
            ++certificationRuns;
            app.fStatusCertified = "Studio: certified\n";
        };
        checks.recalibrationCheck = [this] { ++recalibrationRuns; };
    }
    // The path is a process-wide global and would otherwise leak into later tests.
    void TearDown() override { Globals::gMainApp = savedMainApp; }

    UtilityApp app;
    statusmenu::StatusChecks checks;
    QString savedMainApp;
    bool merlo = false;
    int certificationRuns = 0;
    int recalibrationRuns = 0;
};

} // namespace

TEST_F(StatusReport, SectionsFollowTheirHeadingsAndEmptyOnesAreLeftOut)
{
    app.fStatusAmbient = "Room Light Level: Dim\n";
    app.fStatusLog = "1/2/26 3:04 - Curves loaded\n";
    EXPECT_EQ(statusmenu::StatusReportText(app, checks),
              "Certification:  \nStudio: certified\nRoom Light:  \nRoom Light Level: Dim\n"
              "Log Information:  \n1/2/26 3:04 - Curves loaded\n");
    EXPECT_EQ(certificationRuns, 1);
    EXPECT_EQ(recalibrationRuns, 1);
}

TEST_F(StatusReport, SuspendedNotFoundAndAllWell)
{
    merlo = true;
    Globals::gMainApp.clear();
    EXPECT_EQ(statusmenu::StatusReportText(app, checks),
              "Unable to find main application\n\nUtility functions are suspended while the main Quello application "
              "is running\n\n");
    EXPECT_EQ(certificationRuns, 0); // no check runs while suspended

    merlo = false;
    Globals::gMainApp = "/opt/main/MainCalibrator";
    // With no certification callback fStatusCertified stays empty, as the suspended report above
    // did not run it either, and the text falls back to the checking line.
    checks.certificationCheck = {};
    EXPECT_EQ(statusmenu::StatusReportText(app, checks), "-- Checking Status --");
}

TEST_F(StatusReport, SaysWhyNoDisplayIsOfferedOneClickCalibration)
{
    checks.certificationCheck = {};
    const QString reason = "One-click calibration is not offered: no main calibration program is installed\n\n";
    const struct {
        const char* mainApp;
        QStringList oneClickDisplays;
        QString report;
    } cases[] = {
        // The suite's analysis program launches but calibrates nothing.
        {"/opt/quello/bin/QuelloTarsel", {"Studio"}, reason},
        {"/opt/quello/bin/QuelloTarsel", {}, "-- Checking Status --"},
        {"/opt/main/MainCalibrator", {"Studio"}, "-- Checking Status --"},
        {"", {"Studio"}, "Unable to find main application\n\n"},
    };
    // One app serves all rows, so both inputs are set anew each time. Rows one and two differ only
    // in the display list: the reason appears only when a display is named.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mainApp);
        Globals::gMainApp = QString::fromLatin1(c.mainApp);
        app.fOneClickNames = c.oneClickDisplays;
        EXPECT_EQ(statusmenu::StatusReportText(app, checks), c.report);
    }
}
