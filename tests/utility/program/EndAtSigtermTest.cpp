// A logout sends SIGTERM and soon after SIGKILL: the real utility, from the
// defaults in a fresh private home with its icon in a tray, ends at the first
// SIGTERM within the time a session leaves it, with status 0, with any of its
// own windows open: the profile browser, the settings dialog, the question
// whether to quit, the 3D-LUT export's file dialog. The settings file keeps what
// it held: a dialog left by the signal saves nothing.
#include "tests/utility/program/TrayedDefaults.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <signal.h>

using namespace utilitytest;

namespace {

// What a logout leaves a program to end in before it is killed.
constexpr int kEndMs = 5000;
const QSize kBrowserSize(1000, 592);
const QSize kSettingsSize(870, 300);

struct EndState {
    const char* name;
    // Brings the utility to the state (steps that fail record why).
    std::function<void(TrayedDefaults&)> reach;
};

void PrintTo(const EndState& state, std::ostream* out)
{
    *out << state.name;
}

// The menu's entry chosen by keys; then the window of that size it opens.
std::optional<ShownWindow> Open(TrayedDefaults& run, const char* command, QSize size)
{
    const auto items = run.openMenu();
    EXPECT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n" << run.output();
    if (!items)
        return std::nullopt;
    EXPECT_TRUE(run.focusItem(QString::fromLatin1(command), *items)) << Describe(*items);
    run.x.Tool({"key", "Return"});
    const auto window = WaitForWindowOfSize(run.x, size, 60000);
    EXPECT_TRUE(window.has_value()) << command << " showed no window of " << size.width() << " x " << size.height()
                                    << " within 60 s; output:\n" << run.output();
    return window;
}

void Click(TrayedDefaults& run, int x, int y)
{
    run.x.Tool({"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

const EndState kStates[] = {
    {"ProfileBrowser", [](TrayedDefaults& run) { Open(run, "Profile Management...", kBrowserSize); }},
    {"SettingsDialog", [](TrayedDefaults& run) { Open(run, "Preferences...", kSettingsSize); }},
    {"QuestionWhetherToQuit",
     [](TrayedDefaults& run) {
         const auto items = run.openMenu();
         ASSERT_TRUE(items.has_value()) << "no menu came up within 60 s of clicking the icon; output:\n"
                                        << run.output();
         ASSERT_TRUE(run.focusItem(QStringLiteral("Quit"), *items)) << Describe(*items);
         run.x.Tool({"key", "Return"});
         EXPECT_TRUE(WaitUntil([&] { return ShownOfSize(run.x, kAlertSize); }, 60000))
             << "Quit asked nothing within 60 s; output:\n" << run.output();
     }},
    {"ThreeDLutExportFileDialog",
     [](TrayedDefaults& run) {
         const auto browser = Open(run, "Profile Management...", kBrowserSize);
         ASSERT_TRUE(browser);
         // The list's first row, just under its header, then Export 3D LUT. The
         // browser is shown before its list is read, and on a loaded machine the
         // row may not be there for the first click: where no dialog has come 20 s
         // after the clicks, they are sent again.
         bool shown = false;
         for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
             Click(run, browser->x + 120, browser->y + 152);
             Click(run, browser->x + 738 + 122, browser->y + 419 + 10);
             shown = WaitUntil([&] { return !run.x.ShownWindows(QStringLiteral("3D LUT")).isEmpty(); }, 20000);
         }
         EXPECT_TRUE(shown) << "no file dialog within 60 s of three clicks on Export 3D LUT; output:\n"
                            << run.output();
     }},
};

class UtilityEnds : public ::testing::TestWithParam<EndState> {};

TEST_P(UtilityEnds, AtTheFirstSigtermWithStatus0WithinTheTimeALogoutLeaves)
{
    if (const QString missing = TrayedDefaults::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the tray cannot be tried and read here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    QString settings;
    QByteArray settingsBefore;
    TrayedDefaults run;
    ASSERT_TRUE(run.start("utility-sigterm", [&](const QString& root) {
        // One profile in the folder the browser lists, for its export.
        ASSERT_TRUE(WriteListedProfile(root, "office.icc"));
        settings = root + QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    }));
    GetParam().reach(run);
    ASSERT_FALSE(HasFailure()) << "the state was not reached";
    settingsBefore = ReadAll(settings).toUtf8();

    ASSERT_EQ(run.program.process.state(), QProcess::Running) << "the utility ended before the signal";
    ASSERT_EQ(::kill(static_cast<pid_t>(run.program.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(run.program.process.waitForFinished(kEndMs))
        << "the utility did not end within " << kEndMs / 1000 << " s of SIGTERM; output:\n" << run.output();
    EXPECT_EQ(run.program.process.exitStatus(), QProcess::NormalExit) << run.output();
    EXPECT_EQ(run.program.process.exitCode(), 0) << run.output();
    EXPECT_EQ(ReadAll(settings).toUtf8(), settingsBefore) << "the settings file changed at the signal";
}

INSTANTIATE_TEST_SUITE_P(EachWindow, UtilityEnds, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<EndState>& info) { return std::string(info.param.name); });

} // namespace
