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
#include "tests/support/HeadlessCompositor.h"
#include "tests/support/PrivateColord.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/utility/profiles/FixtureProfiles.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using testsupport::HeadlessCompositor;
using testsupport::WaitUntil;

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);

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

    std::string StorePath() const { return root.toStdString() + "/config/quello/display-profiles.json"; }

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
        const QString settings = root + QStringLiteral("/config/Veltrano/QuelloUtility");
        QDir().mkpath(settings);
        QFile flags(settings + QStringLiteral("/QuelloUtility.config"));
        ASSERT_TRUE(flags.open(QIODevice::WriteOnly) && flags.write("log\n") == 4);
        flags.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUELLO_VIRTUAL_WORLD"));
        env.remove(QStringLiteral("QUELLO_PROFILE_FOLDERS"));
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("DISPLAY"), compositor->display());
        if (!compositor->xauthority().isEmpty())
            env.insert(QStringLiteral("XAUTHORITY"), compositor->xauthority());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), compositor->waylandSocket());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus->address());
        utility.process.setProcessEnvironment(env);
        utility.process.setWorkingDirectory(root);
        utility.process.setProcessChannelMode(QProcess::MergedChannels);
        utility.process.setStandardOutputFile(root + QStringLiteral("/output.txt"));
        utility.process.start(kUtility, QStringList());
        ASSERT_TRUE(utility.process.waitForStarted(30000)) << "the utility did not start";
    }

    QString Output() const { return ReadText(root + QStringLiteral("/output.txt")); }
    QString StatusLog() const
    {
        return ReadText(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
    }
    std::string Seen() const
    {
        return "\nthe utility's output:\n" + Output().toStdString() + "\nits status log:\n" + StatusLog().toStdString() +
               "\ncolord's display devices: " + colord->displayDeviceIds().join(QStringLiteral(", ")).toStdString();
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
};

} // namespace

TEST_F(CompositorColord, UnderMutterTheProfileIsTheDefaultOfMuttersDeviceAndADefaultChosenThereBecomesTheUtilitys)
{
    StartCompositor(HeadlessCompositor::Kind::Mutter);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString mutterOutput = QStringLiteral("Meta-0");
    ASSERT_TRUE(WaitUntil([&] { return colord->devicesOf(mutterOutput) == 1; }, 30000))
        << "mutter made no colord device for its monitor within 30 s" << Seen();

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

// Two monitors under mutter: Xwayland shows XWAYLAND0 and XWAYLAND1 without EDIDs,
// mutter's two devices carry its own names and nothing else tells them apart. The
// utility gives the profile to neither, makes no device of its own, and says so.
TEST_F(CompositorColord, UnderMutterWithTwoMonitorsTheUtilitySaysItCannotTellTheDevicesApartAndMakesNone)
{
    StartCompositor(HeadlessCompositor::Kind::Mutter, 2);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(WaitUntil([&] { return colord->displayDeviceIds().size() == 2; }, 30000))
        << "mutter made no two colord devices within 30 s" << Seen();
    StartUtility();
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("nothing tells which one is")); }, 60000))
        << Seen();
    EXPECT_TRUE(Output().contains(QStringLiteral("colord holds 2 display devices of the compositor"))) << Seen();
    EXPECT_EQ(colord->displayDeviceIds().size(), 2) << Seen();
    for (const QString& output : {QStringLiteral("Meta-0"), QStringLiteral("Meta-1")})
        EXPECT_TRUE(colord->defaultProfileOf(output).isEmpty()) << output.toStdString() << Seen();
    EXPECT_FALSE(StatusLog().contains(QStringLiteral("the desktop applies"))) << Seen();
    EXPECT_TRUE(EndUtility());
}
