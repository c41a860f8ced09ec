// The QuelloUtility program as a whole, started as its own process in a private
// virtual world: its start-up runs every step with the real subsystems installed,
// the display monitor finds both virtual displays and the start-up curve reload
// runs; the log file shows it all. A wake sent on a private system bus reloads
// the curves again.

#include "tests/support/BuildPaths.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateSystemBus.h"
#include "tests/support/PrivateWorld.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"
#include "platform/world/World.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kProgram = QString::fromUtf8(QUELLO_UTILITY_EXE);

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace

namespace {

class UtilityRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(kProgram).isExecutable())
            GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

        root = QString::fromStdString(
            testsupport::enterPrivateWorld("quello-utility-run", worldFile.empty() ? "default" : worldFile));
        const QString config = root + QStringLiteral("/config");
        settings = config + QStringLiteral("/Veltrano/QuelloUtility");
        logPath = settings + QStringLiteral("/QuelloUtility.log");
        // The flags file turns the log on.
        WriteFile(settings + QStringLiteral("/QuelloUtility.config"), "log\n");
        // The world of this test, not the process's first one: run one after another
        // in one process, each test has a world of its own.
        world = qdisplay::DisplayServices::createVirtual(qworld::worldFile(), qworld::stateDir());
        ASSERT_TRUE(world);
        displays = world->activeDisplays();
        ASSERT_EQ(displays.size(), 2u);
        // The suite's analysis program sits beside the utility in the build's bin/, so the
        // display database is the one that program writes, in its folder "Quello". A
        // world of the test's own has no records.
        if (worldFile.empty()) {
            for (std::size_t i = 0; i < displays.size(); ++i)
                WriteFile(config + QStringLiteral("/Veltrano/Quello/DisplayInformation/") +
                              QString::fromStdString(displays[i].uuid) + QStringLiteral(".xml"),
                          utilitytest::DisplayRecord(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1)));
        }

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Message boxes are written here and answered at once instead of waiting for a user.
        env.insert(QStringLiteral("QUELLO_MESSAGE_LOG"), root + QStringLiteral("/messages.txt"));
        // The leaks of Qt's offscreen platform that every test program is told to
        // ignore; the program's own leaks still fail it.
        const QString suppressions = root + QStringLiteral("/leaks.supp");
        WriteFile(suppressions, "leak:libfontconfig\nleak:libQt5Core\nleak:libQt5Gui\nleak:libQt5Widgets\n"
                                "leak:libQt5DBus\nleak:libqoffscreen\nleak:libX11\nleak:libdbus\nleak:libglib\n");
        const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   (lsan.isEmpty() ? QString() : lsan + QLatin1Char(':')) + QStringLiteral("suppressions=") + suppressions);
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    void Start()
    {
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kProgram, QStringList());
        ASSERT_TRUE(program.waitForStarted(10000)) << "the program did not start within 10 s";
    }

    // Waits while the program runs, at most limitMs, until found() answers true.
    bool WaitWhileRunning(const std::function<bool()>& found, int limitMs)
    {
        QDeadlineTimer deadline(limitMs);
        while (!found()) {
            if (deadline.hasExpired() || program.state() != QProcess::Running)
                return false;
            program.waitForFinished(200);
        }
        return true;
    }

    QString Log() const { return ReadAll(logPath); }

    // Start-up ends with the curve reload's closing separator after "Finished".
    bool StartUpDone() const
    {
        const QString log = Log();
        const int finished = log.indexOf(QStringLiteral("<<<< Finished application Open"));
        return finished >= 0 && log.mid(finished).count(QRegularExpression(QStringLiteral(" - \\n"))) >= 2;
    }

    // SIGTERM takes the program's own quit path: it ends within 20 s with status 0.
    ::testing::AssertionResult Quit()
    {
        program.terminate();
        if (program.waitForFinished(20000)) {
            if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "at SIGTERM the program ended with status " << program.exitCode()
                                                 << (program.exitStatus() != QProcess::NormalExit ? " (by a signal)" : "");
        }
        program.kill();
        program.waitForFinished(10000);
        return ::testing::AssertionFailure() << "no end within 20 s of SIGTERM";
    }

    QString Output() { return QString::fromLocal8Bit(program.readAll()); }

    // A world file of the test's own, when it is not the default world; the program
    // then finds no display records.
    std::string worldFile;
    QString root;
    QString settings;
    QString logPath;
    std::unique_ptr<qdisplay::DisplayServices> world;
    std::vector<qdisplay::DisplayInfo> displays;
    QProcessEnvironment env;
    // As an ordinary account runs it: file modes hold for it also when the tests run
    // as root.
    testsupport::ModeBoundProcess program;
};

const QString kNoSystemBus = QStringLiteral("No system bus: the curves are not reloaded after the computer wakes.");

} // namespace

TEST_F(UtilityRun, StartsUpWithItsSubsystemsAndReloadsTheCurvesOfBothDisplays)
{
    // No system bus answers here: the utility says so once and runs without it.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    Start();
    if (HasFatalFailure())
        return;
    WaitWhileRunning([&] { return StartUpDone(); }, 60000);
    const bool stillRunning = program.state() == QProcess::Running;
    const ::testing::AssertionResult quit = Quit();
    const QString log = Log();
    const QString output = Output();
    ASSERT_TRUE(stillRunning) << "the program ended during start-up:\n"
                              << output.toStdString() << "\nlog:\n" << log.toStdString();

    const QStringList expected = {
        QStringLiteral(">>>> Starting application Open"),
        QStringLiteral(" - Application Launch\n"),
        QStringLiteral(" - Monitor Appeared-- "),
        QStringLiteral("<<<< Finished application Open"),
        QStringLiteral(" - QuelloUtility startup: Desk 1 from profile\n"),
        QStringLiteral(" - QuelloUtility startup: Desk 2 from profile\n"),
    };
    int from = 0;
    for (const QString& line : expected) {
        const int at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing in order: " << line.toStdString() << "\nlog:\n" << log.toStdString();
        if (at >= 0)
            from = at;
    }
    // The system bus is asked off the GUI thread: its note comes when that is done.
    EXPECT_EQ(log.count(kNoSystemBus), 1) << log.toStdString();
    // Also where the user reads it, not only in the log, and with the system's own name.
    EXPECT_EQ(output.count(kNoSystemBus), 1) << output.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("------- Linux version, build "))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral(" - Monitor Appeared-- ")), 2) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("video card.")), 2) << "one reload result per display\n" << log.toStdString();

    ASSERT_TRUE(quit);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("------- Ending session normally, "))) << log.toStdString();
}

// A display's name comes from its record, which anyone who can write the record
// chooses: a newline in it made lines of its own in the log, looking like the
// utility's. Each entry stays one line, the control characters shown as escapes.
TEST_F(UtilityRun, ADisplayNameWithANewlineIsLoggedOnOneLine)
{
    WriteFile(root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation/") +
                  QString::fromStdString(displays[0].uuid) + QStringLiteral(".xml"),
              utilitytest::DisplayRecord(displays[0].uuid, QStringLiteral("Desk 1\n12/19/26 00:00 - Forged\tentry")));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    Start();
    if (HasFatalFailure())
        return;
    WaitWhileRunning([&] { return StartUpDone(); }, 60000);
    const bool quit = Quit();
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral(" - QuelloUtility startup: Desk 1\\n12/19/26 00:00 - Forged\\tentry from profile\n")))
        << log.toStdString();
    for (const QString& line : log.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.startsWith(QStringLiteral("12/19/26 00:00 - Forged"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1Char('\t'))) << log.toStdString();
    ASSERT_TRUE(quit) << "no quit within 20 s of SIGTERM";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// logind announces a sleep and the wake after it; within 15 s of the wake the
// curves that another program changed meanwhile are back and the log says why.
TEST_F(UtilityRun, AWakeOnTheSystemBusReloadsTheCurves)
{
    if (!testsupport::PrivateSystemBus::installed())
        GTEST_SKIP() << "dbus-daemon is not installed; no system bus can be run here";
    testsupport::PrivateSystemBus bus(30000);
    const QString failure = bus.serveLogindTo(env);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    Start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitWhileRunning([&] { return StartUpDone(); }, 60000))
        << "start-up did not end within 60 s:\n" << Output().toStdString() << "\nlog:\n" << Log().toStdString();
    ASSERT_TRUE(WaitWhileRunning([&] { return bus.someoneWatchesSleep(); }, 30000))
        << "the utility did not ask for PrepareForSleep within 30 s";

    qdisplay::DisplayServices& services = *world;
    const std::optional<qdisplay::GammaTable> loaded = services.gammaTable(displays[0].id);
    ASSERT_TRUE(loaded);
    qdisplay::GammaTable dim = *loaded;
    for (auto& v : dim.green)
        v = std::uint16_t(v / 3);
    ASSERT_EQ(services.setGammaTable(displays[0].id, dim), qdisplay::kDisplaySuccess);
    ASSERT_NE(services.gammaTable(displays[0].id), loaded) << "the table could not be changed";

    ASSERT_TRUE(bus.sendSleepAndWake());
    const bool reloaded = WaitWhileRunning(
        [&] {
            return Log().contains(QStringLiteral(" - Waking from sleep: Desk 1 from profile\n")) &&
                   services.gammaTable(displays[0].id) == loaded;
        },
        15000);
    const bool stillRunning = program.state() == QProcess::Running;
    const ::testing::AssertionResult quit = Quit();
    const QString log = Log();
    EXPECT_TRUE(reloaded) << "within 15 s of the wake the curves were not reloaded; log:\n"
                          << log.toStdString() << "\noutput:\n" << Output().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Waking from sleep: Desk 2 from profile\n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(kNoSystemBus)) << log.toStdString();
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(quit);
    EXPECT_EQ(program.exitCode(), 0);
}

namespace {

// A world file of panels "Panel <letter>" on their outputs, side by side, in the
// order given.
QByteArray PanelWorld(const std::vector<std::pair<const char*, const char*>>& panels)
{
    QByteArray text = R"({"displays": [)";
    int left = 0;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const auto& [output, letter] = panels[i];
        text += QString(R"(%1{"output": "%2", "bounds": [%3, 0, 1920, 1080],
            "edid": {"vendor": "QLO", "product": %4, "serial": 1, "name": "Panel %5"},
            "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.2,
            "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160,
                         "blackLuminance": 0.16}]})")
                    .arg(i ? "," : "")
                    .arg(QString::fromLatin1(output))
                    .arg(left)
                    .arg(int(letter[0]))
                    .arg(QString::fromLatin1(letter))
                    .toUtf8();
        left += 1920;
    }
    return text + "]}";
}

// Replaces the world file at once, with a newer time than the one it replaces, so
// that the running program sees the new arrangement at its next look.
void ReplaceWorldFile(const std::string& path, const QByteArray& text, int version)
{
    const std::string written = path + ".new";
    WriteFile(QString::fromStdString(written), text);
    std::filesystem::rename(written, path);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(version));
}

// The utility in a world of panels A and B, side by side, that a test rearranges.
class UtilityReorder : public UtilityRun {
protected:
    void SetUp() override
    {
        worldFile = testsupport::makeTempFolder("quello-utility-reorder-world") + "/world.json";
        ReplaceWorldFile(worldFile, PanelWorld({{"DP-1", "A"}, {"DP-2", "B"}}), 0);
        UtilityRun::SetUp();
    }
};

} // namespace

// Displays A and B become C and A (B unplugged, C plugged in ahead of A): the
// status log names C as appeared and B as gone; A, whose shown name now ends
// with another place in the list, is neither.
TEST_F(UtilityReorder, ANewOrderOfTheDisplaysLogsWhatAppearedAndWhatDisappeared)
{
    Start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitWhileRunning([&] { return StartUpDone(); }, 60000))
        << "no start-up within 60 s; log:\n" << Log().toStdString();

    ReplaceWorldFile(worldFile, PanelWorld({{"HDMI-1", "C"}, {"DP-1", "A"}}), 1);
    // The display monitor looks 20 s after start-up and then once a minute.
    // The change's heading line and the two lines after it, whole.
    const auto changeLogged = [&] {
        const QString log = Log();
        const int changed = log.indexOf(QStringLiteral(" - Monitor Configuration Changed"));
        return changed >= 0 && log.mid(changed).count(QLatin1Char('\n')) >= 3;
    };
    WaitWhileRunning(changeLogged, 150000);
    const ::testing::AssertionResult quit = Quit();
    const QString log = Log();
    ASSERT_TRUE(changeLogged()) << "no display change logged within 150 s of the world-file edit; log:\n"
                                << log.toStdString();
    const QString after = log.mid(log.indexOf(QStringLiteral(" - Monitor Configuration Changed")));
    EXPECT_TRUE(after.contains(QStringLiteral(" - Monitor Appeared-- Panel C-1 ( 0, 0, 1920, 1080) ")))
        << log.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral(" - Monitor Disappeared-- Panel B-2 ( 0, 1920, 1920, 1080) ")))
        << log.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("Panel A-"))) << "A is still there\n" << log.toStdString();
    EXPECT_TRUE(quit);
}

namespace {

// How the association store can refuse this user: a lock file that a run under
// another account left behind, its folder made read-only, its disk full.
enum class HostileStore { OthersLock, ReadOnlyFolder, FullDisk };

std::string NameOf(HostileStore store)
{
    switch (store) {
    case HostileStore::OthersLock:
        return "LockOfAnotherAccount";
    case HostileStore::ReadOnlyFolder:
        return "ReadOnlyFolder";
    case HostileStore::FullDisk:
        return "FullDisk";
    }
    return "?";
}

void PrintTo(HostileStore store, std::ostream* out) { *out << NameOf(store); }

// Curves far from the identity, different per channel.
qdisplay::GammaTable CalibrationCurves()
{
    qdisplay::GammaTable t = qdisplay::GammaTable::identity();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double x = double(i) / 255.0;
        t.red[i] = std::uint16_t(std::lround(std::pow(x, 1.5) * 0.9 * 65535.0));
        t.blue[i] = std::uint16_t(std::lround(x * 0.8 * 65535.0));
    }
    return t;
}

bool Near(const std::optional<qdisplay::GammaTable>& loaded, const qdisplay::GammaTable& curves)
{
    if (!loaded)
        return false;
    const std::vector<std::uint16_t>* a[3] = {&loaded->red, &loaded->green, &loaded->blue};
    const std::vector<std::uint16_t>* b[3] = {&curves.red, &curves.green, &curves.blue};
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < a[c]->size() && i < b[c]->size(); ++i)
            if (std::abs(int((*a[c])[i]) - int((*b[c])[i])) > 2)
                return false;
    return true;
}

// The utility over a display profile whose store it cannot write, in a world of
// panels A and B that the test rearranges.
class UtilityHostileStore : public UtilityReorder, public ::testing::WithParamInterface<HostileStore> {
protected:
    void SetUp() override
    {
        UtilityReorder::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString config = root + QStringLiteral("/config");
        storeFolder = config + QStringLiteral("/quello");
        if (GetParam() == HostileStore::FullDisk) {
            disk = std::make_unique<testsupport::SmallDisk>(storeFolder, 256);
            if (!disk->mounted())
                GTEST_SKIP() << "no small disk: " << disk->why().toStdString();
        }
        // Both displays are the user's to calibrate, as the main program records them.
        for (std::size_t i = 0; i < displays.size(); ++i)
            WriteFile(config + QStringLiteral("/Veltrano/Quello/DisplayInformation/") +
                          QString::fromStdString(displays[i].uuid) + QStringLiteral(".xml"),
                      utilitytest::DisplayRecord(displays[i].uuid, QStringLiteral("Desk %1").arg(i + 1)));

        // Panel A's profile, with curves, stored while the store could still be written.
        qprofile::IccContainer profile;
        profile.header().version = 0x02400000;
        profile.header().deviceClass = qprofile::sig("mntr");
        profile.header().colorSpace = qprofile::sig("RGB ");
        profile.header().pcs = qprofile::sig("XYZ ");
        profile.setTag(qprofile::sig("vcgt"), qprofile::encodeVcgt(curves));
        const std::string path = root.toStdString() + "/data/icc/Calibrated.icc";
        ASSERT_TRUE(profile.save(path));
        storePath = storeFolder + QStringLiteral("/display-profiles.json");
        qprofile::ProfileServices profiles(*world, storePath.toStdString());
        ASSERT_EQ(profiles.setDisplayProfile(displays[0].uuid, path), qprofile::kProfileSuccess);
        stored = ReadAll(storePath);

        switch (GetParam()) {
        case HostileStore::OthersLock:
            ASSERT_TRUE(testsupport::MakeOthersFile(storePath + QStringLiteral(".lock")));
            break;
        case HostileStore::ReadOnlyFolder:
            ASSERT_TRUE(QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::ExeOwner));
            break;
        case HostileStore::FullDisk:
            ASSERT_TRUE(disk->fill());
            break;
        }
        // Only the utility can bring the curves back.
        ASSERT_EQ(world->setGammaTable(displays[0].id, qdisplay::GammaTable::identity()), qdisplay::kDisplaySuccess);
    }

    void TearDown() override
    {
        UtilityReorder::TearDown();
        QFile::setPermissions(storeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (disk)
            disk->release();
    }

    bool CurvesLoaded() { return Near(world->gammaTable(displays[0].id), curves); }

    const qdisplay::GammaTable curves = CalibrationCurves();
    QString storeFolder;
    QString storePath;
    QString stored;
    std::unique_ptr<testsupport::SmallDisk> disk;
};

} // namespace

// Start-up and a display change load the profile's curves into panel A although its
// store cannot be written: loading the current profile's curves writes nothing, so
// nothing is said, the store stays as it was, and no bare error code comes up.
TEST_P(UtilityHostileStore, StartUpAndADisplayChangeLoadTheProfilesCurves)
{
    Start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitWhileRunning([&] { return StartUpDone(); }, 60000))
        << "no start-up within 60 s; log:\n" << Log().toStdString() << "\noutput:\n" << Output().toStdString();
    const bool atStart = WaitWhileRunning([&] { return CurvesLoaded(); }, 30000);
    EXPECT_TRUE(atStart) << "30 s after start-up panel A's table is not the profile's curves; log:\n"
                         << Log().toStdString();

    // Panel C is plugged in ahead of B while something reset A's table.
    ASSERT_EQ(world->setGammaTable(displays[0].id, qdisplay::GammaTable::identity()), qdisplay::kDisplaySuccess);
    ReplaceWorldFile(worldFile, PanelWorld({{"DP-1", "A"}, {"HDMI-1", "C"}, {"DP-2", "B"}}), 1);
    // The display monitor looks 20 s after start-up and then once a minute; the
    // reload follows a change 15 s later.
    const bool afterChange = WaitWhileRunning(
        [&] { return Log().contains(QStringLiteral(" - Monitor Configuration Changed")) && CurvesLoaded(); }, 150000);
    const bool stillRunning = program.state() == QProcess::Running;
    const ::testing::AssertionResult quit = Quit();
    const QString log = Log();
    EXPECT_TRUE(afterChange) << "within 150 s of the display change panel A's table is not the profile's curves; log:\n"
                             << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Changed display configuration: Desk 1 from profile\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("could NOT be loaded"))) << log.toStdString();
    const QString messages = ReadAll(root + QStringLiteral("/messages.txt"));
    EXPECT_FALSE(messages.contains(QStringLiteral("CMSSupport"))) << messages.toStdString();
    EXPECT_FALSE(messages.contains(QStringLiteral("262215143"))) << messages.toStdString();
    EXPECT_EQ(ReadAll(storePath), stored) << "the store was changed";
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(quit);
}

INSTANTIATE_TEST_SUITE_P(Stores, UtilityHostileStore,
                         ::testing::Values(HostileStore::OthersLock, HostileStore::ReadOnlyFolder, HostileStore::FullDisk),
                         [](const ::testing::TestParamInfo<HostileStore>& info) { return NameOf(info.param); });
