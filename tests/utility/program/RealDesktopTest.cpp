// The suite's programs on a real desktop: an X server of their own (Xvfb with RandR,
// on a display number the server picks), a system tray (trayer), a fresh private
// home, and the programs as the build's bin/ holds them. The gamma ramp is read
// back from the X server's CRTC, the programs' windows from the server's window
// tree, and the clicks and keys go in through the server (XTest). Skips, saying
// why, where a tool is missing.

#include "tests/support/BuildPaths.h"
#include "tests/support/XClient.h"
#include "tests/support/CallerLocale.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateColord.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/SessionLocale.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/CrtcGamma.h"
#include "tests/utility/program/DisplayRecord.h"
#include "tests/utility/program/RootProperty.h"

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <lcms2.h>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <iterator>
#include <set>

#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
const QString kTarsel = QString::fromUtf8(QUELLO_TARSEL_EXE);

// Polls on the suite's clock until found() answers true or limitMs have passed.
bool WaitUntil(const std::function<bool()>& found, int limitMs)
{
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t end = clock.microseconds() + std::int64_t(limitMs) * 1000;
    for (;;) {
        if (found())
            return true;
        if (clock.microseconds() >= end)
            return false;
        clock.sleepMs(100);
    }
}

// Ends a process the test started, by its own handle, however the test ends. The
// program runs as an ordinary account runs it: file modes hold for it also when the
// tests run as root.
struct Child {
    testsupport::ModeBoundProcess process;
    ~Child()
    {
        testsupport::EndProcess(process);
    }
};

// An xdotool command line carried out by the tests' X client; what xdotool prints.
QString Xdotool(const QStringList& args, const QString& display)
{
    return testsupport::Xdotool(display, args).value_or(QString());
}

// A window of the program as the X server has it: its size and its place on the screen.
struct ShownWindow {
    QString title;
    int width = 0, height = 0, x = 0, y = 0;
    bool viewable = false; // mapped, with every window above it
};

// The program's named windows (the WM_CLASS of both its parts is the program's name),
// mapped or not.
std::vector<ShownWindow> WindowsOf(const QString& program, const QString& display)
{
    std::vector<ShownWindow> windows;
    for (const testsupport::XTreeWindow& w : testsupport::XClient::on(display)->tree())
        if (w.name && w.instance == program && w.windowClass == program)
            windows.push_back({*w.name, w.frame.width(), w.frame.height(), w.frame.x(), w.frame.y(), w.viewable});
    return windows;
}

std::optional<ShownWindow> FindWindow(const QString& program, const QString& display,
                                      const std::function<bool(const ShownWindow&)>& wanted, int limitMs)
{
    std::optional<ShownWindow> found;
    WaitUntil(
        [&] {
            for (const ShownWindow& w : WindowsOf(program, display))
                if (wanted(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        limitMs);
    return found;
}

// Whether an alert of the utility (600 x 300) is mapped and viewable: a closed
// alert's window stays in the tree, unmapped.
bool AlertViewable(const QString& display)
{
    for (const testsupport::XTreeWindow& w : testsupport::XClient::on(display)->tree())
        if (w.name && w.instance == QLatin1String("QuelloUtility") && w.windowClass == QLatin1String("QuelloUtility") &&
            w.frame.size() == QSize(600, 300) && w.viewable)
            return true;
    return false;
}

void Click(const QString& display, int x, int y)
{
    const std::shared_ptr<testsupport::XClient> client = testsupport::XClient::on(display);
    if (client->moveTo(QPoint(x, y)))
        client->click(1);
}

void Keys(const QString& display, const QStringList& keys)
{
    const std::shared_ptr<testsupport::XClient> client = testsupport::XClient::on(display);
    for (const QString& key : keys)
        client->keys({key});
}

// Curves far from the identity, different per channel.
qdisplay::GammaTable TestCurves()
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double x = double(i) / 255.0;
        t.red[i] = std::uint16_t(std::lround(std::pow(x, 1.5) * 0.9 * 65535.0));
        t.green[i] = std::uint16_t(std::lround(x * 65535.0));
        t.blue[i] = std::uint16_t(std::lround(x * 0.8 * 65535.0));
    }
    return t;
}

// One real desktop: the X server, the tray and a fresh private home.
class RealDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why =
                testsupport::MissingToolOrProgram({"Xvfb", "trayer"}, {kUtility, kTarsel});
            !why.empty())
            GTEST_SKIP() << why << "; a real desktop cannot be tried here";

        // The real world: the X server's displays and the XDG colour folders.
        root = testsupport::EnterRealWorld("quello-real-desktop");

        server = testsupport::StartRandRServer("1920x1080x24");
        ASSERT_FALSE(server->display().empty()) << server->failure();
        display = QString::fromStdString(server->display());
        // One connection of the tests' X client for the whole test.
        xclient = testsupport::XClient::kept(display);
        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected()) << "no connection to the private X server " << server->display();

        env = testsupport::RealWorldEnvironment(display, root);
        if (trayAtStart)
            StartTray();
    }

    // Starts the status area (trayer) and waits until it owns the tray selection.
    void StartTray()
    {
        ASSERT_TRUE(testsupport::StartXEmbedTray(tray.process, env, *view,
                                                 {QStringLiteral("--widthtype"), QStringLiteral("request"),
                                                  QStringLiteral("--height"), QStringLiteral("24")}));
    }

    void Start(Child& child, const QString& program)
    {
        child.process.setProcessEnvironment(env);
        child.process.setWorkingDirectory(root);
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.start(program, QStringList());
        ASSERT_TRUE(child.process.waitForStarted(10000)) << program.toStdString() << " did not start";
    }

    // Gives the first display a profile with the curves; answers the display's uuid.
    std::string ProfileFirstDisplay(const qdisplay::GammaTable& curves)
    {
        const std::string profile = root.toStdString() + "/data/icc/TestCal.icc";
        fixtures::ProfileSpec spec;
        spec.description = "Test Calibrated Display";
        spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
        fixtures::writeProfile(profile, spec);
        return MakeDisplayProfile(profile);
    }

    // Waits until the CRTC's ramp shows the curves (within 2 steps); difference
    // becomes the last difference seen.
    bool WaitForCurves(const qdisplay::GammaTable& curves, int limitMs, int& difference)
    {
        return WaitUntil(
            [&] {
                const auto ramp = ReadRamp(display.toStdString());
                difference = ramp ? LargestDifference(*ramp, curves) : -1;
                return difference >= 0 && difference <= 2;
            },
            limitMs);
    }

    static std::string Output(Child& child) { return QString::fromLocal8Bit(child.process.readAll()).toStdString(); }

    // Waits for the utility's icon in the tray, clicks it and waits for its menu.
    void OpenStatusMenu(Child& utility)
    {
        const auto icon = FindWindow(
            QStringLiteral("QuelloUtility"), display,
            [](const ShownWindow& w) { return w.width <= 32 && w.height <= 32 && w.width > 8; }, 90000);
        ASSERT_TRUE(icon) << "no icon of the utility in the tray within 90 s; its output:\n" << Output(utility);
        // The tray places the icon in steps; it is clicked where it stays.
        std::optional<ShownWindow> placed = icon;
        ASSERT_TRUE(WaitUntil(
            [&] {
                qclock::Clock::instance().sleepMs(1000);
                std::optional<ShownWindow> now;
                for (const ShownWindow& w : WindowsOf(QStringLiteral("QuelloUtility"), display))
                    if (w.width <= 32 && w.height <= 32 && w.width > 8)
                        now = w;
                const bool still = now && placed && now->x == placed->x && now->y == placed->y;
                placed = now;
                return still;
            },
            30000))
            << "the icon did not settle in the tray within 30 s";
        const auto menuShown = [] (const ShownWindow& w) { return w.width > 100 && w.height > 100; };
        std::optional<ShownWindow> menu;
        // A click the tray took before it was ready opens nothing; one more is made then.
        for (int attempt = 0; attempt < 2 && !menu; ++attempt) {
            Click(display, placed->x + placed->width / 2, placed->y + placed->height / 2);
            menu = FindWindow(QStringLiteral("QuelloUtility"), display, menuShown, 30000);
        }
        ASSERT_TRUE(menu) << "a click on the icon opened no menu within 60 s";
    }

    // Opens the profile browser from the status menu: from the bottom of the menu,
    // Quit, then Profile Management (no display is recorded, so there are no
    // calibration entries between them).
    std::optional<ShownWindow> OpenBrowser(Child& utility)
    {
        OpenStatusMenu(utility);
        if (HasFatalFailure())
            return std::nullopt;
        Keys(display, {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
        auto browser = FindWindow(
            QStringLiteral("QuelloUtility"), display,
            [](const ShownWindow& w) { return w.title.contains(QStringLiteral("Profile Management")) && w.width >= 900; },
            60000);
        EXPECT_TRUE(browser) << "the browser did not open within 60 s; the utility's output:\n" << Output(utility);
        return browser;
    }

    // Selects the first profile's row and presses Export 3D LUT: the save dialog, once
    // it has the keyboard's focus, or none within 60 s. On a loaded machine the browser
    // can be mapped before its list takes a click, so where no dialog has come 20 s
    // after the clicks they are sent again; and a dialog is mapped before it takes the
    // focus, so keys sent at once could go to the browser.
    std::optional<ShownWindow> ExportFirstRow(const ShownWindow& browser)
    {
        auto dialog = RowThenButton(browser, 0, {738 + 122, 419 + 10},
                                    [](const ShownWindow& w) { return w.title.contains(QStringLiteral("3D LUT")); });
        if (dialog) {
            const bool focused = WaitUntil(
                [&] {
                    const std::shared_ptr<testsupport::XClient> client = testsupport::XClient::on(display);
                    return client->windowName(client->focus()).value_or(QString()).contains(QStringLiteral("3D LUT"));
                },
                20000);
            EXPECT_TRUE(focused) << "the save dialog did not take the keyboard's focus within 20 s";
        }
        return dialog;
    }

    // Clicks the list's row (0 the first; none for -1, the row selected as it stands)
    // and then the browser's button at this place in it: the window that answers, or
    // none within 60 s. On a loaded machine the browser can be mapped before its list
    // takes a click, and a list read again after a change takes none until it is
    // filled, so where no such window has come 20 s after the clicks they are sent
    // again.
    std::optional<ShownWindow> RowThenButton(const ShownWindow& browser, int row, QPoint button,
                                             const std::function<bool(const ShownWindow&)>& answer)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (row >= 0)
                Click(display, browser.x + 120, browser.y + 152 + row * 24);
            Click(display, browser.x + button.x(), browser.y + button.y());
            if (auto shown = FindWindow(QStringLiteral("QuelloUtility"), display, answer, 20000))
                return shown;
        }
        return std::nullopt;
    }

    // The utility's prompt window (OK, Cancel and perhaps a text field).
    static bool IsPrompt(const ShownWindow& w) { return w.width == 519 && w.height == 164; }

    // The utility's prompt once it is on the screen and stands still, or none within
    // 30 s: the window is made before it is mapped, and on a busy machine a click at
    // its place before then lands on the browser under it.
    std::optional<ShownWindow> PromptOnScreen(Child& utility)
    {
        std::optional<ShownWindow> prompt;
        std::optional<QPoint> last;
        WaitUntil(
            [&] {
                prompt = FindWindow(
                    QStringLiteral("QuelloUtility"), display, [&](const ShownWindow& w) { return IsPrompt(w) && w.viewable; },
                    0);
                const std::optional<QPoint> at = prompt ? std::optional<QPoint>(QPoint(prompt->x, prompt->y)) : std::nullopt;
                const bool still = at && last && *at == *last;
                last = at;
                return still;
            },
            30000);
        EXPECT_TRUE(prompt) << "no prompt on the screen within 30 s; the utility's output:\n" << Output(utility);
        return prompt;
    }

    // Waits for the utility's prompt window and answers it: with `typed` keys in its
    // field first, then OK.
    bool AnswerPrompt(Child& utility, const QStringList& typed = {})
    {
        const std::optional<ShownWindow> prompt = PromptOnScreen(utility);
        if (!prompt)
            return false;
        if (!typed.isEmpty()) {
            // Into the text field, behind what it offers.
            Click(display, prompt->x + 123 + 370, prompt->y + 67 + 11);
            Keys(display, typed);
        }
        Click(display, prompt->x + 393 + 49, prompt->y + 114 + 11);
        const bool gone = WaitUntil(
            [&] {
                const std::vector<ShownWindow> shown = WindowsOf(QStringLiteral("QuelloUtility"), display);
                return std::none_of(shown.begin(), shown.end(), IsPrompt);
            },
            30000);
        EXPECT_TRUE(gone) << "the prompt is still shown 30 s after OK";
        return gone;
    }

    // Associates a profile with the X server's first display, as the
    // set-as-display-profile command leaves it; answers the display's uuid.
    std::string MakeDisplayProfile(const std::string& profile)
    {
        std::unique_ptr<qdisplay::DisplayServices> displays = qdisplay::DisplayServices::createRandR(display.toStdString());
        EXPECT_TRUE(displays) << "no RandR on the private X server";
        const std::vector<qdisplay::DisplayInfo> active = displays ? displays->activeDisplays()
                                                                   : std::vector<qdisplay::DisplayInfo>{};
        if (active.empty()) {
            ADD_FAILURE() << "the X server shows no display";
            return {};
        }
        qprofile::ProfileServices profiles(*displays, root.toStdString() + "/config/quello/display-profiles.json");
        EXPECT_EQ(profiles.setDisplayProfile(active.front().uuid, profile), 0);
        return active.front().uuid;
    }

    // The display's record in the main calibration program's database marks it as
    // calibrated: the utility reloads its curves.
    void RecordDisplay(const std::string& uuid)
    {
        const QString records = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
        QDir().mkpath(records);
        QFile record(records + QLatin1Char('/') + QString::fromStdString(uuid) + QStringLiteral(".xml"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly)) << record.fileName().toStdString();
        record.write(utilitytest::DisplayRecord(uuid, QStringLiteral("Desk")));
    }

    // Makes the profile the display's profile, starts the utility over the profiles
    // of data/icc, opens the browser and clicks the list's first row.
    std::optional<ShownWindow> BrowseWithDisplayProfile(Child& utility, const std::string& profile)
    {
        env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
        if (MakeDisplayProfile(profile).empty() || HasFailure())
            return std::nullopt;
        Start(utility, kUtility);
        auto browser = OpenBrowser(utility);
        if (browser)
            Click(display, browser->x + 120, browser->y + 152);
        return browser;
    }

    // Whether the status area runs before the test's programs start.
    bool trayAtStart = true;
    QString root;
    QString display;
    QProcessEnvironment env;
    // Declared first among the processes: the X server ends after everything on it.
    std::unique_ptr<testsupport::PrivateXServer> server;
    std::shared_ptr<testsupport::XClient> xclient;
    std::unique_ptr<testsupport::XWindowView> view;
    Child tray;
};

TEST_F(RealDesktop, TheUtilityLoadsTheRecordedDisplaysCurvesAndLaunchesTheAnalysisProgram)
{
    const QString records = root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation");
    {
        // The analysis program records the display at its start.
        Child tarsel;
        Start(tarsel, kTarsel);
        ASSERT_TRUE(WaitUntil([&] { return !QDir(records).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty(); },
                              90000))
            << "the analysis program wrote no display record into " << records.toStdString() << " within 90 s; its output:\n"
            << Output(tarsel);
    }

    // The display's profile, with calibration curves.
    const qdisplay::GammaTable curves = TestCurves();
    ASSERT_FALSE(ProfileFirstDisplay(curves).empty());
    // The ramp starts plain, so that only the utility can bring the curves back.
    SetIdentityRamp(display.toStdString());
    const auto before = ReadRamp(display.toStdString());
    ASSERT_TRUE(before) << "the CRTC's gamma ramp cannot be read";
    ASSERT_GT(LargestDifference(*before, curves), 1000);

    Child utility;
    Start(utility, kUtility);
    int difference = -1;
    EXPECT_TRUE(WaitForCurves(curves, 90000, difference))
        << "within 90 s of the utility's start the gamma ramp is still " << difference
        << " steps off the profile's curves; its output:\n"
        << Output(utility);

    // Launch: the second entry of the status menu starts the analysis program.
    OpenStatusMenu(utility);
    if (HasFatalFailure())
        return;
    Keys(display, {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const auto launched = FindWindow(
        QStringLiteral("QuelloTarsel"), display, [](const ShownWindow& w) { return w.width > 400 && w.height > 300; },
        90000);
    EXPECT_TRUE(launched) << "no window of the analysis program within 90 s of Launch";
    // The launched program is ended by its own process id.
    const QString pid = Xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("QuelloTarsel"),
                                 QStringLiteral("getwindowpid")},
                                display)
                            .section(QLatin1Char('\n'), 0, 0)
                            .trimmed();
    if (pid.toLongLong() > 1)
        ::kill(pid_t(pid.toLongLong()), SIGTERM);
}

// logind announces a sleep and the wake after it on the system bus; meanwhile
// another program has reset the ramp. Within 15 s of the wake the profile's
// curves are back in the CRTC.
TEST_F(RealDesktop, AWakeFromSleepBringsTheProfilesCurvesBack)
{
    if (!testsupport::PrivateSystemBus::installed())
        GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";
    testsupport::PrivateSystemBus bus(30000);
    const QString failure = bus.serveLogindTo(env);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const qdisplay::GammaTable curves = TestCurves();
    const std::string uuid = ProfileFirstDisplay(curves);
    ASSERT_FALSE(uuid.empty());
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;
    SetIdentityRamp(display.toStdString());

    Child utility;
    Start(utility, kUtility);
    int difference = -1;
    ASSERT_TRUE(WaitForCurves(curves, 90000, difference))
        << "within 90 s of the utility's start the ramp is still " << difference
        << " steps off the profile's curves; its output:\n" << Output(utility);
    ASSERT_TRUE(WaitUntil([&] { return bus.someoneWatchesSleep(); }, 30000))
        << "the utility did not ask for PrepareForSleep within 30 s; its output:\n" << Output(utility);

    SetIdentityRamp(display.toStdString());
    const auto reset = ReadRamp(display.toStdString());
    ASSERT_TRUE(reset);
    ASSERT_GT(LargestDifference(*reset, curves), 1000) << "the ramp could not be reset";
    ASSERT_TRUE(bus.sendSleepAndWake());
    EXPECT_TRUE(WaitForCurves(curves, 15000, difference))
        << "15 s after the wake the ramp is still " << difference << " steps off the profile's curves; its output:\n"
        << Output(utility);
}

TEST_F(RealDesktop, ThreeDLutExportFromTheBrowserWritesACubeFile)
{
    // The world's own folders only, so that the browser lists this one profile.
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    fixtures::ProfileSpec spec;
    spec.description = "Office";
    spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(TestCurves())}};
    fixtures::writeProfile(root.toStdString() + "/data/icc/office.icc", spec);

    Child utility;
    Start(utility, kUtility);
    const auto browser = OpenBrowser(utility);
    if (!browser)
        return;

    // The first row of the list, just under its header, then Export 3D LUT.
    const auto dialog = ExportFirstRow(*browser);
    ASSERT_TRUE(dialog) << "no save dialog within 60 s of Export 3D LUT; the utility's output:\n" << Output(utility);
    // The dialog opens in the documents folder with the profile's name: accepted as offered.
    Keys(display, {QStringLiteral("Return")});

    const QString cube = root + QStringLiteral("/Documents/office.cube");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(cube).size() > 0 && QFile(root + "/messages.txt").size() > 0; }, 60000))
        << "no " << cube.toStdString() << " within 60 s; the utility's output:\n"
        << Output(utility);
    QFile messages(root + QStringLiteral("/messages.txt"));
    ASSERT_TRUE(messages.open(QIODevice::ReadOnly));
    EXPECT_TRUE(messages.readAll().contains("office.cube was saved successfully."));

    ASSERT_TRUE(WaitUntil(
        [&] {
            QFile f(cube);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                return false;
            const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("LUT_3D_SIZE ")))
                return false;
            const int n = lines.first().section(QLatin1Char(' '), 1).toInt();
            return n > 1 && lines.size() == 1 + n * n * n;
        },
        30000))
        << cube.toStdString() << " is no whole 3D LUT: LUT_3D_SIZE N and N^3 lines";
}

// The export onto what a user's folder may hold at the chosen name, each answered
// Yes when the save dialog asks whether to replace it: a link gets its file written
// and stays a link (also a dangling one), a FIFO and a character device stay what
// they are and the user reads the file and the reason. "Saved" is said only for a
// table that was saved.
TEST_F(RealDesktop, ThreeDLutExportOntoALinkAFifoOrADeviceKeepsWhatStandsThere)
{
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the utility's messages cannot be read here";
    testsupport::ScreenReader reader(display);
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    env = reader.environment(env);
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    fixtures::ProfileSpec spec;
    spec.description = "Office";
    spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(TestCurves())}};
    fixtures::writeProfile(root.toStdString() + "/data/icc/office.icc", spec);

    const QString documents = root + QStringLiteral("/Documents");
    const QString tables = root + QStringLiteral("/tables");
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(QDir().mkpath(tables));
    {
        QFile real(tables + QStringLiteral("/real.cube"));
        ASSERT_TRUE(real.open(QIODevice::WriteOnly));
        real.write("the user's own table\n");
    }
    enum class Kind { Link, Fifo, Device };
    struct Case {
        QString name;   // in Documents
        Kind kind;
        bool asked;     // the dialog asks whether to replace it
        QString table;  // the file that gets the table; empty: refused
    };
    std::vector<Case> cases = {
        {QStringLiteral("linked.cube"), Kind::Link, true, tables + QStringLiteral("/real.cube")},
        {QStringLiteral("dangling.cube"), Kind::Link, false, tables + QStringLiteral("/later.cube")},
        {QStringLiteral("pipe.cube"), Kind::Fifo, true, {}},
    };
    ASSERT_TRUE(QFile::link(tables + QStringLiteral("/real.cube"), documents + QStringLiteral("/linked.cube")));
    ASSERT_TRUE(QFile::link(tables + QStringLiteral("/later.cube"), documents + QStringLiteral("/dangling.cube")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(documents + QStringLiteral("/pipe.cube")).constData(), 0600), 0);
    if (::mknod(QFile::encodeName(documents + QStringLiteral("/null.cube")).constData(), S_IFCHR | 0666,
                makedev(1, 3)) == 0)
        cases.push_back({QStringLiteral("null.cube"), Kind::Device, true, {}});
    else
        std::cerr << "no device can be made here; the device case is not tried\n";

    Child utility;
    Start(utility, kUtility);
    const auto browser = OpenBrowser(utility);
    if (!browser)
        return;
    const QString messages = root + QStringLiteral("/messages.txt");
    const auto said = [&] {
        QFile f(messages);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const auto isAlert = [](const ShownWindow& w) { return w.width == 600 && w.height == 300; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString chosen = documents + QLatin1Char('/') + c.name;
        // The profile's row, Export 3D LUT, and the name typed over the one offered.
        const auto dialog = ExportFirstRow(*browser);
        ASSERT_TRUE(dialog) << "no save dialog within 60 s of Export 3D LUT; the utility's output:\n" << Output(utility);
        Keys(display, {QStringLiteral("ctrl+a")});
        testsupport::XClient::on(display)->type(c.name, 50);
        Keys(display, {QStringLiteral("Return")});
        if (c.asked) {
            const auto [asked, shown] = reader.waitForText(
                [&](const QString& t) { return t.contains(c.name + QStringLiteral(" already exists")); }, 30000);
            ASSERT_TRUE(asked) << "the dialog did not ask whether to replace " << c.name.toStdString() << "; shown:\n"
                               << shown.join('\n').toStdString();
            // Yes, by its key, as the question's button offers it.
            Keys(display, {QStringLiteral("y")});
        }
        if (!c.table.isEmpty()) {
            const QString expected = c.name + QStringLiteral(" was saved successfully.");
            EXPECT_TRUE(WaitUntil([&] { return said().contains(expected); }, 120000))
                << "no word that " << c.name.toStdString() << " was saved within 120 s; said:\n"
                << said().toStdString() << "\nthe utility's output:\n" << Output(utility);
            EXPECT_TRUE(QFileInfo(chosen).isSymLink()) << "the link was replaced by a file";
            QFile table(c.table);
            ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << c.table.toStdString();
            EXPECT_TRUE(table.readLine().startsWith("LUT_3D_SIZE ")) << "the linked file holds no table";
        } else {
            const QString reason = QStringLiteral("The file ") + chosen + QStringLiteral(" could not be written: not a regular file.");
            const auto [refused, shown] = reader.waitForText([&](const QString& t) { return t.contains(reason); }, 120000);
            EXPECT_TRUE(refused) << "no word of the file and the reason within 120 s; shown:\n"
                                 << shown.join('\n').toStdString() << "\nthe utility's output:\n" << Output(utility);
            EXPECT_TRUE(WaitUntil([&] { return AlertViewable(display); }, 30000)) << "no alert shown";
            const auto alert = FindWindow(QStringLiteral("QuelloUtility"), display, isAlert, 10000);
            if (alert)
                Click(display, alert->x + 492 + 44, alert->y + 266 + 10);
            // The alert's window outlives it, unmapped: only a viewable one is shown.
            EXPECT_TRUE(WaitUntil([&] { return !AlertViewable(display); }, 30000)) << "the alert is still shown 30 s after OK";
            EXPECT_FALSE(said().contains(c.name + QStringLiteral(" was saved"))) << said().toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(chosen).constData(), &st), 0);
            EXPECT_TRUE(c.kind == Kind::Fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode))
                << c.name.toStdString() << " became something else";
        }
    }
    // Nothing was left beside the chosen names.
    for (const QString& folder : {documents, tables})
        EXPECT_EQ(QDir(folder).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{})
            << folder.toStdString();
}

// An Arabic session (the utility's words English, its dates and figures the
// language's): Explain Status's log lines and the browser's information line read
// in the order they are written, each right-to-left field (an Arabic date and
// time) set apart between directional isolates so that no figure beside it is
// drawn into it, and every figure written with the digits 0 to 9 and the Arabic
// decimal mark. Read from the real widgets, as a screen reader reads them.
TEST_F(RealDesktop, InArabicExplainStatusAndTheBrowsersInformationReadInTheirOrder)
{
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the utility's windows cannot be read here";
    const char* const arabic = "ar_EG.UTF-8";
    {
        const testsupport::SessionLocale session(arabic);
        ASSERT_EQ(session.failure(), "") << "the test needs an Arabic session";
    }
    testsupport::ScreenReader reader(display);
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    env = reader.environment(env);
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(arabic));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(arabic));
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    fixtures::ProfileSpec spec;
    spec.description = "Office";
    spec.version = 2.2;
    spec.created = fixtures::Date{2019, 6, 27, 13, 16, 0};
    const std::string profile = fixtures::writeProfile(root.toStdString() + "/data/icc/office.icc", spec);
    const QString size = QString::number(QFileInfo(QString::fromStdString(profile)).size());
    const QChar fsi(0x2068), pdi(0x2069);
    // A field between the isolates: right-to-left text (an Arabic letter or a
    // right-to-left mark) in it, and its figures in the digits 0 to 9 only.
    const auto readsAsAField = [&](const QString& field) {
        bool rightToLeft = false;
        for (const QChar c : field) {
            if (c.isDigit() && c.unicode() > 0x7F)
                return false;
            rightToLeft = rightToLeft || c.direction() == QChar::DirAL || c.direction() == QChar::DirR;
        }
        return rightToLeft;
    };

    Child utility;
    Start(utility, kUtility);
    // Explain Status, the menu's first entry: the status log's lines, each after
    // its date and time.
    OpenStatusMenu(utility);
    if (HasFatalFailure())
        return;
    Keys(display, {QStringLiteral("Down"), QStringLiteral("Return")});
    const QString launched = QStringLiteral(" - Application Launch");
    const auto [explained, alertTexts] =
        reader.waitForText([&](const QString& t) { return t.contains(launched); }, 60000);
    ASSERT_TRUE(explained) << "Explain Status showed no status log within 60 s; shown:\n"
                           << alertTexts.join('\n').toStdString() << "\nthe utility's output:\n" << Output(utility);
    int logLines = 0;
    for (const QString& text : alertTexts) {
        for (const QString& line : text.split(u'\n')) {
            if (!line.contains(launched))
                continue;
            ++logLines;
            SCOPED_TRACE(line.toStdString());
            ASSERT_TRUE(line.startsWith(fsi) && line.indexOf(pdi) > 0) << "the date and time are no field of their own";
            EXPECT_TRUE(readsAsAField(line.mid(1, line.indexOf(pdi) - 1)));
            EXPECT_TRUE(line.mid(line.indexOf(pdi) + 1).startsWith(launched));
        }
    }
    EXPECT_GE(logLines, 1);
    const auto alert = FindWindow(QStringLiteral("QuelloUtility"), display,
                                  [](const ShownWindow& w) { return w.width == 600 && w.height == 300; }, 10000);
    ASSERT_TRUE(alert) << "no alert of Explain Status";
    Click(display, alert->x + 492 + 44, alert->y + 266 + 10);
    ASSERT_TRUE(WaitUntil([&] { return !AlertViewable(display); }, 30000)) << "the alert is still shown 30 s after OK";

    // The browser's information line of the profile.
    const auto browser = OpenBrowser(utility);
    if (!browser)
        return;
    // A click on the row before the list takes clicks (a loaded machine; about one
    // start in three here) is sent again after 5 s; 60 s in all. Each wait reads the
    // whole browser through the accessibility bus ten times a second.
    bool informed = false;
    QStringList browserTexts;
    for (int attempt = 0; attempt < 12 && !informed; ++attempt) {
        Click(display, browser->x + 120, browser->y + 152);
        std::tie(informed, browserTexts) =
            reader.waitForText([](const QString& t) { return t.contains(QStringLiteral("ICCv")); }, 5000);
    }
    ASSERT_TRUE(informed) << "no information of the profile within 60 s of a click on its row; shown:\n"
                          << browserTexts.join('\n').toStdString();
    QString line;
    for (const QString& text : browserTexts)
        for (const QString& l : text.split(u'\n'))
            if (l.contains(QStringLiteral("ICCv")))
                line = l;
    SCOPED_TRACE(line.toStdString());
    const QString head = QStringLiteral("  \u2022 ICCv ") + fsi + QStringLiteral("2\u066B2") + pdi +
                         QStringLiteral(", created ") + fsi;
    const QString tail = pdi + QStringLiteral(", ") + size + QStringLiteral(" bytes");
    ASSERT_TRUE(line.startsWith(head)) << "the version is no field of its own, or not 2\u066B2";
    ASSERT_TRUE(line.endsWith(tail)) << "the size does not follow the date's field";
    const QString date = line.mid(head.size(), line.size() - head.size() - tail.size());
    EXPECT_TRUE(readsAsAField(date));
    EXPECT_TRUE(date.contains(QStringLiteral("2019")) && date.contains(QStringLiteral("27")) &&
                date.contains(QStringLiteral(":16")));
}

TEST_F(RealDesktop, TheBrowserNamesANamelessDisplayAsTheRestOfTheUtilityDoes)
{
    // The flags file turns the log on, where the display monitor names each display.
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
    ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
    flags.write("log\n");
    flags.close();

    Child utility;
    Start(utility, kUtility);
    const auto browser = OpenBrowser(utility);
    if (!browser)
        return;

    // The X server's output has no EDID: the browser's title shows the name the log
    // gives it, its connector, not the numbered name its records are kept under.
    const QString name = browser->title.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    EXPECT_FALSE(name.isEmpty() || name.startsWith(QStringLiteral("UNKNOWN"))) << browser->title.toStdString();
    QFile log(settings + QStringLiteral("/QuelloUtility.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no log of the utility";
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Monitor Appeared-- ") + name + QLatin1Char(' ')))
        << "the title names the display " << name.toStdString() << "; the log:\n"
        << text.toStdString();
}

} // namespace

namespace {

// The description as Little CMS reads it, for a check apart from the program's own reading.
QString LcmsDescription(const std::string& path)
{
    cmsHPROFILE p = cmsOpenProfileFromFile(path.c_str(), "r");
    if (!p)
        return QStringLiteral("(no profile)");
    wchar_t text[256] = {};
    cmsGetProfileInfo(p, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, text, sizeof text);
    cmsCloseProfile(p);
    return QString::fromWCharArray(text);
}

bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::path(path)); }

TEST_F(RealDesktop, DeleteBesideTheDisplaysProfileTrashesExactlyTheChosenFileWithAnEscapedPath)
{
    // Two files whose names differ only in letter case; the display uses CalB.icc.
    const std::string folder = root.toStdString() + "/data/icc/100% Lab";
    fixtures::ProfileSpec current;
    current.description = "CalB";
    fixtures::ProfileSpec spare;
    spare.description = "Aside"; // sorted first, so it is the list's first row
    const std::string currentPath = fixtures::writeProfile(folder + "/CalB.icc", current);
    const std::string sparePath = fixtures::writeProfile(folder + "/calb.icc", spare);
    const std::vector<uint8_t> spareBytes = fixtures::readBytes(sparePath);
    Child utility;
    const auto browser = BrowseWithDisplayProfile(utility, currentPath);
    if (!browser)
        return;
    // Delete...
    ASSERT_TRUE(RowThenButton(*browser, 0, {738 + 122, 386 + 10}, IsPrompt)) << "no prompt within 60 s of Delete";
    ASSERT_TRUE(AnswerPrompt(utility));

    const std::string trashed = root.toStdString() + "/data/Trash/files/calb.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(trashed); }, 30000))
        << "calb.icc is not in the Trash 30 s after the confirmation; the utility's output:\n"
        << Output(utility);
    EXPECT_FALSE(Exists(sparePath));
    EXPECT_TRUE(Exists(currentPath)) << "the display's profile stays";
    EXPECT_EQ(fixtures::readBytes(trashed), spareBytes);
    QFile info(root + QStringLiteral("/data/Trash/info/calb.icc.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = info.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    EXPECT_EQ(lines[1], "Path=" + root.toUtf8() + "/data/icc/100%25%20Lab/calb.icc");
}

TEST_F(RealDesktop, AProfileTwoFoldersDownKeepsItsUnicodeNameThroughDuplicateAndRename)
{
    const std::string name = "Gr\u00fcn R\u00e9f\u00e9rence";
    const std::string folder = root.toStdString() + "/data/icc/vendor/sets";
    fixtures::ProfileSpec spec;
    spec.description = name;
    spec.version = 4.3;
    const std::string original = fixtures::writeProfile(folder + "/" + name + ".icc", spec);
    ASSERT_EQ(LcmsDescription(original), QString::fromStdString(name)) << "the fixture holds the name whole";
    Child utility;
    // The only row, now selected, is the display's profile. The key d shows its name in the title.
    const auto browser = BrowseWithDisplayProfile(utility, original);
    if (!browser)
        return;
    // A browser just opened may take the row's click before its list is filled
    // (nothing is selected then): where no title shows the name 10 s after the key,
    // the row is clicked and the key pressed again.
    const QString shown = QStringLiteral("(") + QString::fromStdString(name) + QStringLiteral(")");
    std::optional<ShownWindow> titled;
    for (int attempt = 0; attempt < 3 && !titled; ++attempt) {
        if (attempt > 0)
            Click(display, browser->x + 120, browser->y + 152);
        Keys(display, {QStringLiteral("d")});
        titled = FindWindow(
            QStringLiteral("QuelloUtility"), display, [&](const ShownWindow& w) { return w.title.contains(shown); },
            10000);
    }
    EXPECT_TRUE(titled) << "no title shows " << shown.toStdString() << "; the browser's title: "
                        << WindowsOf(QStringLiteral("QuelloUtility"), display).front().title.toStdString();

    // Duplicate, taking the offered name; the copy is then the selected row.
    ASSERT_TRUE(RowThenButton(*browser, 0, {476 + 122, 419 + 10}, IsPrompt)) << "no prompt within 60 s of Duplicate";
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string copy = folder + "/" + name + "-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(copy); }, 30000))
        << "no copy " << copy << " within 30 s; the utility's output:\n"
        << Output(utility);
    EXPECT_EQ(LcmsDescription(copy), QString::fromStdString(name + "-1"));

    // Rename the copy to the offered name with two blanks typed behind it.
    ASSERT_TRUE(RowThenButton(*browser, -1, {476 + 122, 386 + 10}, IsPrompt)) << "no prompt within 60 s of Rename";
    ASSERT_TRUE(AnswerPrompt(utility, {QStringLiteral("End"), QStringLiteral("space"), QStringLiteral("space")}));
    const std::string renamed = folder + "/" + name + "-1-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(renamed) && !Exists(copy); }, 30000))
        << "no rename to " << renamed << " within 30 s; the utility's output:\n"
        << Output(utility);
    EXPECT_EQ(LcmsDescription(renamed), QString::fromStdString(name + "-1-1"));
    EXPECT_TRUE(Exists(original));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder)))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos)
            << "a replacement character in " << entry.path().filename().string();
}

// Run as root with the user's folders (`sudo -E`), the browser's Duplicate, Rename and
// Delete work with the user's rights: the copy, the renamed profile and the Trash's
// record of the deleted one are the user's files, with the modes the user's own run
// gives them, and nothing of root's is left in the user's folders.
TEST_F(RealDesktop, RunAsRootWithTheUsersFoldersTheBrowsersFileCommandsLeaveOnlyTheUsersFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the folders of another account can only be given to root's run by root";
    constexpr uid_t kAccount = 65534;
    const std::string folder = root.toStdString() + "/data/icc";
    fixtures::ProfileSpec alpha;
    alpha.description = "Alpha";
    const std::string privateProfile = fixtures::writeProfile(folder + "/alpha.icc", alpha);
    ASSERT_EQ(::chmod(privateProfile.c_str(), 0600), 0);
    fixtures::ProfileSpec zulu;
    zulu.description = "Zulu";
    const std::string spare = fixtures::writeProfile(folder + "/zulu.icc", zulu);
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    // Qt, run as root with a runtime folder of the user's, makes one of its own in
    // $TMPDIR: the test's, not /tmp.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tmp")));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    ASSERT_FALSE(MakeDisplayProfile(privateProfile).empty());
    // Everything in the home is the user's from here on.
    const auto notTheUsers = [&] {
        std::vector<std::string> found;
        struct stat st {};
        if (::lstat(root.toStdString().c_str(), &st) == 0 && st.st_uid != kAccount)
            found.push_back(root.toStdString());
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.toStdString()))
            if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid != kAccount)
                found.push_back(e.path().string() + " (uid " + std::to_string(st.st_uid) + ")");
        return found;
    };
    ASSERT_EQ(::lchown(root.toStdString().c_str(), kAccount, kAccount), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.toStdString()))
        ASSERT_EQ(::lchown(e.path().c_str(), kAccount, kAccount), 0) << e.path();
    // Qt asks whether a file exists with the real user's rights (access(2)): root's,
    // which in a container may lack the right to pass another account's private folder.
    ASSERT_EQ(::chmod(root.toStdString().c_str(), 0755), 0);

    const mode_t mask = ::umask(0022);
    Child utility;
    Start(utility, kUtility);
    ::umask(mask);
    const auto browser = OpenBrowser(utility);
    ASSERT_TRUE(browser) << Output(utility);
    Click(display, browser->x + 120, browser->y + 152);

    // Rows: Alpha, Zulu. Duplicate Alpha, taking the offered name; the copy is then
    // the selected row, which Rename takes to the offered name.
    ASSERT_TRUE(RowThenButton(*browser, 0, {476 + 122, 419 + 10}, IsPrompt))
        << "no prompt within 60 s of Duplicate; the utility's output:\n" << Output(utility);
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string copy = folder + "/Alpha-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(copy); }, 30000))
        << "no copy " << copy << " within 30 s; the utility's output:\n" << Output(utility);
    ASSERT_TRUE(RowThenButton(*browser, -1, {476 + 122, 386 + 10}, IsPrompt)) << "no prompt within 60 s of Rename";
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string renamed = folder + "/Alpha-1-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(renamed) && !Exists(copy); }, 30000))
        << "no rename to " << renamed << " within 30 s; the utility's output:\n" << Output(utility);
    // Rows: Alpha, Alpha-1-1, Zulu. Delete Zulu.
    ASSERT_TRUE(RowThenButton(*browser, 2, {738 + 122, 386 + 10}, IsPrompt)) << "no prompt within 60 s of Delete";
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string trashed = root.toStdString() + "/data/Trash/files/zulu.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(trashed) && !Exists(spare); }, 30000))
        << "zulu.icc is not in the Trash 30 s after the confirmation; the utility's output:\n" << Output(utility);

    struct stat st {};
    ASSERT_EQ(::stat(renamed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the copy of a private profile";
    ASSERT_EQ(::stat((root.toStdString() + "/data/Trash/info/zulu.icc.trashinfo").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAccount);
    EXPECT_EQ(notTheUsers(), std::vector<std::string>{});
}

// A user whose umask keeps new files private (0077), with a private profile (0600)
// and a profile kept as a link into a dotfiles folder. Duplicate gives the copy the
// private profile's mode, not one readable by everyone; Rename of the linked profile
// renames the link, which still names the dotfile, and the dotfile stays where it
// is, with its mode, a file and no copy, and holds the new name.
TEST_F(RealDesktop, DuplicateKeepsAPrivateProfilePrivateAndRenameKeepsALinkedProfileALink)
{
    const std::string folder = root.toStdString() + "/data/icc";
    const std::string dotfiles = root.toStdString() + "/dotfiles/icc";
    std::filesystem::create_directories(dotfiles);
    fixtures::ProfileSpec alpha;
    alpha.description = "Alpha";
    const std::string privateProfile = fixtures::writeProfile(folder + "/alpha.icc", alpha);
    ASSERT_EQ(::chmod(privateProfile.c_str(), 0600), 0);
    fixtures::ProfileSpec linkedSpec;
    linkedSpec.description = "Linked";
    const std::string dotfile = fixtures::writeProfile(dotfiles + "/linked.icc", linkedSpec);
    ASSERT_EQ(::chmod(dotfile.c_str(), 0640), 0);
    const std::string link = folder + "/linked.icc";
    ASSERT_EQ(::symlink(dotfile.c_str(), link.c_str()), 0);

    // The utility starts with the user's umask; the test's own files keep the usual one.
    const mode_t mask = ::umask(0077);
    Child utility;
    const auto browser = BrowseWithDisplayProfile(utility, privateProfile);
    ::umask(mask);
    if (!browser)
        return;

    // The first row is Alpha: Duplicate, taking the offered name.
    ASSERT_TRUE(RowThenButton(*browser, 0, {476 + 122, 419 + 10}, IsPrompt)) << "no prompt within 60 s of Duplicate";
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string copy = folder + "/Alpha-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return Exists(copy); }, 30000))
        << "no copy " << copy << " within 30 s; the utility's output:\n" << Output(utility);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the copy of a private profile is readable by others";
    EXPECT_EQ(LcmsDescription(copy), QStringLiteral("Alpha-1"));

    // Rows now: Alpha, Alpha-1, Linked. The third one, Rename, taking the offered name.
    ASSERT_TRUE(RowThenButton(*browser, 2, {476 + 122, 386 + 10}, IsPrompt)) << "no prompt within 60 s of Rename";
    ASSERT_TRUE(AnswerPrompt(utility));
    const std::string renamed = folder + "/Linked-1.icc";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::is_symlink(renamed) && !std::filesystem::is_symlink(link); },
                          30000))
        << "no rename of the link to " << renamed << " within 30 s; the utility's output:\n" << Output(utility);
    EXPECT_EQ(std::filesystem::read_symlink(renamed).string(), dotfile) << "the link names another file";
    ASSERT_EQ(::lstat(dotfile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the dotfile is no longer a file";
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the dotfile lost its mode";
    EXPECT_EQ(LcmsDescription(dotfile), QStringLiteral("Linked-1"));
    // Nothing else in either folder: no copy of the dotfile, nothing left half-written.
    const auto names = [](const std::string& at) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(at)))
            found.insert(entry.path().filename().string());
        return found;
    };
    EXPECT_EQ(names(folder), (std::set<std::string>{"alpha.icc", "Alpha-1.icc", "Linked-1.icc"}));
    EXPECT_EQ(names(dotfiles), std::set<std::string>{"linked.icc"});
}

} // namespace

namespace {

// The colour folder and the displays' profile settings are the user's to read, not
// to write (as after a run under another account, or on a read-only mount). The
// utility still loads the display profile's curves at start, and a profile set from
// the browser reaches the display, while the user reads what could not be saved:
// the file and the reason, for the settings and for a duplicate of the profile.
TEST_F(RealDesktop, WithFoldersTheUserCannotWriteTheCurvesComeAndTheUserIsToldWhatWasNotSaved)
{
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the utility's messages cannot be read here";
    testsupport::ScreenReader reader(display);
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    env = reader.environment(env);
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));

    // The display's profile in a folder of its own; another profile, listed first, beside it.
    const qdisplay::GammaTable curves = TestCurves();
    qdisplay::GammaTable asideCurves = qdisplay::GammaTable::identity();
    for (auto& v : asideCurves.green)
        v = std::uint16_t(v / 2);
    const std::string locked = root.toStdString() + "/data/icc/locked";
    fixtures::ProfileSpec calibrated;
    calibrated.description = "Test Calibrated Display";
    calibrated.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
    const std::string uuid = MakeDisplayProfile(fixtures::writeProfile(locked + "/TestCal.icc", calibrated));
    ASSERT_FALSE(uuid.empty());
    fixtures::ProfileSpec aside;
    aside.description = "Aside";
    aside.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(asideCurves)}};
    fixtures::writeProfile(root.toStdString() + "/data/icc/aside.icc", aside);
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;

    const QString store = root + QStringLiteral("/config/quello/display-profiles.json");
    const QString storeFolder = QFileInfo(store).path();
    struct Writable {
        std::vector<QString> folders;
        ~Writable()
        {
            for (const QString& f : folders)
                QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } writable{{storeFolder, QString::fromStdString(locked)}};
    for (const QString& folder : writable.folders)
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    SetIdentityRamp(display.toStdString());

    Child utility;
    Start(utility, kUtility);
    int difference = -1;
    EXPECT_TRUE(WaitForCurves(curves, 90000, difference))
        << "within 90 s of the utility's start the ramp is still " << difference
        << " steps off the display profile's curves; its output:\n" << Output(utility);
    auto browser = OpenBrowser(utility);
    if (!browser)
        return;

    // Duplicate of the display's profile (the second row) in its read-only folder.
    // The name as offered; the message then takes the prompt's place.
    ASSERT_TRUE(RowThenButton(*browser, 1, {476 + 122, 419 + 10}, IsPrompt))
        << "no prompt for the duplicate's name within 60 s; the utility's output:\n" << Output(utility);
    const auto prompt = PromptOnScreen(utility);
    ASSERT_TRUE(prompt);
    Click(display, prompt->x + 393 + 49, prompt->y + 114 + 11);
    const auto [duplicateSaid, duplicateTexts] = reader.waitForText(
        [&](const QString& t) {
            return t.startsWith(QStringLiteral("The profile could not be duplicated: cannot write ") +
                                QString::fromStdString(locked)) &&
                   t.endsWith(QStringLiteral(": Permission denied."));
        },
        30000);
    EXPECT_TRUE(duplicateSaid) << "no word of the duplicate that could not be written; shown:\n"
                               << duplicateTexts.join('\n').toStdString();
    EXPECT_TRUE(AnswerPrompt(utility));
    EXPECT_EQ(QDir(QString::fromStdString(locked)).entryList(QDir::Files), QStringList{QStringLiteral("TestCal.icc")});

    // Aside, the first row, made the display's profile: its curves reach the display,
    // and the user reads that the settings could not keep it.
    Click(display, browser->x + 120, browser->y + 152);
    Click(display, browser->x + 476 + 122, browser->y + 353 + 10);
    EXPECT_TRUE(WaitForCurves(asideCurves, 30000, difference))
        << "30 s after Set As Display Profile the ramp is still " << difference
        << " steps off the new profile's curves; its output:\n" << Output(utility);
    const auto [storeSaid, storeTexts] = reader.waitForText(
        [&](const QString& t) {
            return t.contains(QStringLiteral("\"Aside\" is loaded, but the displays' profile settings could not be written")) &&
                   t.contains(store) && t.contains(QStringLiteral("Permission denied"));
        },
        30000);
    EXPECT_TRUE(storeSaid) << "no word of the settings that could not be written; shown:\n"
                           << storeTexts.join('\n').toStdString();
    // Nothing was written: another start finds the display's profile as it was.
    EXPECT_EQ(qprofile::ProfileServices(*qdisplay::DisplayServices::createRandR(display.toStdString()), store.toStdString())
                  .currentProfilePath(uuid),
              locked + "/TestCal.icc");
}

} // namespace

namespace {

// The utility in a German or Turkish session: LANG and LC_ALL as the desktop sets
// them, so that Qt sets the C library's locale from them at start-up.
class RealDesktopInLanguage : public RealDesktop, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        const std::string missing = testsupport::localeMissing(GetParam());
        ASSERT_TRUE(missing.empty()) << missing;
        RealDesktop::SetUp();
    }

    void SpeakLanguage(const QString& locale)
    {
        env.insert(QStringLiteral("LANG"), locale);
        env.insert(QStringLiteral("LC_ALL"), locale);
    }

    // Starts the utility, exports the first profile of the browser as a 3D LUT under
    // the name offered, ends the utility and answers the table's bytes (the file is
    // moved aside, so that the next export is not asked to replace it).
    QByteArray ExportFirstProfile(const QString& keptAs)
    {
        const QString cube = root + QStringLiteral("/Documents/office.cube");
        const QString messages = root + QStringLiteral("/messages.txt");
        QFile::remove(messages);
        Child utility;
        Start(utility, kUtility);
        const auto browser = OpenBrowser(utility);
        if (!browser)
            return {};
        const auto dialog = ExportFirstRow(*browser);
        EXPECT_TRUE(dialog) << "no save dialog within 60 s of Export 3D LUT; the utility's output:\n" << Output(utility);
        if (!dialog)
            return {};
        Keys(display, {QStringLiteral("Return")});
        // The message comes once the table is in place.
        const bool said = WaitUntil(
            [&] {
                QFile m(messages);
                return m.open(QIODevice::ReadOnly) && m.readAll().contains("\n");
            },
            60000);
        QFile m(messages);
        const QByteArray told = m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
        EXPECT_TRUE(said && told.contains("office.cube was saved successfully."))
            << "after Export 3D LUT the utility said: " << told.toStdString() << "\nits output:\n" << Output(utility);
        QFile f(cube);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        EXPECT_TRUE(QFile::rename(cube, root + QStringLiteral("/Documents/") + keptAs));
        return bytes;
    }
};

TEST_P(RealDesktopInLanguage, ThreeDLutExportWritesTheBytesOfTheEnglishSession)
{
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    fixtures::ProfileSpec spec;
    spec.description = "Office";
    spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(TestCurves())}};
    fixtures::writeProfile(root.toStdString() + "/data/icc/office.icc", spec);

    SpeakLanguage(QStringLiteral("C.UTF-8"));
    const QByteArray english = ExportFirstProfile(QStringLiteral("english.cube"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(english.startsWith("LUT_3D_SIZE ") && english.contains("\n0.")) << "the English export is no table";

    SpeakLanguage(QString::fromLatin1(GetParam()));
    const QByteArray local = ExportFirstProfile(QStringLiteral("local.cube"));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(local.size(), english.size());
    EXPECT_TRUE(local == english) << "the table exported under " << GetParam() << " differs from the English one; it begins\n"
                                  << local.left(200).toStdString();
}

// Extensions compare in ASCII case: under tr_TR the C library's tolower leaves "I" as
// it is, so ".ICC" would be no profile's name.
TEST_P(RealDesktopInLanguage, ProfilesNamedInAnyLetterCaseAreListedAsInEnglish)
{
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        FAIL() << missing.toStdString() << " is not installed; the browser's count cannot be read here";
    testsupport::ScreenReader reader(display);
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    env = reader.environment(env);
    env.insert(QStringLiteral("QUELLO_VIRTUAL_WORLD"), QStringLiteral("default"));
    env.insert(QStringLiteral("QUELLO_PROFILE_FOLDERS"), root + QStringLiteral("/data/icc"));
    for (const char* name : {"UPPERCASE.ICC", "Mixed.Icm", "lower.icc"}) {
        fixtures::ProfileSpec spec;
        spec.description = name;
        fixtures::writeProfile(root.toStdString() + "/data/icc/" + name, spec);
    }
    SpeakLanguage(QString::fromLatin1(GetParam()));

    Child utility;
    Start(utility, kUtility);
    if (!OpenBrowser(utility))
        return;
    const auto [counted, shown] = reader.waitForText([](const QString& t) { return t == QStringLiteral("3 profiles"); },
                                                     30000);
    EXPECT_TRUE(counted) << "under " << GetParam() << " the browser does not say \"3 profiles\"; shown:\n"
                         << shown.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sessions, RealDesktopInLanguage, ::testing::Values("de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "German" : "Turkish");
                         });

// At login the programs the session starts often come before the desktop's panel,
// whose status area is a program of its own. The fixture's tray is not started
// until the test says so.
class RealDesktopBeforeTheStatusArea : public RealDesktop {
protected:
    RealDesktopBeforeTheStatusArea() { trayAtStart = false; }
};

const QString kWaitsForStatusArea = QStringLiteral("the status menu waits for one");

// Everything the utility printed so far; the process's buffer is emptied as it is read.
struct PrintedSoFar {
    Child& child;
    QString text;
    const QString& operator()()
    {
        // Without an event loop here the process's output is taken in only while waited for.
        child.process.waitForReadyRead(50);
        text += QString::fromLocal8Bit(child.process.readAll());
        return text;
    }
};

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Started 5 s before the status area, the utility keeps running: it loads the
// display profile's curves, says once that its menu waits for a status area, and
// its icon docks when the area comes, with a menu that opens.
TEST_F(RealDesktopBeforeTheStatusArea, TheUtilityLoadsTheCurvesAndItsIconDocksWhenTheAreaComes)
{
    const qdisplay::GammaTable curves = TestCurves();
    const std::string uuid = ProfileFirstDisplay(curves);
    ASSERT_FALSE(uuid.empty());
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;
    SetIdentityRamp(display.toStdString());

    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t started = clock.microseconds();
    Child utility;
    Start(utility, kUtility);
    PrintedSoFar printed{utility, {}};
    int difference = -1;
    EXPECT_TRUE(WaitForCurves(curves, 90000, difference))
        << "without a status area, 90 s after the start the ramp is still " << difference
        << " steps off the profile's curves; the utility's output:\n" << printed().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return printed().contains(kWaitsForStatusArea); }, 60000))
        << "the utility did not say that its menu waits for a status area; its output:\n" << printed().toStdString();
    // The status area comes 5 s after the utility (later when the curves took longer).
    WaitUntil([&] { return clock.microseconds() - started >= 5000000; }, 6000);
    ASSERT_EQ(utility.process.state(), QProcess::Running) << "the utility ended; its output:\n"
                                                          << printed().toStdString();

    StartTray();
    if (HasFatalFailure())
        return;
    OpenStatusMenu(utility);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(printed().count(kWaitsForStatusArea), 1) << printed().toStdString();
    const QString messages = ReadText(root + QStringLiteral("/messages.txt"));
    EXPECT_FALSE(messages.contains(QStringLiteral("Cocoa not loaded."))) << messages.toStdString();
    EXPECT_EQ(utility.process.state(), QProcess::Running);
}

// A first start (no settings file of the utility yet) on a configuration disk
// filled to its last block: the settings store's alert about the file it cannot
// write comes, but after the curves, which are in the display within 15 s. With
// the log switched on in the flags file the log's own word comes as well.
class RealDesktopOnAFullDisk : public RealDesktop {
protected:
    void FirstStart(bool logFlag)
    {
        testsupport::SmallDisk disk(root + QStringLiteral("/config/Veltrano"), 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        const qdisplay::GammaTable curves = TestCurves();
        const std::string uuid = ProfileFirstDisplay(curves);
        ASSERT_FALSE(uuid.empty());
        RecordDisplay(uuid);
        if (HasFatalFailure())
            return;
        if (logFlag) {
            const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
            QDir().mkpath(settings);
            QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
            ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
            flags.write("log\n");
        }
        ASSERT_TRUE(disk.fill());
        SetIdentityRamp(display.toStdString());

        Child utility;
        Start(utility, kUtility);
        PrintedSoFar printed{utility, {}};
        int difference = -1;
        EXPECT_TRUE(WaitForCurves(curves, 15000, difference))
            << "15 s after a first start on a full disk the ramp is still " << difference
            << " steps off the profile's curves; the utility's output:\n" << printed().toStdString();
        // The store's alert still comes, and waits for the user.
        const auto alert = FindWindow(
            QStringLiteral("QuelloUtility"), display,
            [](const ShownWindow& w) { return w.width == 600 && w.height == 300; }, 60000);
        EXPECT_TRUE(alert) << "no alert about the settings file; the utility's output:\n" << printed().toStdString();
        EXPECT_TRUE(printed().contains(QStringLiteral("Preferences.WritePrefs\nerr=%1").arg(ENOSPC)))
            << printed().toStdString();
        if (logFlag) {
            const QString messages = ReadText(root + QStringLiteral("/messages.txt"));
            EXPECT_TRUE(messages.contains(QStringLiteral("can't write to log file"))) << messages.toStdString();
        }
    }
};

TEST_F(RealDesktopOnAFullDisk, AFirstStartHasTheCurvesWithin15Seconds)
{
    FirstStart(false);
}

TEST_F(RealDesktopOnAFullDisk, AFirstStartWithTheLogOnHasTheCurvesWithin15Seconds)
{
    FirstStart(true);
}

} // namespace

namespace {

// Every file and folder below a folder, itself left out.
std::vector<std::string> Below(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// One start of the utility as root with the user's folders (as `sudo -E` keeps
// them), then the user's own start. The tests run as root themselves, and the
// user's run obeys file modes: so what the first run made is handed to another
// account (nobody) afterwards, which makes it to the user exactly what root's files
// are. The user's start runs and loads the curves, and a second start of the user's
// is kept out as ever.
TEST_F(RealDesktop, AfterOneRunAsRootWithTheUsersFoldersTheUsersStartRunsAndLoadsTheCurves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the files of another account can only be made as root";
    const qdisplay::GammaTable curves = TestCurves();
    const std::string uuid = ProfileFirstDisplay(curves);
    ASSERT_FALSE(uuid.empty());
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;
    // The log (switched on in the flags file) tells what each start did.
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
    ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
    flags.write("log\n");
    flags.close();
    const std::vector<std::string> before = Below(root.toStdString());
    const QString messages = root + QStringLiteral("/messages.txt");
    {
        SetIdentityRamp(display.toStdString());
        QProcess asRoot;
        asRoot.setProcessEnvironment(env);
        asRoot.setWorkingDirectory(root);
        asRoot.setProcessChannelMode(QProcess::MergedChannels);
        asRoot.start(kUtility, QStringList());
        ASSERT_TRUE(asRoot.waitForStarted(10000)) << "the utility did not start";
        int difference = -1;
        const bool loaded = WaitForCurves(curves, 90000, difference);
        asRoot.terminate();
        const bool ended = asRoot.waitForFinished(30000);
        if (!ended) {
            asRoot.kill();
            asRoot.waitForFinished(10000);
        }
        ASSERT_TRUE(loaded) << "the run as root did not load the curves within 90 s; its output:\n"
                            << asRoot.readAll().toStdString();
        ASSERT_TRUE(ended) << "the run as root did not end within 30 s of SIGTERM";
        EXPECT_EQ(asRoot.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(asRoot.exitCode(), 0) << "the run as root at SIGTERM";
    }
    const std::vector<std::string> after = Below(root.toStdString());
    std::vector<std::string> made;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(made));
    std::erase(made, messages.toStdString());
    ASSERT_FALSE(made.empty()) << "the run as root left nothing in the user's folders";
    for (const std::string& path : made)
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;

    SetIdentityRamp(display.toStdString());
    Child utility;
    Start(utility, kUtility);
    PrintedSoFar printed{utility, {}};
    int difference = -1;
    std::string handedOver;
    for (const std::string& path : made)
        handedOver += "\n  " + path;
    EXPECT_TRUE(WaitForCurves(curves, 90000, difference))
        << "90 s after the user's start the ramp is still " << difference
        << " steps off the profile's curves; the utility's output:\n" << printed().toStdString()
        << "\nwhat the run as root left:" << handedOver << "\nthe log:\n"
        << ReadText(settings + QStringLiteral("/QuelloUtility.log")).toStdString();
    EXPECT_EQ(utility.process.state(), QProcess::Running) << printed().toStdString();
    EXPECT_FALSE(printed().contains(QStringLiteral("cannot tell whether another copy"))) << printed().toStdString();
    EXPECT_FALSE(ReadText(messages).contains(QStringLiteral("There is already a copy")))
        << ReadText(messages).toStdString();

    // The one-copy rule holds all the same: a second start says so and ends, the
    // first runs on.
    Child second;
    Start(second, kUtility);
    ASSERT_TRUE(second.process.waitForFinished(90000))
        << "a second start still runs 90 s later beside the first; its output:\n" << Output(second);
    EXPECT_EQ(second.process.exitCode(), 0) << Output(second);
    EXPECT_TRUE(ReadText(messages).contains(QStringLiteral("There is already a copy of QuelloUtility running")))
        << ReadText(messages).toStdString();
    EXPECT_EQ(utility.process.state(), QProcess::Running) << printed().toStdString();
}

// The displays' profile settings cannot be used: another account's file this user
// cannot read (root's, mode 0600), or a file that holds no list of profiles. The
// utility says so in words, with the advice that fits the cause, rather than
// loading some other profile's curves; its status log tells that nothing was
// loaded, and the file is kept byte for byte.
TEST_F(RealDesktop, AStoreTheUserCannotReadIsSaidInWordsAndKeptByteForByte)
{
    const qdisplay::GammaTable curves = TestCurves();
    const std::string uuid = ProfileFirstDisplay(curves);
    ASSERT_FALSE(uuid.empty());
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;
    // The log holds the status log's lines, as Explain Status shows them.
    const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
    QDir().mkpath(settings);
    QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
    ASSERT_TRUE(flags.open(QIODevice::WriteOnly));
    flags.write("log\n");
    flags.close();
    const QString store = root + QStringLiteral("/config/quello/display-profiles.json");
    const QString log = settings + QStringLiteral("/QuelloUtility.log");
    const std::vector<uint8_t> profiles = fixtures::readBytes(store.toStdString());
    ASSERT_FALSE(profiles.empty());
    const struct {
        const char* what;
        std::function<bool()> make;
        QString said;
    } cases[] = {
        {"a file the user cannot read", [&] { return testsupport::MakeUnreadableFile(store); },
         QStringLiteral("The displays' calibration curves were not loaded: the displays' profile settings cannot be "
                        "read (cannot read %1: Permission denied). Make the file readable for you")
             .arg(store)},
        {"a file cut off in the middle",
         [&] {
             QFile::remove(store);
             QFile file(store);
             return file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char*>(profiles.data()), qint64(profiles.size() / 2)) > 0;
         },
         QStringLiteral("The displays' calibration curves were not loaded: the displays' profile settings are not a "
                        "list of profiles (%1 is no list of display profiles (")
             .arg(store)},
    };
    // The store's bytes, also where this test (an ordinary account) made its own
    // file unreadable: read with the owner's read bit for the moment.
    const auto bytesOf = [&store] {
        const QByteArray name = QFile::encodeName(store);
        struct stat st {};
        const bool lent = ::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_IRUSR) &&
                          ::chmod(name.constData(), (st.st_mode & 07777) | S_IRUSR) == 0;
        const std::vector<uint8_t> bytes = fixtures::readBytes(store.toStdString());
        if (lent)
            ::chmod(name.constData(), st.st_mode & 07777);
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(log);
        ASSERT_TRUE(c.make());
        const std::vector<uint8_t> kept = bytesOf();
        ASSERT_FALSE(kept.empty());
        SetIdentityRamp(display.toStdString());

        Child utility;
        Start(utility, kUtility);
        PrintedSoFar printed{utility, {}};
        EXPECT_TRUE(WaitUntil([&] { return printed().contains(c.said); }, 90000))
            << "no word of the store that cannot be used; the utility's output:\n" << printed().toStdString();
        EXPECT_FALSE(c.said.contains(QStringLiteral("not a list")) &&
                     printed().contains(QStringLiteral("Make the file readable for you")))
            << printed().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return ReadText(log).contains(QStringLiteral("could NOT be loaded")); }, 30000))
            << ReadText(log).toStdString();
        EXPECT_FALSE(ReadText(log).contains(QStringLiteral("SUCCESSFULLY LOADED"))) << ReadText(log).toStdString();
        // Said once, not at every reload.
        EXPECT_EQ(printed().count(c.said), 1) << printed().toStdString();
        utility.process.terminate();
        EXPECT_TRUE(utility.process.waitForFinished(30000));
        EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(utility.process.exitCode(), 0) << "at SIGTERM";
        EXPECT_EQ(bytesOf(), kept);
    }
}

// A socket that takes every connection (the kernel queues them) and never says a
// word: a session bus whose daemon has not begun to answer, as at login.
struct SilentBus {
    int fd = -1;
    explicit SilentBus(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SilentBus()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// At login the session bus's socket can be there before the bus answers. With a
// socket that takes connections and stays silent, the curves are in the display
// as soon as with no session bus at all (5 s more at most), and the icon docks in
// the tray with a menu that opens.
TEST_F(RealDesktop, ASilentSessionBusHoldsNeitherTheCurvesNorTheIcon)
{
    const qdisplay::GammaTable curves = TestCurves();
    const std::string uuid = ProfileFirstDisplay(curves);
    ASSERT_FALSE(uuid.empty());
    RecordDisplay(uuid);
    if (HasFatalFailure())
        return;
    qclock::Clock& clock = qclock::Clock::instance();
    // How long the curves take on this machine, now, from a start with no session bus.
    const auto timeToCurves = [&](const QString& busAddress, Child& utility, std::int64_t limitMs) -> std::int64_t {
        SetIdentityRamp(display.toStdString());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        const std::int64_t started = clock.microseconds();
        Start(utility, kUtility);
        int difference = -1;
        if (!WaitForCurves(curves, int(limitMs), difference)) {
            ADD_FAILURE() << "within " << limitMs / 1000 << " s of the start with the session bus " << busAddress.toStdString()
                          << " the ramp is still " << difference << " steps off the curves; the utility's output:\n"
                          << Output(utility);
            return -1;
        }
        return (clock.microseconds() - started) / 1000;
    };
    std::int64_t withoutBusMs = -1;
    {
        Child utility;
        withoutBusMs = timeToCurves(QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus-here"), utility, 90000);
        ASSERT_GE(withoutBusMs, 0);
    }

    const SilentBus silent(root.toStdString() + "/silent-bus");
    ASSERT_GE(silent.fd, 0) << "cannot make the silent bus socket";
    Child utility;
    const std::int64_t silentMs = timeToCurves(QStringLiteral("unix:path=") + root + QStringLiteral("/silent-bus"), utility,
                                               withoutBusMs + 5000);
    ASSERT_GE(silentMs, 0) << "the curves took " << withoutBusMs << " ms without a session bus";
    OpenStatusMenu(utility);
    if (HasFatalFailure())
        return;
    // Said once, where the user reads it.
    PrintedSoFar printed{utility, {}};
    EXPECT_TRUE(WaitUntil([&] { return printed().contains(QStringLiteral("did not answer within")); }, 30000))
        << printed().toStdString();
}

} // namespace

namespace {

std::optional<QByteArray> RootProperty(const QString& display, const char* name)
{
    const std::optional<std::string> value = ReadRootProperty(display.toStdString(), name);
    return value ? std::optional<QByteArray>(QByteArray::fromStdString(*value)) : std::nullopt;
}

} // namespace

// Set As Display Profile in the browser makes the profile the whole desktop's: its
// curves in the ramp, its bytes in the root window's _ICC_PROFILE (with the
// convention's version) and the default of colord's device for the output.
TEST_F(RealDesktop, SetAsDisplayProfilePublishesTheProfileToTheRootWindowAndColord)
{
    if (!testsupport::PrivateSystemBus::installed())
        GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";
    if (const QString why = testsupport::PrivateColord::missing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString() << "; colord cannot run on a private bus here";
    testsupport::PrivateSystemBus bus(30000);
    const QString busFailure = bus.serveLogindTo(env);
    ASSERT_TRUE(busFailure.isEmpty()) << busFailure.toStdString();
    testsupport::PrivateColord colord(bus.address(), 60000);
    ASSERT_TRUE(colord.failure().isEmpty()) << colord.failure().toStdString();

    // The display's profile, and "Aside", listed first, to be made the display's.
    const qdisplay::GammaTable curves = TestCurves();
    qdisplay::GammaTable asideCurves = qdisplay::GammaTable::identity();
    for (auto& v : asideCurves.green)
        v = std::uint16_t(v / 2);
    fixtures::ProfileSpec calibrated;
    calibrated.description = "Test Calibrated Display";
    calibrated.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
    const std::string current = fixtures::writeProfile(root.toStdString() + "/data/icc/TestCal.icc", calibrated);
    fixtures::ProfileSpec aside;
    aside.description = "Aside";
    aside.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(asideCurves)}};
    const std::string asidePath = fixtures::writeProfile(root.toStdString() + "/data/icc/aside.icc", aside);
    QFile asideFile(QString::fromStdString(asidePath));
    ASSERT_TRUE(asideFile.open(QIODevice::ReadOnly));
    const QByteArray asideBytes = asideFile.readAll();
    SetIdentityRamp(display.toStdString());

    Child utility;
    auto browser = BrowseWithDisplayProfile(utility, current);
    if (!browser)
        return;
    int difference = -1;
    EXPECT_TRUE(WaitForCurves(curves, 60000, difference))
        << "the ramp is " << difference << " steps off the display profile's curves; its output:\n" << Output(utility);
    // Set As Display Profile with Aside, the first row, chosen. A browser just opened
    // may take the row's click before its list is filled (nothing is chosen then):
    // where the curves have not changed 20 s after the clicks, they are sent again.
    bool set = false;
    for (int attempt = 0; attempt < 3 && !set; ++attempt) {
        if (attempt > 0)
            Click(display, browser->x + 120, browser->y + 152);
        Click(display, browser->x + 476 + 122, browser->y + 353 + 10);
        set = WaitForCurves(asideCurves, 20000, difference);
    }
    EXPECT_TRUE(set || WaitForCurves(asideCurves, 30000, difference))
        << "30 s after Set As Display Profile the ramp is still " << difference
        << " steps off the new profile's curves; its output:\n" << Output(utility);
    EXPECT_TRUE(WaitUntil([&] { return RootProperty(display, "_ICC_PROFILE") == asideBytes; }, 30000))
        << "the root window's _ICC_PROFILE holds "
        << (RootProperty(display, "_ICC_PROFILE") ? "other bytes" : "nothing") << " 30 s after Set As";
    EXPECT_EQ(RootProperty(display, "_ICC_PROFILE_IN_X_VERSION"), QByteArray(1, char(4)));
    EXPECT_FALSE(RootProperty(display, "_ICC_PROFILE_1")) << "an atom for a monitor the server does not have";
    EXPECT_TRUE(WaitUntil([&] { return colord.defaultProfileOf(QStringLiteral("screen")) == QString::fromStdString(asidePath); },
                          30000))
        << "colord's display device holds \"" << colord.defaultProfileOf(QStringLiteral("screen")).toStdString()
        << "\" as its default 30 s after Set As; colord's log:\n" << colord.log().toStdString();
}
