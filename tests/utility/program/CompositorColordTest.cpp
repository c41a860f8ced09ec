// The utility on a Wayland desktop with colord, the desktop's colour service, on a
// private system bus. Xwayland shows each monitor under a name of its own
// (XWAYLAND0) and without an EDID, so no colord device carries the X output's name:
//   - mutter, GNOME's compositor, makes one colord display device per monitor and
//     applies that device's default profile: the utility's profile becomes the
//     default of mutter's device, colord lists that one display device, and a
//     default chosen there (as GNOME's colour settings do) becomes the utility's;
//   - weston reads nothing from colord: the utility never says that the desktop
//     applies the profile.
// Skips, saying why, where a compositor or colord in a namespace of its own cannot run.

#include "tests/support/BuildPaths.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/HeadlessCompositor.h"
#include "tests/support/PrivateColord.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/ScreenReader.h"
#include "tests/support/ToolRun.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/RootProperty.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::HeadlessCompositor;
using testsupport::WaitUntil;

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);
// mutter's name of its monitor, the XRANDR_name of its colord device.
const QString kMutterOutput = QStringLiteral("Meta-0");

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class CompositorColord : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = testsupport::PrivateColord::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString() << "; colord cannot run on a private bus here";
        if (!testsupport::PrivateSystemBus::installed())
            GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";
        if (!QFileInfo(kUtility).isExecutable())
            GTEST_SKIP() << "the program is not built: " << kUtility.toStdString();
        root = QString::fromStdString(testsupport::enterPrivateWorld("quello-compositor-colord"));
        bus = std::make_unique<testsupport::PrivateSystemBus>(30000);
        ASSERT_TRUE(bus->failure().isEmpty()) << bus->failure().toStdString();
        colord = std::make_unique<testsupport::PrivateColord>(bus->address(), 60000);
        ASSERT_TRUE(colord->failure().isEmpty()) << colord->failure().toStdString();
    }

    // The compositor on the private system bus; a profile with curves for its one
    // monitor, as Set As leaves it; and a second profile for the desktop's settings.
    void StartCompositor(HeadlessCompositor::Kind kind, int monitors = 1)
    {
        if (const QString missing = HeadlessCompositor::missingTool(kind); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        compositor = std::make_unique<HeadlessCompositor>(kind, bus->address(), monitors);
        ASSERT_TRUE(compositor->failure().empty()) << compositor->failure();
        std::unique_ptr<qdisplay::DisplayServices> displays =
            qdisplay::DisplayServices::createRandR(compositor->display().toStdString());
        ASSERT_TRUE(displays) << "no RandR on Xwayland";
        const std::vector<qdisplay::DisplayInfo> active = displays->activeDisplays();
        ASSERT_EQ(active.size(), std::size_t(monitors));
        uuid = active.front().uuid;
        for (auto [name, blue] : {std::pair{"WaylandDesk", 0.8}, std::pair{"SettingsPick", 0.6}}) {
            qdisplay::GammaTable curves = qdisplay::GammaTable::identity();
            for (std::size_t i = 0; i < curves.size(); ++i)
                curves.blue[i] = std::uint16_t(std::lround(double(i) / 255.0 * blue * 65535.0));
            fixtures::ProfileSpec spec;
            spec.description = name;
            spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(curves)}};
            fixtures::writeProfile(root.toStdString() + "/data/icc/" + name + ".icc", spec);
        }
        chosen = root.toStdString() + "/data/icc/WaylandDesk.icc";
        picked = root.toStdString() + "/data/icc/SettingsPick.icc";
        qprofile::ProfileServices profiles(*displays, StorePath());
        ASSERT_EQ(profiles.setDisplayProfile(uuid, chosen), qprofile::kProfileSuccess);
    }

    // mutter with one monitor, once it made its colord device for it (kMutterOutput).
    void StartMutterWithItsDevice()
    {
        StartCompositor(HeadlessCompositor::Kind::Mutter);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return colord->devicesOf(kMutterOutput) == 1; }, 30000))
            << "mutter made no colord device for its monitor within 30 s" << Seen();
    }

    std::string StorePath() const { return root.toStdString() + "/config/quello/display-profiles.json"; }

    // The root window's atom of Xwayland's output, by the place xrandr lists its
    // monitor in (the primary first, as X programs number the atoms); "" where it
    // lists none.
    QString AtomOf(const QString& output) const
    {
        QStringList replaced{QStringLiteral("DISPLAY=") + compositor->display()};
        if (!compositor->xauthority().isEmpty())
            replaced << QStringLiteral("XAUTHORITY=") + compositor->xauthority();
        const testsupport::ToolResult listed = testsupport::RunToolIn(
            QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")}, testsupport::ToolEnvironment(replaced), 20000);
        const QRegularExpression line(QStringLiteral("^\\s*(\\d+): [+*]*(\\S+)"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(QString::fromUtf8(listed.out)); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(2) == output)
                return m.captured(1) == QLatin1String("0") ? QStringLiteral("_ICC_PROFILE")
                                                           : QStringLiteral("_ICC_PROFILE_") + m.captured(1);
        }
        return {};
    }

    std::string StoredProfile()
    {
        auto displays = qdisplay::DisplayServices::createRandR(compositor->display().toStdString());
        if (!displays)
            return {};
        qprofile::ProfileServices profiles(*displays, StorePath());
        return profiles.chosenProfilePath(uuid);
    }

    void StartUtility()
    {
        ASSERT_TRUE(testsupport::WriteUtilityLogFlag(root));
        QProcessEnvironment env = testsupport::RealWorldEnvironment(compositor->display(), root);
        if (!compositor->xauthority().isEmpty())
            env.insert(QStringLiteral("XAUTHORITY"), compositor->xauthority());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->waylandSocket());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus->address());
        if (reader)
            env = reader->environment(env);
        utility.process.setProcessEnvironment(env);
        utility.process.setWorkingDirectory(root);
        utility.process.setProcessChannelMode(QProcess::MergedChannels);
        utility.process.setStandardOutputFile(root + QStringLiteral("/output.txt"));
        utility.process.start(kUtility, QStringList());
        ASSERT_TRUE(utility.process.waitForStarted(30000)) << "the utility did not start";
    }

    // Set As Display Profile for the row named row, as a user on this desktop gets
    // there, by the keyboard: the compositor offers no status area, so a second start
    // brings the running copy's menu; Profile Management... opens the browser, the
    // arrow keys choose the row, Tab goes to the button and the space bar presses
    // it. (weston's Xwayland drops a client at a pointer event faked on its headless
    // seat; keys come through on both compositors.) Answers the texts of the box
    // shown at once after the press.
    QStringList SetAsInTheBrowser(const QString& row)
    {
        const QString door = root + QStringLiteral("/run/quello/QuelloUtility.socket");
        if (!WaitUntil([&] { return QFileInfo::exists(door); }, 60000)) {
            ADD_FAILURE() << "the utility opened no door at " << door.toStdString() << " within 60 s" << Seen();
            return {};
        }
        testsupport::ChildProcess second;
        second.process.setProcessEnvironment(utility.process.processEnvironment());
        second.process.setWorkingDirectory(root);
        second.process.start(kUtility, QStringList());
        const auto items = WaitUntil([&] { return reader->menuShown(); }, 60000);
        if (!items) {
            ADD_FAILURE() << "no menu came up within 60 s of the second start" << Seen();
            return {};
        }
        if (!second.process.waitForFinished(30000) || second.process.exitCode() != 0)
            ADD_FAILURE() << "the second start did not end with status 0 within 30 s";
        const auto [onBrowser, menuHeard] = reader->keyUntilFocused(
            QStringLiteral("Down"), QStringLiteral("Profile Management..."), int(items->size()) + 1);
        if (!onBrowser) {
            ADD_FAILURE() << "no Profile Management... in the menu; heard: "
                          << menuHeard.join(QStringLiteral(" | ")).toStdString();
            return {};
        }
        reader->key(QStringLiteral("Return"));
        // The browser opens with the focus on Close, the list next in the tab order.
        const auto opened = WaitUntil([&] { return reader->focusTaken(); }, 60000);
        if (!opened) {
            ADD_FAILURE() << "no browser took the focus within 60 s of Profile Management..." << Seen();
            return {};
        }
        reader->key(QStringLiteral("Tab"));
        auto [onRow, rowsHeard] = reader->keyUntilFocused(QStringLiteral("Down"), row, 200);
        if (!onRow) {
            const auto [above, heardAbove] = reader->keyUntilFocused(QStringLiteral("Up"), row, 200);
            onRow = above;
            rowsHeard << heardAbove;
        }
        if (!onRow) {
            ADD_FAILURE() << "no row " << row.toStdString() << " in the browser; heard: "
                          << rowsHeard.join(QStringLiteral(" | ")).toStdString();
            return {};
        }
        const auto [onSet, buttonsHeard] =
            reader->keyUntilFocused(QStringLiteral("Tab"), QStringLiteral("Set As Display Profile"), 40);
        if (!onSet) {
            ADD_FAILURE() << "Tab never reached Set As Display Profile; heard: "
                          << buttonsHeard.join(QStringLiteral(" | ")).toStdString();
            return {};
        }
        reader->key(QStringLiteral("space"));
        const QString said = QStringLiteral("is now this display's profile");
        const auto [shown, texts] = reader->waitForText([&](const QString& text) { return text.contains(said); }, 30000);
        if (!shown) {
            ADD_FAILURE() << "no box said where the profile went within 30 s of Set As; shown: "
                          << texts.join(QStringLiteral(" | ")).toStdString() << Seen();
            return {};
        }
        QStringList box;
        for (const QString& text : texts)
            if (text.contains(said))
                box << text;
        return box;
    }

    // Skips where the screen reader or the keyboard cannot be had.
    void NeedScreenReaderAndKeys()
    {
        if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed; no screen reader can read the utility here";
    }

    // The utility started with a screen reader on the compositor's X server, once the
    // device for the display (named by its XRANDR_name) holds the display's profile,
    // as the start left it; then Set As for SettingsPick. Answers the box's texts.
    QStringList SetAsUnderTheCompositor(const QString& deviceOutput)
    {
        reader = std::make_unique<testsupport::ScreenReader>(compositor->display());
        if (!reader->failure().isEmpty()) {
            ADD_FAILURE() << reader->failure().toStdString();
            return {};
        }
        StartUtility();
        if (!WaitUntil([&] { return colord->defaultProfileOf(deviceOutput) == QString::fromStdString(chosen); }, 60000)) {
            ADD_FAILURE() << "the display's device holds \"" << colord->defaultProfileOf(deviceOutput).toStdString()
                          << "\" 60 s after the start" << Seen();
            return {};
        }
        return SetAsInTheBrowser(QStringLiteral("SettingsPick"));
    }

    QString Output() const { return ReadText(root + QStringLiteral("/output.txt")); }
    QString StatusLog() const
    {
        return ReadText(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
    }
    std::string Seen() const
    {
        return "\nthe utility's output:\n" + Output().toStdString() + "\nits status log:\n" + StatusLog().toStdString() +
               "\ncolord's display devices: " +
               (colord ? colord->displayDeviceIds().join(QStringLiteral(", ")).toStdString() : "(no colord)");
    }

    ::testing::AssertionResult EndUtility()
    {
        utility.process.terminate();
        if (!utility.process.waitForFinished(10000))
            return ::testing::AssertionFailure() << "the utility did not end within 10 s of SIGTERM";
        if (utility.process.exitStatus() != QProcess::NormalExit || utility.process.exitCode() != 0)
            return ::testing::AssertionFailure() << "the utility ended with status " << utility.process.exitCode() << Seen();
        return ::testing::AssertionSuccess();
    }

    QString root;
    std::string uuid, chosen, picked;
    std::unique_ptr<testsupport::PrivateSystemBus> bus;
    std::unique_ptr<testsupport::PrivateColord> colord;
    std::unique_ptr<HeadlessCompositor> compositor;
    testsupport::ChildProcess utility;
    std::unique_ptr<testsupport::ScreenReader> reader;
};

} // namespace

TEST_F(CompositorColord, UnderMutterTheProfileIsTheDefaultOfMuttersDeviceAndADefaultChosenThereBecomesTheUtilitys)
{
    StartMutterWithItsDevice();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mutterOutput = kMutterOutput;

    StartUtility();
    EXPECT_TRUE(WaitUntil([&] { return colord->defaultProfileOf(mutterOutput) == QString::fromStdString(chosen); }, 60000))
        << "mutter's device holds \"" << colord->defaultProfileOf(mutterOutput).toStdString() << "\"" << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 1) << Seen();
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("the desktop applies it to the screen")); },
                          30000))
        << Seen();

    // The user picks another profile in GNOME's colour settings.
    const QString why = colord->chooseDefault(mutterOutput, QString::fromStdString(picked));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return StoredProfile() == picked; }, 30000))
        << "the utility's store names " << StoredProfile() << Seen();
    EXPECT_EQ(colord->defaultProfileOf(mutterOutput), QString::fromStdString(picked)) << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 1) << Seen();
    // Xwayland's ramp never reaches the screen: nothing says the curves were loaded.
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("chosen in the desktop's colour settings")); },
                          30000))
        << Seen();
    EXPECT_FALSE(StatusLog().contains(QStringLiteral("SUCCESSFULLY LOADED"))) << Seen();
    EXPECT_TRUE(EndUtility());
}

// A default chosen in GNOME's colour settings while the utility was not running:
// at the next start the utility said that its own profile was the default of
// mutter's device and that the desktop applied it, while mutter's device held the
// user's pick. What the device holds is what is said; the pick is then taken over.
TEST_F(CompositorColord, UnderMutterTheWordsSayWhatMuttersDeviceHolds)
{
    StartMutterWithItsDevice();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mutterOutput = kMutterOutput;
    StartUtility();
    ASSERT_TRUE(WaitUntil([&] { return colord->defaultProfileOf(mutterOutput) == QString::fromStdString(chosen); },
                          60000))
        << Seen();
    ASSERT_TRUE(EndUtility());
    const QString why = colord->chooseDefault(mutterOutput, QString::fromStdString(picked));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    QFile::remove(root + QStringLiteral("/output.txt"));

    StartUtility();
    EXPECT_TRUE(WaitUntil([&] { return StoredProfile() == picked; }, 60000))
        << "the utility's store names " << StoredProfile() << Seen();
    EXPECT_TRUE(WaitUntil([&] { return Output().contains(QStringLiteral("The profile SettingsPick.icc of XWAYLAND0 is "
                                                                        "the default of the compositor's colord device")); },
                          30000))
        << Seen();
    EXPECT_FALSE(Output().contains(QStringLiteral("The profile WaylandDesk.icc of XWAYLAND0 is the default")))
        << "said of a profile mutter's device did not hold" << Seen();
    EXPECT_EQ(colord->defaultProfileOf(mutterOutput), QString::fromStdString(picked)) << Seen();
    EXPECT_TRUE(EndUtility());
}

TEST_F(CompositorColord, UnderWestonTheUtilityNeverSaysTheDesktopAppliesColordsProfile)
{
    StartCompositor(HeadlessCompositor::Kind::Weston);
    if (IsSkipped() || HasFatalFailure())
        return;
    StartUtility();
    // colord gets the profile (colour-managed programs ask it), on a device of the
    // utility's own: weston made none.
    EXPECT_TRUE(WaitUntil([&] { return colord->defaultProfileOf(QStringLiteral("XWAYLAND0")) ==
                                       QString::fromStdString(chosen); },
                          60000))
        << Seen();
    EXPECT_TRUE(WaitUntil([&] { return Output().contains(QStringLiteral("made no colord device")); }, 30000)) << Seen();
    for (const QString& text : {Output(), StatusLog(), ReadText(root + QStringLiteral("/messages.txt"))}) {
        EXPECT_FALSE(text.contains(QStringLiteral("the desktop applies"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SUCCESSFULLY LOADED"))) << text.toStdString();
    }
    EXPECT_TRUE(EndUtility());
}

// Three monitors under mutter: Xwayland shows XWAYLAND0 to XWAYLAND2 without EDIDs,
// and mutter's devices carry its own names. Mutter marks its primary monitor's
// device and makes that monitor Xwayland's primary output, so the first display's
// profile goes there; nothing tells the other two devices apart. The utility gives
// the second display's profile to neither of them, makes no device of its own, and
// says so once, naming the display by its connector; the third display has no
// profile, and no line speaks of one. The root window's atoms say what mutter's
// devices hold: _ICC_PROFILE the first display's profile, and the second display's
// atom no profile of the utility's (it held the profile mutter's device lacked).
TEST_F(CompositorColord, UnderMutterWithThreeMonitorsTheUtilitySaysWhichDevicesItCannotTellApartAndMakesNone)
{
    StartCompositor(HeadlessCompositor::Kind::Mutter, 3);
    if (IsSkipped() || HasFatalFailure())
        return;
    {
        auto displays = qdisplay::DisplayServices::createRandR(compositor->display().toStdString());
        ASSERT_TRUE(displays) << "no RandR on Xwayland";
        qprofile::ProfileServices profiles(*displays, StorePath());
        ASSERT_EQ(profiles.setDisplayProfile(displays->activeDisplays().at(1).uuid, picked), qprofile::kProfileSuccess);
    }
    ASSERT_TRUE(WaitUntil([&] { return colord->displayDeviceIds().size() == 3; }, 30000))
        << "mutter made no three colord devices within 30 s" << Seen();
    const QString atom = AtomOf(QStringLiteral("XWAYLAND1"));
    ASSERT_FALSE(atom.isEmpty()) << "xrandr lists no XWAYLAND1 on Xwayland";
    StartUtility();
    const QString undecided = QStringLiteral("colord holds 2 display devices of the compositor and nothing tells "
                                             "which one is XWAYLAND1: its profile SettingsPick.icc was handed to none "
                                             "of them, and the root window's %1 does not name it either")
                                  .arg(atom);
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(undecided); }, 60000)) << Seen();
    EXPECT_TRUE(WaitUntil([&] { return colord->defaultProfileOf(QStringLiteral("Meta-0")) ==
                                       QString::fromStdString(chosen); },
                          30000))
        << Seen();
    const auto fileBytes = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? std::optional<std::string>(f.readAll().toStdString()) : std::nullopt;
    };
    const std::string x = compositor->display().toStdString();
    EXPECT_EQ(ReadRootProperty(x, "_ICC_PROFILE"), fileBytes(chosen)) << "_ICC_PROFILE is not Meta-0's profile";
    for (const char* name : {"_ICC_PROFILE_1", "_ICC_PROFILE_2"})
        EXPECT_FALSE(ReadRootProperty(x, name).has_value()) << name << " holds a profile no device of mutter's holds";
    EXPECT_EQ(Output().count(QStringLiteral("nothing tells which one is")), 1) << Seen();
    EXPECT_FALSE(Output().contains(QStringLiteral("XWAYLAND2"))) << "a line about the display without a profile"
                                                                 << Seen();
    EXPECT_FALSE(Output().contains(QStringLiteral("UNKNOWN"))) << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 3) << Seen();
    for (const QString& output : {QStringLiteral("Meta-1"), QStringLiteral("Meta-2")})
        EXPECT_TRUE(colord->defaultProfileOf(output).isEmpty()) << output.toStdString() << Seen();
    EXPECT_TRUE(EndUtility());
}

// Two monitors under mutter, and Set As in the browser for the display it opens on:
// the root window's atom of each monitor and the default of mutter's device for the
// same monitor hold the same profile, SettingsPick on one of them. Mutter's primary
// monitor is Xwayland's primary output (_ICC_PROFILE) and the one its device marks
// as primary; the other is _ICC_PROFILE_1 and mutter's other device.
TEST_F(CompositorColord, UnderMutterWithTwoMonitorsSetAsPutsTheProfileOnTheSameMonitorInTheAtomsAndInColord)
{
    NeedScreenReaderAndKeys();
    if (IsSkipped())
        return;
    StartCompositor(HeadlessCompositor::Kind::Mutter, 2);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return colord->displayDeviceIds().size() == 2; }, 30000))
        << "mutter made no two colord devices within 30 s" << Seen();
    const QStringList box = SetAsUnderTheCompositor(QStringLiteral("Meta-0"));
    ASSERT_EQ(box.size(), 1) << box.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(box.front().contains(QStringLiteral("the default of the compositor's own device for the display")))
        << box.front().toStdString();
    const auto bytesOf = [](const QString& file) {
        QFile f(file);
        return !file.isEmpty() && f.open(QIODevice::ReadOnly) ? std::optional<std::string>(f.readAll().toStdString())
                                                              : std::nullopt;
    };
    std::string seen;
    const bool agree = WaitUntil(
        [&] {
            seen.clear();
            bool same = true, pickedShown = false;
            for (int monitor = 0; monitor < 2; ++monitor) {
                const QString device = colord->defaultProfileOf(QStringLiteral("Meta-%1").arg(monitor));
                const std::string atom = monitor == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_1";
                const std::optional<std::string> held = ReadRootProperty(compositor->display().toStdString(),
                                                                         atom.c_str());
                const bool match = held == bytesOf(device);
                seen += atom + (match ? " holds " : " does not hold ") + "the profile of Meta-" +
                        std::to_string(monitor) + " (\"" + device.toStdString() + "\"); ";
                same = same && match;
                pickedShown = pickedShown || device == QString::fromStdString(picked);
            }
            return same && pickedShown;
        },
        30000);
    EXPECT_TRUE(agree) << "30 s after Set As " << seen << Seen();
    EXPECT_FALSE(StatusLog().contains(QStringLiteral("nothing tells which one is"))) << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 2) << Seen();
    EXPECT_TRUE(EndUtility());
}

// weston with no colour service at all: no line promises colord, and the one that
// says that nothing puts the profile on the screen says what the user can do.
TEST_F(CompositorColord, UnderWestonWithNoColourServiceTheUtilitySaysWhatTheUserCanDo)
{
    colord.reset();
    StartCompositor(HeadlessCompositor::Kind::Weston);
    if (IsSkipped() || HasFatalFailure())
        return;
    StartUtility();
    const QString said = QStringLiteral(
        "No colour service (colord) answers on this desktop, so nothing here puts the profile WaylandDesk.icc of "
        "XWAYLAND0 on the screen. To see the profile's calibration on the screen, log in to an X11 session, or to "
        "a desktop whose compositor applies colord's profiles.");
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(said) && Output().contains(said); }, 60000)) << Seen();
    for (const QString& text : {Output(), StatusLog()}) {
        for (const char* promise : {"handed to colord", "goes to colord", "the desktop applies", "SUCCESSFULLY LOADED"})
            EXPECT_FALSE(text.contains(QLatin1String(promise))) << promise << "\n" << text.toStdString();
    }
    EXPECT_TRUE(EndUtility());
}

// Set As in the browser on a Wayland desktop: the box shown at once says where the
// profile now is and what is left to do, true for the compositor at hand, and
// colord holds what the box says.
//   - mutter makes a colord device for its monitor and applies its default: the
//     profile becomes that device's default, and the desktop puts it on the screen;
//   - weston makes no colord device and applies no display profile: colord holds
//     it on the utility's own device for colour-managed programs, nothing on the
//     desktop puts it on the screen, and the box never says the desktop does.
struct SetAsCase {
    const char* name;
    HeadlessCompositor::Kind kind;
    const char* deviceOutput; // XRANDR_name of the display's colord device
    bool compositorsDevice;   // the compositor makes that device
    std::vector<const char*> said, notSaid;
};

class CompositorSetAs : public CompositorColord, public ::testing::WithParamInterface<SetAsCase> {};

TEST_P(CompositorSetAs, TheBoxShownAtOnceSaysWhereTheProfileIsAndWhatIsLeftAndColordHoldsIt)
{
    const SetAsCase& c = GetParam();
    NeedScreenReaderAndKeys();
    if (IsSkipped())
        return;
    StartCompositor(c.kind);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString output = QString::fromLatin1(c.deviceOutput);
    if (c.compositorsDevice) {
        ASSERT_TRUE(WaitUntil([&] { return colord->devicesOf(output) == 1; }, 30000))
            << "the compositor made no colord device for its monitor within 30 s" << Seen();
    }
    const QStringList box = SetAsUnderTheCompositor(output);
    ASSERT_EQ(box.size(), 1) << box.join(QStringLiteral(" | ")).toStdString();
    for (const char* words : c.said)
        EXPECT_TRUE(box.front().contains(QLatin1String(words))) << words << "\nthe box: " << box.front().toStdString();
    for (const char* words : c.notSaid)
        EXPECT_FALSE(box.front().contains(QLatin1String(words))) << words << "\nthe box: " << box.front().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return colord->defaultProfileOf(output) == QString::fromStdString(picked); }, 30000))
        << "30 s after Set As the display's device holds \"" << colord->defaultProfileOf(output).toStdString() << "\""
        << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 1) << Seen();
    EXPECT_EQ(StoredProfile(), picked);
    EXPECT_TRUE(EndUtility());
}

INSTANTIATE_TEST_SUITE_P(
    UnderEachCompositor, CompositorSetAs,
    ::testing::Values(
        SetAsCase{"Mutter", HeadlessCompositor::Kind::Mutter, "Meta-0", true,
                  {"SettingsPick is now this display's profile",
                   "the default of the compositor's own device for the display", "the desktop puts it on the screen",
                   "Nothing more needs doing"},
                  {"does not change"}},
        SetAsCase{"Weston", HeadlessCompositor::Kind::Weston, "XWAYLAND0", false,
                  {"SettingsPick is now this display's profile", "colord holds it for colour-managed programs",
                   "nothing on this desktop applies it to the screen", "the screen does not change",
                   "log in to an X11 session"},
                  {"the desktop puts it", "the desktop applies", "Nothing more needs doing"}}),
    [](const ::testing::TestParamInfo<SetAsCase>& info) { return std::string(info.param.name); });
