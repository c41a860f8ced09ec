// The utility as the desktop's colour service: two monitors on a real X server
// (Xorg's dummy video driver, each output with its CRTC, gamma ramp and EDID), a
// private system bus with a stand-in for logind and colord on it (its databases in a
// private folder), a system tray and a fresh private home. Each monitor's profile,
// chosen through the profile browser and with no display record of the main
// calibration program, must reach the ramps at start-up, the root window's
// _ICC_PROFILE / _ICC_PROFILE_1 in the X server's order of monitors (the primary
// first) and colord's display devices as their default; the atoms follow the
// monitors through a display change and are put back at a wake; a default the user
// chooses in colord (as the desktop's colour settings do) becomes the display's
// profile in the utility, and the two keep to it. Skips, saying why, where Xorg's
// dummy driver, colord in a namespace of its own or a tray cannot run.

#include "tests/support/AccountProcess.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/DummyXServer.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateColord.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/RootProperty.h"

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonDocument>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);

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

struct Child {
    testsupport::ModeBoundProcess process;
    ~Child()
    {
        testsupport::EndProcess(process);
    }
};

int LargestDifference(const std::optional<testsupport::OutputRamp>& ramp, const qdisplay::GammaTable& curves)
{
    if (!ramp)
        return -1;
    const std::vector<std::uint16_t>* have[3] = {&ramp->red, &ramp->green, &ramp->blue};
    const std::vector<std::uint16_t>* want[3] = {&curves.red, &curves.green, &curves.blue};
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& t = *want[c];
        for (std::size_t i = 0; i < ramp->size(); ++i) {
            const double at = double(i) * double(t.size() - 1) / double(ramp->size() - 1);
            const std::size_t k = std::size_t(at);
            const double f = at - double(k);
            const double v = k + 1 < t.size() ? t[k] * (1 - f) + t[k + 1] * f : t[k];
            worst = std::max(worst, std::abs(int(std::lround(v)) - int((*have[c])[i])));
        }
    }
    return worst;
}

qdisplay::GammaTable Curves(double redPower, double blueScale)
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double x = double(i) / 255.0;
        t.red[i] = std::uint16_t(std::lround(std::pow(x, redPower) * 65535.0));
        t.blue[i] = std::uint16_t(std::lround(x * blueScale * 65535.0));
    }
    return t;
}

std::optional<QByteArray> RootProperty(const std::string& display, const char* name)
{
    const std::optional<std::string> value = ReadRootProperty(display, name);
    return value ? std::optional<QByteArray>(QByteArray::fromStdString(*value)) : std::nullopt;
}

QByteArray FileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything the process printed so far, added to what was read before: without
// an event loop nothing reads its pipe unless asked.
const QByteArray& Drain(QProcess& process, QByteArray& printed)
{
    while (process.waitForReadyRead(0) || process.bytesAvailable() > 0)
        printed += process.readAll();
    return printed;
}

class DesktopProfile : public ::testing::Test {
protected:
    const std::vector<std::uint8_t> edidA = qdisplay::buildEdid("QTZ", 0x2701, 1001, "Studio 27", 597, 336);
    const std::vector<std::uint8_t> edidB = qdisplay::buildEdid("QTZ", 0x2402, 2002, "Office 24", 527, 296);
    const qdisplay::GammaTable curvesA = Curves(1.6, 0.8);
    const qdisplay::GammaTable curvesB = Curves(0.6, 0.55);
    const qdisplay::GammaTable curvesC = Curves(1.25, 0.65);

    void SetUp() override
    {
        if (const std::string why = testsupport::DummyXServer::missing(); !why.empty())
            GTEST_SKIP() << why << "; two real RandR outputs cannot be had here";
        if (const QString why = testsupport::PrivateColord::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString() << "; colord cannot run on a private bus here";
        if (!testsupport::PrivateSystemBus::installed())
            GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "trayer is not installed";
        if (!QFileInfo(kUtility).isExecutable())
            GTEST_SKIP() << "the program is not built: " << kUtility.toStdString();

        root = testsupport::EnterRealWorld("quello-desktop-profile");

        server = std::make_unique<testsupport::DummyXServer>(60000);
        ASSERT_FALSE(server->display().empty()) << server->failure();
        display = QString::fromStdString(server->display());
        ASSERT_TRUE(server->turnOn("DUMMY0", 1280, 1024, ""));
        ASSERT_TRUE(server->turnOn("DUMMY1", 1024, 768, "DUMMY0"));
        ASSERT_TRUE(server->setEdid("DUMMY0", edidA));
        ASSERT_TRUE(server->setEdid("DUMMY1", edidB));

        const std::string folder = root.toStdString() + "/data/icc";
        for (auto [name, curves] : {std::pair{"CalA", &curvesA}, std::pair{"CalB", &curvesB}, std::pair{"CalC", &curvesC}}) {
            fixtures::ProfileSpec spec;
            spec.description = name;
            spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(*curves)}};
            fixtures::writeProfile(folder + "/" + name + ".icc", spec);
        }
        profileA = folder + "/CalA.icc";
        profileB = folder + "/CalB.icc";
        profileC = folder + "/CalC.icc";

        ASSERT_TRUE(testsupport::WriteUtilityLogFlag(root));

        env = testsupport::RealWorldEnvironment(display, root);

        bus = std::make_unique<testsupport::PrivateSystemBus>(30000);
        const QString busFailure = bus->serveLogindTo(env);
        ASSERT_TRUE(busFailure.isEmpty()) << busFailure.toStdString();
        colord = std::make_unique<testsupport::PrivateColord>(bus->address(), 60000);
        ASSERT_TRUE(colord->failure().isEmpty()) << colord->failure().toStdString();

        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected());
        ASSERT_TRUE(testsupport::StartXEmbedTray(tray.process, env, *view));
    }

    std::string StorePath() const { return root.toStdString() + "/config/quello/display-profiles.json"; }

    // What Set As in the browser leaves in a store: the profile of the monitor with
    // the EDID. Answers that display's UUID ("" where no monitor has it).
    std::string ChooseInStore(const std::string& store, const std::vector<std::uint8_t>& edid,
                              const std::string& profile)
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        if (!displays) {
            ADD_FAILURE() << "no RandR on the dummy server";
            return {};
        }
        qprofile::ProfileServices profiles(*displays, store);
        for (const qdisplay::DisplayInfo& d : displays->activeDisplays()) {
            if (d.edid == edid) {
                EXPECT_EQ(profiles.setDisplayProfile(d.uuid, profile), qprofile::kProfileSuccess) << profile;
                return d.uuid;
            }
        }
        ADD_FAILURE() << "no monitor has the EDID";
        return {};
    }

    // Another home on this desktop (root's own beside the user's, or a second home
    // of one account): its folders, and the environment of a utility started there.
    QProcessEnvironment MakeHome(const std::string& prefix, QString& home)
    {
        home = QString::fromStdString(testsupport::makeTempFolder(prefix));
        for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
            EXPECT_TRUE(QDir().mkpath(home + QLatin1String(sub)));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(testsupport::WriteUtilityLogFlag(home));
        QProcessEnvironment other = env;
        other.insert(QStringLiteral("HOME"), home);
        for (auto [name, sub] : {std::pair{"XDG_RUNTIME_DIR", "/run"}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                 std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"},
                                 std::pair{"QUELLO_MESSAGE_LOG", "/messages.txt"}})
            other.insert(QLatin1String(name), home + QLatin1String(sub));
        return other;
    }

    // Starts a second copy of the utility in the other home made by MakeHome.
    ::testing::AssertionResult StartCopy(Child& copy, const QProcessEnvironment& otherEnv, const QString& home)
    {
        copy.process.setProcessEnvironment(otherEnv);
        copy.process.setWorkingDirectory(home);
        copy.process.setProcessChannelMode(QProcess::MergedChannels);
        copy.process.start(kUtility, QStringList());
        if (!copy.process.waitForStarted(10000))
            return ::testing::AssertionFailure() << "the second copy did not start";
        return ::testing::AssertionSuccess();
    }

    // What the browser's Set As leaves for each monitor: its profile in the store.
    // No display record: the main calibration program never saw these monitors.
    void ChooseProfilesThroughTheServices()
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the dummy server";
        qprofile::ProfileServices profiles(*displays, StorePath());
        const auto active = displays->activeDisplays();
        ASSERT_EQ(active.size(), 2u);
        for (const qdisplay::DisplayInfo& d : active)
            ASSERT_EQ(profiles.setDisplayProfile(d.uuid, d.edid == edidA ? profileA : profileB), qprofile::kProfileSuccess);
        ASSERT_TRUE(server->clearRamp("DUMMY0"));
        ASSERT_TRUE(server->clearRamp("DUMMY1"));
        ASSERT_FALSE(QDir(root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation")).exists());
    }

    std::string StoredProfileOf(const std::vector<std::uint8_t>& edid, std::string store = {})
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        if (!displays)
            return {};
        qprofile::ProfileServices profiles(*displays, store.empty() ? StorePath() : store);
        for (const qdisplay::DisplayInfo& d : displays->activeDisplays())
            if (d.edid == edid)
                return profiles.chosenProfilePath(d.uuid);
        return {};
    }

    // Ends the utility as a logout does (SIGTERM) and answers how it ended.
    ::testing::AssertionResult EndUtility()
    {
        utility.process.terminate();
        if (!utility.process.waitForFinished(10000))
            return ::testing::AssertionFailure() << "the utility did not end within 10 s of SIGTERM";
        if (utility.process.exitStatus() != QProcess::NormalExit || utility.process.exitCode() != 0)
            return ::testing::AssertionFailure() << "the utility ended with status " << utility.process.exitCode()
                                                 << (utility.process.exitStatus() == QProcess::CrashExit ? " (crashed)" : "")
                                                 << Output();
        return ::testing::AssertionSuccess();
    }

    // The utility's status log as shown by Explain Status (of the utility of another
    // home where named).
    QString StatusLog(const QString& home = {})
    {
        QFile log((home.isEmpty() ? root : home) + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Removes the atoms and the ramps, then wakes the computer: answers once the
    // reload after the wake put the atoms back as `expected` says.
    ::testing::AssertionResult ReloadByAWake(const std::map<std::string, std::string>& expected,
                                             const std::vector<const char*>& atomsToClear)
    {
        if (!WaitUntil([&] { return bus->someoneWatchesSleep(); }, 30000))
            return ::testing::AssertionFailure() << "the utility did not ask for PrepareForSleep within 30 s";
        for (const char* name : atomsToClear)
            RemoveRootProperty(server->display(), name);
        if (!bus->sendSleepAndWake())
            return ::testing::AssertionFailure() << "the stand-in for logind could not send the sleep and wake";
        return WaitForAtoms(expected, 30000);
    }

    void StartUtility()
    {
        utility.process.setProcessEnvironment(env);
        utility.process.setWorkingDirectory(root);
        utility.process.setProcessChannelMode(QProcess::MergedChannels);
        utility.process.start(kUtility, QStringList());
        ASSERT_TRUE(utility.process.waitForStarted(10000)) << "the utility did not start";
    }

    // What the utility printed so far.
    QString Printed() { return QString::fromLocal8Bit(Drain(utility.process, printed)); }

    std::string Output()
    {
        QFile log(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
        const QByteArray shown = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        return Printed().toStdString() +
               (utility.process.state() == QProcess::NotRunning
                    ? "\n(ended with " + std::to_string(utility.process.exitCode()) + ")"
                    : std::string()) +
               "\nits status log:\n" + shown.toStdString();
    }

    // The X server's own order of monitors, as `xrandr --listmonitors` reports it
    // (the order Xinerama gives programs): output names.
    std::vector<std::string> MonitorOrder()
    {
        std::string listing;
        std::vector<std::string> order;
        if (!server->xrandr({"--listmonitors"}, &listing))
            return order;
        const QRegularExpression line(QStringLiteral("^\\s*(\\d+): [+*]*(\\S+)"), QRegularExpression::MultilineOption);
        std::map<int, std::string> byIndex;
        for (auto it = line.globalMatch(QString::fromStdString(listing)); it.hasNext();) {
            const auto m = it.next();
            byIndex[m.captured(1).toInt()] = m.captured(2).toStdString();
        }
        for (const auto& [index, name] : byIndex)
            order.push_back(name);
        return order;
    }

    // Waits until the root window holds, for each monitor in the server's order, the
    // bytes of the profile `expected` names for its output, no atom beyond the last
    // monitor, and the convention's version; says what it saw last.
    ::testing::AssertionResult WaitForAtoms(const std::map<std::string, std::string>& expected, int limitMs)
    {
        std::string seen;
        const bool shown = WaitUntil(
            [&] {
                seen.clear();
                const std::vector<std::string> order = MonitorOrder();
                bool all = !order.empty();
                for (std::size_t i = 0; i <= order.size(); ++i) {
                    const std::string name = i == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(i);
                    const std::optional<QByteArray> value = RootProperty(server->display(), name.c_str());
                    std::string holds = value ? "other bytes" : "nothing";
                    std::vector<std::string> known{profileA, profileB, profileC};
                    for (const auto& [output, path] : expected)
                        known.push_back(path);
                    for (const std::string& p : known)
                        if (value && *value == FileBytes(p))
                            holds = QFileInfo(QString::fromStdString(p)).fileName().toStdString();
                    seen += name + (i < order.size() ? " (" + order[i] + ")" : std::string(" (no monitor)")) +
                            ": " + holds + "; ";
                    const std::string want = i < order.size() && expected.count(order[i])
                                                 ? QFileInfo(QString::fromStdString(expected.at(order[i])))
                                                       .fileName()
                                                       .toStdString()
                                                 : std::string("nothing");
                    all = all && holds == want;
                }
                const std::optional<QByteArray> version = RootProperty(server->display(), "_ICC_PROFILE_IN_X_VERSION");
                seen += "_ICC_PROFILE_IN_X_VERSION: " +
                        (version && version->size() == 1 ? std::to_string(int(version->at(0))) : std::string("none"));
                return all && version && *version == QByteArray(1, char(4));
            },
            limitMs);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "within " << limitMs / 1000 << " s the root window holds " << seen;
    }

    ::testing::AssertionResult WaitForCurves(const std::map<std::string, const qdisplay::GammaTable*>& expected,
                                             int limitMs)
    {
        std::string seen;
        const bool shown = WaitUntil(
            [&] {
                seen.clear();
                bool all = true;
                for (const auto& [output, curves] : expected) {
                    const int d = LargestDifference(server->ramp(output), *curves);
                    seen += output + " " + std::to_string(d) + " steps off; ";
                    all = all && d >= 0 && d <= 2;
                }
                return all;
            },
            limitMs);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "within " << limitMs / 1000 << " s the ramps are: " << seen
                                             << "(-1: no ramp)";
    }

    ::testing::AssertionResult WaitForColord(const std::map<std::string, std::string>& expected, int limitMs)
    {
        std::string seen;
        const bool shown = WaitUntil(
            [&] {
                seen.clear();
                bool all = true;
                for (const auto& [output, profile] : expected) {
                    const QString held = colord->defaultProfileOf(QString::fromStdString(output));
                    seen += output + ": \"" + held.toStdString() + "\" (" +
                            std::to_string(colord->devicesOf(QString::fromStdString(output))) + " devices); ";
                    all = all && held == QString::fromStdString(profile);
                }
                return all;
            },
            limitMs);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "within " << limitMs / 1000 << " s colord's display devices hold as "
                                             << "their default: " << seen;
    }

    QString root;
    QString display;
    QProcessEnvironment env;
    std::string profileA, profileB, profileC;
    // Declared first among the processes: the X server ends after everything on it.
    std::unique_ptr<testsupport::DummyXServer> server;
    std::unique_ptr<testsupport::PrivateSystemBus> bus;
    std::unique_ptr<testsupport::PrivateColord> colord;
    std::unique_ptr<testsupport::XWindowView> view;
    Child tray;
    Child utility;
    QByteArray printed;
};

} // namespace

// DUMMY1, right of DUMMY0, is the primary output: the X server lists it first, so
// _ICC_PROFILE holds its profile and _ICC_PROFILE_1 the left monitor's.
TEST_F(DesktopProfile, AtStartUpEachMonitorsChosenProfileIsLoadedAndPublishedInTheServersOrder)
{
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--primary"}));
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(MonitorOrder(), (std::vector<std::string>{"DUMMY1", "DUMMY0"}));

    StartUtility();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 90000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000))
        << Output() << "\ncolord's log:\n" << colord->log().toStdString();
}

// A monitor switched off takes its atom with it, the other moves up to
// _ICC_PROFILE; switched on again both are back in the server's order. A wake puts
// back atoms and curves another program took away.
TEST_F(DesktopProfile, TheAtomsFollowTheMonitorsThroughADisplayChangeAndAreBackAfterAWake)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();

    ASSERT_TRUE(server->turnOff("DUMMY0"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY1", profileB}}, 60000)) << Output();
    ASSERT_TRUE(server->turnOn("DUMMY0", 1280, 1024, "DUMMY1"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 60000)) << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 60000)) << Output();

    ASSERT_TRUE(WaitUntil([&] { return bus->someoneWatchesSleep(); }, 30000))
        << "the utility did not ask for PrepareForSleep within 30 s";
    for (const char* name : {"_ICC_PROFILE", "_ICC_PROFILE_1", "_ICC_PROFILE_IN_X_VERSION"})
        RemoveRootProperty(server->display(), name);
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    ASSERT_FALSE(RootProperty(server->display(), "_ICC_PROFILE"));
    ASSERT_TRUE(bus->sendSleepAndWake());
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000));
}

// The user picks another profile for the right monitor in the desktop's colour
// settings: the utility loads it, publishes it and keeps it as the display's
// profile; a display change after it brings neither program back to the old one.
TEST_F(DesktopProfile, ADefaultChosenInColordBecomesTheDisplaysProfileAndStays)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();

    const QString chosen = colord->chooseDefault(QStringLiteral("DUMMY1"), QString::fromStdString(profileC));
    ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesC}}, 30000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileC}}, 30000)) << Output();
    EXPECT_TRUE(WaitUntil([&] { return StoredProfileOf(edidB) == profileC; }, 30000))
        << "the utility's store names " << StoredProfileOf(edidB) << " for the right monitor";

    // A display change reloads every display: each program keeps to the new choice.
    ASSERT_TRUE(server->turnOff("DUMMY0"));
    ASSERT_TRUE(WaitForAtoms({{"DUMMY1", profileC}}, 60000)) << Output();
    ASSERT_TRUE(server->turnOn("DUMMY0", 1280, 1024, "DUMMY1"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileC}}, 60000)) << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesC}}, 60000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileC}}, 10000));
    EXPECT_EQ(colord->devicesOf(QStringLiteral("DUMMY1")), 1);
}

// Another program (the desktop's own colour service, a loader) published a profile
// for the left monitor before the utility started; the user chose a profile in the
// utility for the right monitor only. The utility's start-up and a reload put its
// profile in the right monitor's atom and leave the left monitor's alone.
TEST_F(DesktopProfile, AnAtomAnotherProgramSetSurvivesStartUpAndReloadsWhereTheUserChoseNoProfile)
{
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the dummy server";
        qprofile::ProfileServices profiles(*displays, StorePath());
        for (const qdisplay::DisplayInfo& d : displays->activeDisplays()) {
            if (d.edid == edidB) {
                ASSERT_EQ(profiles.setDisplayProfile(d.uuid, profileB), qprofile::kProfileSuccess);
            }
        }
    }
    ASSERT_EQ(MonitorOrder(), (std::vector<std::string>{"DUMMY0", "DUMMY1"}));
    ASSERT_TRUE(WriteRootProperty(server->display(), "_ICC_PROFILE", FileBytes(profileC).toStdString()));
    ASSERT_TRUE(WriteRootProperty(server->display(), "_ICC_PROFILE_1", FileBytes(profileA).toStdString()));

    StartUtility();
    // The right monitor's atom held another program's profile: the user's choice in
    // the utility replaces it.
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, 90000)) << Output();
    EXPECT_TRUE(ReloadByAWake({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, {"_ICC_PROFILE_1"})) << Output();
    // A monitor switched off and on: the atoms move with the monitors, and the
    // other program's profile is never taken away.
    ASSERT_TRUE(server->turnOff("DUMMY1"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileC}}, 10000)) << Output();
    ASSERT_TRUE(server->turnOn("DUMMY1", 1024, 768, "DUMMY0"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, 60000)) << Output();
    EXPECT_TRUE(EndUtility());
}

// The primary output chosen (`xrandr --output … --primary`) reorders the server's
// monitors, monitors moved keep their profiles, and a monitor switched off leaves
// the list: the atoms follow within 5 s, without waiting for the utility's reload
// after a display change.
TEST_F(DesktopProfile, TheAtomsFollowTheServersOrderOfMonitorsWithinFiveSeconds)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();
    ASSERT_EQ(MonitorOrder(), (std::vector<std::string>{"DUMMY0", "DUMMY1"}));

    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--primary"}));
    ASSERT_EQ(MonitorOrder(), (std::vector<std::string>{"DUMMY1", "DUMMY0"}));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY0", "--primary"}));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();
    // The monitors trade places: each keeps its profile, though neither lies where
    // it lay when the profiles were published.
    ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "1024x0"}));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();
    ASSERT_TRUE(server->turnOff("DUMMY0"));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY1", profileB}}, 5000)) << Output();
    EXPECT_TRUE(EndUtility());
}

// The user's profile is a byte copy, in the own colour folder, of a system profile
// colord already lists: colord knows it under the system file. The utility hands
// its choice over and takes colord's answer for its own hand-over, across two
// starts and a reload; the store keeps the user's file.
TEST_F(DesktopProfile, AUsersCopyOfAProfileColordKnowsUnderAnotherFileStaysTheStoresProfile)
{
    const QString system = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    if (!QFileInfo(system).isFile())
        GTEST_SKIP() << system.toStdString() << " is not installed (icc-profiles-free)";
    const std::string copy = root.toStdString() + "/data/icc/Chosen.icc";
    ASSERT_TRUE(QFile::copy(system, QString::fromStdString(copy)));
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the dummy server";
        qprofile::ProfileServices profiles(*displays, StorePath());
        for (const qdisplay::DisplayInfo& d : displays->activeDisplays())
            ASSERT_EQ(profiles.setDisplayProfile(d.uuid, d.edid == edidA ? profileA : copy), qprofile::kProfileSuccess);
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        StartUtility();
        // colord holds the profile under the file it knows it by.
        ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", system.toStdString()}}, 90000))
            << Output() << "\ncolord's log:\n" << colord->log().toStdString();
        EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", copy}}, 30000)) << Output();
        // A reload takes over every choice made in the desktop's colour settings
        // first: none was made.
        const std::map<std::string, std::string> atoms{{"DUMMY0", profileA}, {"DUMMY1", copy}};
        const auto order = MonitorOrder();
        ASSERT_FALSE(order.empty());
        const bool dummy1First = order.front() == "DUMMY1";
        EXPECT_TRUE(ReloadByAWake(atoms, {dummy1First ? "_ICC_PROFILE" : "_ICC_PROFILE_1"})) << Output();
        EXPECT_EQ(StoredProfileOf(edidB), copy) << Output();
        EXPECT_EQ(StoredProfileOf(edidA), profileA);
        EXPECT_FALSE(StatusLog().contains(QStringLiteral("chosen in the desktop's colour settings"))) << Output();
        ASSERT_TRUE(EndUtility());
    }
}

// A colour service that comes after the utility: xiccd makes devices of its own
// without a default and puts their (no) profile on the screen; the utility hands the
// profiles to them, and the ramps hold the profiles' curves again within 5 s. Then
// colord restarts with no devices at all: the same.
TEST_F(DesktopProfile, AfterXiccdStartsOrColordRestartsTheRampsHoldTheProfilesCurvesAgain)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xiccd")).isEmpty())
        GTEST_SKIP() << "xiccd is not installed";
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 90000)) << Output();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();

    Child xiccd;
    QProcessEnvironment xiccdEnv = env;
    xiccdEnv.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus->address());
    xiccd.process.setProcessEnvironment(xiccdEnv);
    xiccd.process.setProcessChannelMode(QProcess::MergedChannels);
    xiccd.process.start(QStringLiteral("xiccd"), QStringList());
    ASSERT_TRUE(xiccd.process.waitForStarted(10000)) << "xiccd did not start";
    const auto xiccdOutput = [&] { return QString::fromLocal8Bit(xiccd.process.readAll()).toStdString(); };
    // The utility's devices give way to xiccd's: one device per output.
    ASSERT_TRUE(WaitUntil([&] { return colord->devicesOf(QStringLiteral("DUMMY0")) == 1 &&
                                       colord->devicesOf(QStringLiteral("DUMMY1")) == 1 &&
                                       !StatusLog().isEmpty(); },
                          30000));
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 5000)) << Output() << xiccdOutput();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();

    colord.reset();
    colord = std::make_unique<testsupport::PrivateColord>(bus->address(), 60000);
    ASSERT_TRUE(colord->failure().isEmpty()) << colord->failure().toStdString();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000))
        << Output() << "\ncolord's log:\n" << colord->log().toStdString();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 5000)) << Output() << xiccdOutput();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 5000)) << Output();
    EXPECT_TRUE(EndUtility());
}

// A colour service that holds colord's name and never answers (hung, or stopped in
// a debugger): the curves and the atoms come as quickly as without it, and the
// utility still ends promptly at SIGTERM.
TEST_F(DesktopProfile, AColordThatNeverAnswersHoldsNeitherTheCurvesNorTheAtomsNorTheEnd)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    colord.reset();
    const QString name = QStringLiteral("quello-test-hung-colord");
    QDBusConnection hung = QDBusConnection::connectToBus(bus->address(), name);
    ASSERT_TRUE(hung.isConnected());
    // The test runs no event loop meanwhile: every call to the name goes unanswered.
    ASSERT_TRUE(hung.registerService(QStringLiteral("org.freedesktop.ColorManager")));

    StartUtility();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 60000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    // The reload after a wake does not wait for it either.
    EXPECT_TRUE(ReloadByAWake({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, {"_ICC_PROFILE", "_ICC_PROFILE_1"}))
        << Output();
    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t ending = clock.microseconds();
    EXPECT_TRUE(EndUtility());
    const std::int64_t endMs = (clock.microseconds() - ending) / 1000;
    EXPECT_LT(endMs, 5000) << "the utility took " << endMs << " ms to end at SIGTERM";
    QDBusConnection::disconnectFromBus(name);
}

// The left monitor's chosen profile is deleted from disk. When it goes, the display
// gets the profile it had before, everywhere (the ramp, the atom, colord), the
// store names that one, and the status log and standard error say so, once; the
// reload after the next wake has nothing new to say.
TEST_F(DesktopProfile, AChosenProfileDeletedFromDiskGivesWayToTheOneBeforeItAndTheUserIsTold)
{
    ASSERT_FALSE(ChooseInStore(StorePath(), edidA, profileC).empty());
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();

    ASSERT_TRUE(QFile::remove(QString::fromStdString(profileA)));
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesC}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, 30000)) << Output();
    const QString said = QStringLiteral("The profile CalA.icc chosen for Studio 27 is no longer on disk (%1): Studio "
                                        "27 now has CalC.icc, the profile it had before, and keeps it as its profile.")
                             .arg(QString::fromStdString(profileA));
    EXPECT_TRUE(WaitUntil([&] { return Printed().contains(said); }, 30000)) << Output();
    EXPECT_TRUE(StatusLog().contains(said)) << Output();
    // The saved choice names a file that is there.
    const QString store = QString::fromUtf8(FileBytes(StorePath()));
    EXPECT_FALSE(store.contains(QStringLiteral("\"current\": \"") + QString::fromStdString(profileA)))
        << store.toStdString();
    EXPECT_EQ(StoredProfileOf(edidA), profileC);

    // The next reload has nothing new to say.
    EXPECT_TRUE(ReloadByAWake({{"DUMMY0", profileC}, {"DUMMY1", profileB}}, {"_ICC_PROFILE", "_ICC_PROFILE_1"}))
        << Output();
    EXPECT_EQ(Printed().count(said), 1) << Output();
    EXPECT_EQ(StatusLog().count(said), 1) << Output();
    EXPECT_TRUE(EndUtility());
}

// The left monitor's only chosen profile is deleted from disk, with none before it.
// The utility said that the display now had its default profile, yet the ramp kept
// the deleted profile's curves, colord kept the deleted file as the default and only
// _ICC_PROFILE went, also after a wake. The default is what the display gets: its
// curves (sRGB's default has none), and the root window and colord name it.
TEST_F(DesktopProfile, AChosenProfileDeletedWithNoneBeforeItGivesWayToTheDefaultEverywhere)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 90000)) << Output();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();

    ASSERT_TRUE(QFile::remove(QString::fromStdString(profileA)));
    const QString cache = env.value(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
    const std::string sRGB = cache.toStdString() + "/quello/sRGB-default.icc";
    const QString said = QStringLiteral("The profile CalA.icc chosen for Studio 27 is no longer on disk (%1): Studio "
                                        "27 now has its default profile sRGB-default.icc.")
                             .arg(QString::fromStdString(profileA));
    EXPECT_TRUE(WaitUntil([&] { return Printed().contains(said); }, 30000)) << Output();
    EXPECT_TRUE(StatusLog().contains(said)) << Output();
    const qdisplay::GammaTable identity = qdisplay::GammaTable::identity();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &identity}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", sRGB}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", sRGB}, {"DUMMY1", profileB}}, 30000))
        << Output() << "\ncolord's log:\n" << colord->log().toStdString();

    // A wake finds the same, and has nothing new to say.
    EXPECT_TRUE(ReloadByAWake({{"DUMMY0", sRGB}, {"DUMMY1", profileB}}, {"_ICC_PROFILE", "_ICC_PROFILE_1"}))
        << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &identity}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", sRGB}, {"DUMMY1", profileB}}, 10000)) << Output();
    EXPECT_EQ(Printed().count(said), 1) << Output();
    EXPECT_TRUE(EndUtility());
}

// A chosen profile goes where the watched folders could not see it: the settings'
// folder did not exist when the utility started (the first choice made it), or the
// folder above the profile's was moved away. Neither was noticed until the next
// start, wake or display change; both are noticed as they happen.
TEST_F(DesktopProfile, AChosenProfileGoneIsNoticedWhenItsFolderCameLateOrMovesAway)
{
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(QString::fromStdString(StorePath())).absolutePath()));
    StartUtility();
    // The watch is made in the start-up, before its end is logged.
    ASSERT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("<<<< Finished application Open")); }, 60000))
        << Output();

    // The first choice makes the settings' folder, as Set As in the browser does.
    ASSERT_FALSE(ChooseInStore(StorePath(), edidA, profileA).empty());
    ASSERT_FALSE(ChooseInStore(StorePath(), edidB, profileB).empty());
    ASSERT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    const auto said = [](const std::string& lost, const QString& name, const std::string& shownAs) {
        return QStringLiteral("The profile %1 chosen for %2 is no longer on disk (%3)")
            .arg(QFileInfo(QString::fromStdString(lost)).fileName(), name, QString::fromStdString(shownAs));
    };
    ASSERT_TRUE(QFile::remove(QString::fromStdString(profileA)));
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(said(profileA, QStringLiteral("Studio 27"), profileA)); },
                          30000))
        << Output();

    // The folder above the profiles' is moved away, the profile's own folder with it.
    const QString data = root + QStringLiteral("/data");
    ASSERT_TRUE(QDir().rename(data, root + QStringLiteral("/data-aside")));
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(said(profileB, QStringLiteral("Office 24"), profileB)); },
                          30000))
        << Output();
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/data-aside"), data));
    EXPECT_TRUE(EndUtility());
}

// A choice written to the settings whose file is gone by the time the utility comes
// to look (on a busy machine the file can go between the two): the watch compared
// only the files it had seen chosen, found the display's former profile still there,
// and said nothing until the next reload. The settings themselves tell: the user
// hears of it at once, and the display keeps the profile it had before, everywhere.
// The settings are written here as the program writes them, whole, by a rename, with
// the file already gone, so that no look of the utility's can fall in between.
TEST_F(DesktopProfile, AChoiceWhoseFileGoesBeforeTheUtilityLooksIsNoticedAtOnce)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();

    QJsonObject store = QJsonDocument::fromJson(FileBytes(StorePath())).object();
    QJsonObject displays = store.value("displays").toObject();
    const QString key = QString::fromStdString(qdisplay::monitorUuid(edidA));
    ASSERT_TRUE(displays.contains(key)) << FileBytes(StorePath()).toStdString();
    const QString chosen = QString::fromStdString(profileC);
    displays.insert(key, QJsonObject{{"current", chosen},
                                     {"history", QJsonArray{chosen, QString::fromStdString(profileA)}}});
    store.insert("displays", displays);
    ASSERT_TRUE(QFile::remove(chosen));
    const QString written = QString::fromStdString(StorePath()) + QStringLiteral(".new");
    {
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QJsonDocument(store).toJson()), 0);
    }
    ASSERT_EQ(::rename(written.toLocal8Bit().constData(), StorePath().c_str()), 0);

    const QString said = QStringLiteral("The profile CalC.icc chosen for Studio 27 is no longer on disk (%1): Studio "
                                        "27 now has CalA.icc, the profile it had before, and keeps it as its profile.")
                             .arg(chosen);
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(said) && Printed().contains(said); }, 30000)) << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    EXPECT_EQ(StoredProfileOf(edidA), profileA);
    EXPECT_EQ(StatusLog().count(said), 1) << Output();
    EXPECT_TRUE(EndUtility());
}

// A second copy of the utility on the same X server, with a home of its own (as
// root's with its own home beside the user's, or a second home of one account),
// hands its own choice for the right monitor to colord. The first copy takes that
// for no choice of the user's: its store keeps its profile, and its status log and
// standard error say which copy made the default. The second copy takes the first
// one's default for the left monitor, for which it has no profile, for none either.
TEST_F(DesktopProfile, TwoCopiesOnOneDesktopTakeNeitherTheOthersColordDefaultForTheUsersChoice)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();

    QString other;
    const QProcessEnvironment otherEnv = MakeHome("quello-second-home", other);
    const std::string otherStore = other.toStdString() + "/config/quello/display-profiles.json";
    ASSERT_FALSE(ChooseInStore(otherStore, edidB, profileC).empty());
    Child second;
    ASSERT_TRUE(StartCopy(second, otherEnv, other));
    QByteArray secondPrinted;
    const auto secondLog = [&] { return StatusLog(other); };
    const auto secondOutput = [&] {
        Drain(second.process, secondPrinted);
        return "\nthe second copy printed:\n" + secondPrinted.toStdString() + "\nits status log:\n" +
               secondLog().toStdString();
    };

    EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileC}}, 90000)) << secondOutput();
    const QString firstSays = QStringLiteral("Another copy of QuelloUtility (account root, settings in %1/config) "
                                             "made CalC.icc the default of Office 24 in colord")
                                  .arg(other);
    EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(firstSays) && Printed().contains(firstSays); }, 30000))
        << Output();
    EXPECT_TRUE(StatusLog().contains(QStringLiteral("keeps CalB.icc for the display"))) << Output();
    const QString secondSays = QStringLiteral("Another copy of QuelloUtility (account root, settings in %1/config) "
                                              "made CalA.icc the default of Studio 27 in colord")
                                   .arg(root);
    EXPECT_TRUE(WaitUntil([&] { return secondLog().contains(secondSays); }, 30000)) << secondOutput();
    for (const QString& log : {StatusLog(), secondLog()})
        EXPECT_FALSE(log.contains(QStringLiteral("chosen in the desktop's colour settings"))) << log.toStdString();
    EXPECT_EQ(StoredProfileOf(edidB), profileB) << Output();
    EXPECT_EQ(StoredProfileOf(edidA, otherStore), "") << secondOutput();
    EXPECT_EQ(StoredProfileOf(edidB, otherStore), profileC) << secondOutput();
    second.process.terminate();
    EXPECT_TRUE(second.process.waitForFinished(10000)) << "the second copy did not end within 10 s of SIGTERM";
    EXPECT_EQ(second.process.exitCode(), 0) << secondOutput();
    EXPECT_TRUE(EndUtility());
}

// A second copy of the utility for another home (root's beside the user's) hands its
// own choice for the right monitor to colord, and quits. The user then chooses that
// same profile in colord, as the desktop's colour settings do: the first copy took
// it for the ended copy's and refused it, however long after. The mark of a copy that
// is gone counts for nothing: the choice is the user's, loaded and kept.
TEST_F(DesktopProfile, TheMarkOfACopyThatEndedCountsForNothing)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    StartUtility();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000)) << Output();

    QString other;
    const QProcessEnvironment otherEnv = MakeHome("quello-ended-home", other);
    ASSERT_FALSE(ChooseInStore(other.toStdString() + "/config/quello/display-profiles.json", edidB, profileC).empty());
    {
        Child second;
        ASSERT_TRUE(StartCopy(second, otherEnv, other));
        EXPECT_TRUE(WaitForColord({{"DUMMY1", profileC}}, 90000)) << StatusLog(other).toStdString();
        EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("Another copy of QuelloUtility")); },
                              30000))
            << Output();
        second.process.terminate();
        ASSERT_TRUE(second.process.waitForFinished(10000)) << "the second copy did not end within 10 s of SIGTERM";
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0) << StatusLog(other).toStdString();
    }
    const int saidBefore = StatusLog().count(QStringLiteral("Another copy of QuelloUtility"));

    const QString chosen = colord->chooseDefault(QStringLiteral("DUMMY1"), QString::fromStdString(profileC));
    ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return StoredProfileOf(edidB) == profileC; }, 30000))
        << "the utility's store names " << StoredProfileOf(edidB) << " for the right monitor" << Output();
    EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesC}}, 30000)) << Output();
    EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileC}}, 30000)) << Output();
    EXPECT_TRUE(StatusLog().contains(QStringLiteral("Display profile of Office 24 chosen in the desktop's colour "
                                                    "settings: CalC.icc")))
        << Output();
    EXPECT_EQ(StatusLog().count(QStringLiteral("Another copy of QuelloUtility")), saidBefore) << Output();
    EXPECT_TRUE(EndUtility());
}

// A device that comes with the display's profile already its default (colord
// restarted with its records, xiccd's device made from the atom; here the desktop's
// own device with the profile chosen on it) was found in place and left unmarked,
// so that a second copy started after took it for the user's choice. It is marked
// as every hand-over is: the second copy keeps to its own (none) and says whose it is.
TEST_F(DesktopProfile, ADeviceThatComesWithTheProfileIsMarkedForTheOtherCopies)
{
    ChooseProfilesThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [output, profile] : {std::pair{"DUMMY0", &profileA}, std::pair{"DUMMY1", &profileB}}) {
        ASSERT_TRUE(colord->makeDisplayDevice(QString::fromLatin1(output)).isEmpty());
        const QString chosen = colord->chooseDefault(QString::fromLatin1(output), QString::fromStdString(*profile));
        ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    }
    StartUtility();
    ASSERT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 90000)) << Output();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
    ASSERT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();

    QString other;
    const QProcessEnvironment otherEnv = MakeHome("quello-late-home", other);
    const std::string otherStore = other.toStdString() + "/config/quello/display-profiles.json";
    Child second;
    ASSERT_TRUE(StartCopy(second, otherEnv, other));
    const QString says = QStringLiteral("Another copy of QuelloUtility (account root, settings in %1/config) made "
                                        "CalB.icc the default of Office 24 in colord")
                             .arg(root);
    EXPECT_TRUE(WaitUntil([&] { return StatusLog(other).contains(says); }, 60000)) << StatusLog(other).toStdString();
    EXPECT_EQ(StoredProfileOf(edidA, otherStore), "") << StatusLog(other).toStdString();
    EXPECT_EQ(StoredProfileOf(edidB, otherStore), "") << StatusLog(other).toStdString();
    EXPECT_FALSE(StatusLog(other).contains(QStringLiteral("chosen in the desktop's colour settings")))
        << StatusLog(other).toStdString();
    second.process.terminate();
    EXPECT_TRUE(second.process.waitForFinished(10000)) << "the second copy did not end within 10 s of SIGTERM";
    EXPECT_EQ(second.process.exitCode(), 0) << StatusLog(other).toStdString();
    EXPECT_TRUE(EndUtility());
}

// The utility run as an ordinary account ("nobody", with a home of its own) that
// colord lets change nothing: colord answers FailedToAuthenticate, as it does for
// every account polkit does not allow. The desktop's device for the right monitor
// keeps the desktop's profile, and the utility says so, once, with colord's words,
// in its status log and on standard error, and what can be done.
TEST_F(DesktopProfile, AColordThatRefusesTheAccountIsSaidWithWhatTheDesktopKeeps)
{
    constexpr uid_t kAccount = 65534;
    ASSERT_TRUE(colord->makeDisplayDevice(QStringLiteral("DUMMY1")).isEmpty());
    const QString chosen = colord->chooseDefault(QStringLiteral("DUMMY1"), QString::fromStdString(profileC));
    ASSERT_TRUE(chosen.isEmpty()) << chosen.toStdString();

    QString home;
    const QProcessEnvironment accountEnv = MakeHome("quello-account-home", home);
    const std::string ownB = home.toStdString() + "/data/icc/CalB.icc";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(profileB), QString::fromStdString(ownB)));
    ASSERT_FALSE(ChooseInStore(home.toStdString() + "/config/quello/display-profiles.json", edidB, ownB).empty());
    ASSERT_EQ(::chown(home.toLocal8Bit().constData(), kAccount, kAccount), 0);
    for (QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        ASSERT_EQ(::lchown(it.next().toLocal8Bit().constData(), kAccount, kAccount), 0) << it.filePath().toStdString();

    testsupport::AccountProcess account(kAccount);
    account.setProcessEnvironment(accountEnv);
    account.setWorkingDirectory(home);
    account.setProcessChannelMode(QProcess::MergedChannels);
    account.start(kUtility, QStringList());
    ASSERT_TRUE(account.waitForStarted(10000)) << "the utility did not start as the account";
    QByteArray accountPrinted;
    const auto accountLog = [&] { return StatusLog(home); };
    const auto printedByAccount = [&] {
        return QString::fromLocal8Bit(Drain(account, accountPrinted));
    };
    const auto seen = [&] {
        return "\nthe utility printed:\n" + printedByAccount().toStdString() + "\nits status log:\n" +
               accountLog().toStdString() + "\ncolord's log:\n" + colord->log().right(4000).toStdString();
    };

    const QString refused = QStringLiteral(
        "colord, the desktop's colour service, refused QuelloUtility the profile CalB.icc of Office 24 "
        "(org.freedesktop.ColorManager.");
    const QString kept = QStringLiteral("it keeps CalC.icc as the display's profile");
    const QString canDo =
        QStringLiteral("An administrator can allow this account to change colord's devices and profiles");
    EXPECT_TRUE(WaitUntil([&] { return accountLog().contains(refused); }, 90000)) << seen();
    for (const QString& text : {accountLog(), printedByAccount()}) {
        const QString line = text.mid(text.indexOf(refused)).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(line.contains(QStringLiteral("FailedToAuthenticate: "))) << line.toStdString();
        EXPECT_TRUE(line.contains(kept)) << line.toStdString();
        EXPECT_TRUE(line.contains(canDo)) << line.toStdString();
    }
    EXPECT_TRUE(WaitForCurves({{"DUMMY1", &curvesB}}, 30000)) << seen();
    EXPECT_EQ(colord->defaultProfileOf(QStringLiteral("DUMMY1")), QString::fromStdString(profileC)) << seen();
    EXPECT_EQ(printedByAccount().count(refused), 1) << seen();
    account.terminate();
    EXPECT_TRUE(account.waitForFinished(10000)) << "the utility did not end within 10 s of SIGTERM";
    EXPECT_EQ(account.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(account.exitCode(), 0) << seen();
}

// colord's own system profiles carry a profile ID in their header, and colord knows
// them by it: their id is not "icc-" and the file's MD5. The utility took the system
// profile it had handed over itself for a choice the user made in the desktop's
// colour settings, and at the next start a newer choice reverted to it, said to be
// the desktop's. A profile is known by what it is: the newer choice stands, loaded
// and published everywhere; and a system profile the user does choose in the
// desktop's settings while the utility is not running is taken over, and said.
TEST_F(DesktopProfile, AColordSystemProfileIsKnownByWhatItIsAcrossStarts)
{
    const std::string rec709 = "/usr/share/color/icc/colord/Rec709.icc";
    if (!QFileInfo(QString::fromStdString(rec709)).isFile())
        GTEST_SKIP() << rec709 << " is not installed (colord's data)";
    ASSERT_FALSE(ChooseInStore(StorePath(), edidA, profileA).empty());
    ASSERT_FALSE(ChooseInStore(StorePath(), edidB, rec709).empty());
    StartUtility();
    ASSERT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", rec709}}, 90000)) << Output();
    ASSERT_TRUE(EndUtility());

    // A newer choice colord has not heard of (made while it did not answer).
    ASSERT_FALSE(ChooseInStore(StorePath(), edidB, profileB).empty());
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    const QString taken = QStringLiteral("chosen in the desktop's colour settings");
    {
        SCOPED_TRACE("the utility's newer choice");
        printed.clear();
        StartUtility();
        EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 90000))
            << Output() << "\ncolord's log:\n" << colord->log().right(4000).toStdString();
        EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &curvesB}}, 30000)) << Output();
        EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", profileB}}, 30000)) << Output();
        // A reload takes over every choice made in the desktop's colour settings first.
        const auto order = MonitorOrder();
        ASSERT_FALSE(order.empty());
        EXPECT_TRUE(ReloadByAWake({{"DUMMY0", profileA}, {"DUMMY1", profileB}},
                                  {order.front() == "DUMMY1" ? "_ICC_PROFILE" : "_ICC_PROFILE_1"}))
            << Output();
        EXPECT_EQ(StoredProfileOf(edidB), profileB) << Output();
        EXPECT_EQ(colord->defaultProfileOf(QStringLiteral("DUMMY1")), QString::fromStdString(profileB)) << Output();
        EXPECT_FALSE(StatusLog().contains(taken)) << Output();
        ASSERT_TRUE(EndUtility());
    }
    {
        SCOPED_TRACE("the user's newer choice in the desktop's colour settings");
        const QString why = colord->chooseDefault(QStringLiteral("DUMMY1"), QString::fromStdString(rec709));
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        printed.clear();
        StartUtility();
        EXPECT_TRUE(WaitUntil([&] { return StoredProfileOf(edidB) == rec709; }, 90000))
            << "the utility's store names " << StoredProfileOf(edidB) << Output();
        // The system profile has no calibration curves.
        const qdisplay::GammaTable identity = qdisplay::GammaTable::identity();
        EXPECT_TRUE(WaitForCurves({{"DUMMY0", &curvesA}, {"DUMMY1", &identity}}, 30000)) << Output();
        EXPECT_TRUE(WaitForAtoms({{"DUMMY0", profileA}, {"DUMMY1", rec709}}, 30000)) << Output();
        EXPECT_TRUE(WaitForColord({{"DUMMY0", profileA}, {"DUMMY1", rec709}}, 30000)) << Output();
        EXPECT_TRUE(WaitUntil([&] { return StatusLog().contains(QStringLiteral("Display profile of Office 24 ") +
                                                                taken + QStringLiteral(": Rec709.icc")); },
                              30000))
            << Output();
        // Taken over once: colord's answer is the utility's own hand-over since.
        const auto order = MonitorOrder();
        ASSERT_FALSE(order.empty());
        EXPECT_TRUE(ReloadByAWake({{"DUMMY0", profileA}, {"DUMMY1", rec709}},
                                  {order.front() == "DUMMY1" ? "_ICC_PROFILE" : "_ICC_PROFILE_1"}))
            << Output();
        EXPECT_EQ(StatusLog().count(taken), 1) << Output();
        EXPECT_TRUE(EndUtility());
    }
}
