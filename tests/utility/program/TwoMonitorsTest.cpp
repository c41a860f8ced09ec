// The utility with two monitors on a real X server: Xorg's dummy video driver, two
// RandR outputs each on a CRTC and gamma ramp of its own, EDIDs set on the outputs,
// a system tray (trayer), a fresh private home and no virtual world. Both ramps are
// read back from the server after every step. Two monitors of one model whose
// serials differ, each with its own profile: after they swap connectors each
// loads its own profile; a monitor switched off and on again between two of the
// utility's minute checks gets its curves back within 20 s; a store and display
// records written by earlier versions, under ids of the EDID and the connector,
// still load. Skips, saying why, where Xorg's dummy driver cannot run.

#include "tests/support/BuildPaths.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/DummyXServer.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScreenReader.h"
#include "tests/utility/profiles/FixtureProfiles.h"
#include "tests/utility/program/DisplayRecord.h"

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kUtility = QString::fromUtf8(QUELLO_UTILITY_EXE);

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

// Ends a process the test started, by its own handle, however the test ends.
struct Child {
    testsupport::ModeBoundProcess process;
    ~Child()
    {
        testsupport::EndProcess(process);
    }
};

// The largest difference, in 16-bit steps, between the ramp and the curves spread
// linearly over the ramp's length; -1 without a ramp.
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

// Curves far from the identity and from each other.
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

class TwoMonitors : public ::testing::Test {
protected:
    // Two monitors of one model, serials 1001 and 1002.
    const std::vector<std::uint8_t> edidA = qdisplay::buildEdid("QTZ", 0x2701, 1001, "Studio 27", 597, 336);
    const std::vector<std::uint8_t> edidB = qdisplay::buildEdid("QTZ", 0x2701, 1002, "Studio 27", 597, 336);
    const qdisplay::GammaTable curvesA = Curves(1.6, 0.8);
    const qdisplay::GammaTable curvesB = Curves(0.6, 0.55);

    void SetUp() override
    {
        if (const std::string why = testsupport::DummyXServer::missing(); !why.empty())
            GTEST_SKIP() << why << "; two real RandR outputs cannot be had here";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "trayer is not installed";
        if (!QFileInfo(kUtility).isExecutable())
            GTEST_SKIP() << "the program is not built: " << kUtility.toStdString();

        root = testsupport::EnterRealWorld("quello-two-monitors");

        server = std::make_unique<testsupport::DummyXServer>(60000);
        ASSERT_FALSE(server->display().empty()) << server->failure();
        display = QString::fromStdString(server->display());
        ASSERT_TRUE(server->turnOn("DUMMY0", 1280, 1024, ""));
        ASSERT_TRUE(server->turnOn("DUMMY1", 1280, 1024, "DUMMY0"));
        ASSERT_TRUE(server->setEdid("DUMMY0", edidA));
        ASSERT_TRUE(server->setEdid("DUMMY1", edidB));
        ASSERT_TRUE(server->ramp("DUMMY0") && server->ramp("DUMMY1")) << "the outputs show no gamma ramps";

        const std::string folder = root.toStdString() + "/data/icc";
        for (auto [name, curves] : {std::pair{"CalA", &curvesA}, std::pair{"CalB", &curvesB}}) {
            fixtures::ProfileSpec spec;
            spec.description = name;
            spec.rawTags = {{fixtures::sig("vcgt"), qprofile::encodeVcgt(*curves)}};
            fixtures::writeProfile(folder + "/" + name + ".icc", spec);
        }
        profileA = folder + "/CalA.icc";
        profileB = folder + "/CalB.icc";

        // The utility's status log goes to a file too, for the messages of a failure.
        ASSERT_TRUE(testsupport::WriteUtilityLogFlag(root));

        env = testsupport::RealWorldEnvironment(display, root);

        view = std::make_unique<testsupport::XWindowView>(server->display());
        ASSERT_TRUE(view->connected());
        ASSERT_TRUE(testsupport::StartXEmbedTray(tray.process, env, *view));
    }

    std::string StorePath() const { return root.toStdString() + "/config/quello/display-profiles.json"; }
    QString RecordFolder() const { return root + QStringLiteral("/config/Veltrano/Quello/DisplayInformation"); }

    // What a user's Set As leaves: each monitor's profile in the store, under the ids
    // of this version.
    void AssociateThroughTheServices()
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays) << "no RandR on the dummy server";
        qprofile::ProfileServices profiles(*displays, StorePath());
        const auto active = displays->activeDisplays();
        std::string listing;
        server->xrandr({"--verbose"}, &listing);
        ASSERT_EQ(active.size(), 2u) << "xrandr lists:\n" << listing;
        for (const qdisplay::DisplayInfo& d : active) {
            const std::string& profile = d.edid == edidA ? profileA : profileB;
            ASSERT_EQ(profiles.setDisplayProfile(d.uuid, profile), qprofile::kProfileSuccess);
            WriteRecord(d.uuid, d.edid == edidA ? "Left Studio" : "Right Studio");
        }
    }

    // The display's record in the main calibration program's database marks it as one
    // to calibrate: the utility reloads its curves.
    void WriteRecord(const std::string& uuid, const QString& name)
    {
        QDir().mkpath(RecordFolder());
        QFile record(RecordFolder() + QLatin1Char('/') + QString::fromStdString(uuid) + QStringLiteral(".xml"));
        ASSERT_TRUE(record.open(QIODevice::WriteOnly)) << record.fileName().toStdString();
        record.write(utilitytest::DisplayRecord(uuid, name));
    }

    void StartUtility()
    {
        utility.process.setProcessEnvironment(env);
        utility.process.setWorkingDirectory(root);
        utility.process.setProcessChannelMode(QProcess::MergedChannels);
        utility.process.start(kUtility, QStringList());
        ASSERT_TRUE(utility.process.waitForStarted(10000)) << "the utility did not start";
    }

    // What the utility printed, and whether it still runs.
    std::string Output()
    {
        QFile messages(root + QStringLiteral("/messages.txt"));
        QByteArray shown = messages.open(QIODevice::ReadOnly) ? messages.readAll() : QByteArray();
        QFile log(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
        if (log.open(QIODevice::ReadOnly))
            shown += "\nits status log:\n" + log.readAll();
        return QString::fromLocal8Bit(utility.process.readAll()).toStdString() +
               (utility.process.state() == QProcess::NotRunning
                    ? "\n(ended with " + std::to_string(utility.process.exitCode()) + ")"
                    : std::string()) +
               "\nits messages:\n" + shown.toStdString();
    }

    // Waits until each output's ramp shows its curves (within 2 steps); what was
    // seen last goes into the message.
    ::testing::AssertionResult WaitForCurves(const std::string& outputA, const std::string& outputB, int limitMs)
    {
        int a = -1, b = -1;
        const bool shown = WaitUntil(
            [&] {
                a = LargestDifference(server->ramp(outputA), curvesA);
                b = LargestDifference(server->ramp(outputB), curvesB);
                return a >= 0 && a <= 2 && b >= 0 && b <= 2;
            },
            limitMs);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "within " << limitMs / 1000 << " s, " << outputA << " is " << a << " steps off CalA's curves and "
               << outputB << " " << b << " steps off CalB's (-1: no ramp)";
    }

    // The utility's boxes on screen now: its viewable windows of a box's size (the
    // tray icon is far smaller), with their sizes for the message.
    std::string BoxesShown() const
    {
        std::string boxes;
        for (const testsupport::XWindowState& w : view->windowsOfClass("QuelloUtility"))
            if (w.viewable && w.width >= 100 && w.height >= 60)
                boxes += " " + std::to_string(w.width) + "x" + std::to_string(w.height);
        return boxes;
    }

    // The boxes on screen now, with what they say where a screen reader reads the
    // utility.
    std::string BoxesRead() const
    {
        std::string boxes = BoxesShown();
        if (!boxes.empty() && reader)
            for (const QStringList& texts : reader->windowTexts())
                boxes += "\n  [" + texts.join(QStringLiteral(" | ")).toStdString() + "]";
        return boxes;
    }

    // How many curve reloads the utility's status log tells of so far.
    int ReloadsLogged() const
    {
        QFile log(root + QStringLiteral("/config/Veltrano/QuelloUtility/QuelloUtility.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromUtf8(log.readAll()).count(QStringLiteral("Changed display configuration:"));
    }

    QString root;
    QString display;
    QProcessEnvironment env;
    std::string profileA;
    std::string profileB;
    // Declared first among the processes: the X server ends after everything on it.
    std::unique_ptr<testsupport::DummyXServer> server;
    std::unique_ptr<testsupport::XWindowView> view;
    std::unique_ptr<testsupport::ScreenReader> reader;
    Child tray;
    Child utility;
};

} // namespace

TEST_F(TwoMonitors, AfterTheMonitorsSwapConnectorsEachLoadsItsOwnProfile)
{
    AssociateThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 10000)) << "Set As loaded no curves";

    // A cable swap: each monitor on the other's connector, both ramps plain.
    ASSERT_TRUE(server->setEdid("DUMMY0", edidB));
    ASSERT_TRUE(server->setEdid("DUMMY1", edidA));
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));

    StartUtility();
    EXPECT_TRUE(WaitForCurves("DUMMY1", "DUMMY0", 90000)) << "the utility's output:\n" << Output();
}

TEST_F(TwoMonitors, AMonitorSwitchedOffAndOnWithinASecondGetsItsCurvesBackWithin20Seconds)
{
    AssociateThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    // Before the utility runs: the switch below leaves the monitor's lookup table plain.
    ASSERT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 10000)) << "Set As loaded no curves";
    ASSERT_TRUE(server->turnOff("DUMMY1"));
    ASSERT_TRUE(server->turnOn("DUMMY1", 1280, 1024, "DUMMY0", true));
    ASSERT_GT(LargestDifference(server->ramp("DUMMY1"), curvesB), 1000) << "the switch kept the curves";

    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    StartUtility();
    ASSERT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "the utility's output:\n" << Output();

    // Off and on again at once, the lookup table cleared as some drivers leave it: the
    // display list looks as before at any later check. The program is timed from the
    // moment the monitor is back; how long the server and xrandr took to switch it is
    // the machine's business, not the program's.
    ASSERT_TRUE(server->turnOff("DUMMY1"));
    ASSERT_TRUE(server->turnOn("DUMMY1", 1280, 1024, "DUMMY0", true));

    EXPECT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 20000)) << "the utility's output:\n" << Output();
}

TEST_F(TwoMonitors, AStoreAndRecordsWrittenUnderTheFormerIdsStillLoadAndMoveToTheNewOnes)
{
    // Earlier versions keyed a display by its EDID and its connector together.
    const std::string formerA = qdisplay::displayUuid(edidA, "DUMMY0");
    const std::string formerB = qdisplay::displayUuid(edidB, "DUMMY1");
    const QString other = QStringLiteral("11111111-2222-5333-8444-555555555555");
    auto entry = [](const std::string& profile) {
        return QJsonObject{{"current", QString::fromStdString(profile)},
                           {"history", QJsonArray{QString::fromStdString(profile)}}};
    };
    QJsonObject displays{{QString::fromStdString(formerA), entry(profileA)},
                         {QString::fromStdString(formerB), entry(profileB)},
                         {other, entry(profileB)}};
    QDir().mkpath(root + QStringLiteral("/config/quello"));
    QFile store(QString::fromStdString(StorePath()));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(QJsonDocument(QJsonObject{{"displays", displays}}).toJson());
    store.close();
    WriteRecord(formerA, QStringLiteral("Left Studio"));
    WriteRecord(formerB, QStringLiteral("Right Studio"));
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));

    StartUtility();
    EXPECT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "the utility's output:\n" << Output();

    // The entries now stand under the monitors' own ids, and nothing else was lost.
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QJsonObject now = QJsonDocument::fromJson(store.readAll()).object().value("displays").toObject();
    EXPECT_EQ(now.value(QString::fromStdString(qdisplay::monitorUuid(edidA))).toObject().value("current").toString(),
              QString::fromStdString(profileA));
    EXPECT_EQ(now.value(QString::fromStdString(qdisplay::monitorUuid(edidB))).toObject().value("current").toString(),
              QString::fromStdString(profileB));
    EXPECT_FALSE(now.contains(QString::fromStdString(formerA)));
    EXPECT_FALSE(now.contains(QString::fromStdString(formerB)));
    EXPECT_TRUE(now.contains(other)) << "another display's entry was lost";
}

// Two monitors of one model whose EDIDs are byte for byte the same (no serial
// number, a common case), each with its own profile: while one is unplugged the
// other keeps its curves and so does the store, and when it comes back each loads
// its own again, also after a restart, and also where the remaining twin's display
// record was rewritten under the id it had alone. The other way round too.
TEST_F(TwoMonitors, TwinsWithIdenticalEdidsEachKeepTheirProfileThroughTheOthersUnplugging)
{
    const std::vector<std::uint8_t> twin = qdisplay::buildEdid("QTZ", 0x2701, 0, "Studio 27", 597, 336);
    ASSERT_TRUE(server->setEdid("DUMMY0", twin));
    ASSERT_TRUE(server->setEdid("DUMMY1", twin));
    {
        auto displays = qdisplay::DisplayServices::createRandR(server->display());
        ASSERT_TRUE(displays);
        qprofile::ProfileServices profiles(*displays, StorePath());
        for (const auto& [output, profile] : {std::pair{"DUMMY0", &profileA}, std::pair{"DUMMY1", &profileB}}) {
            const std::string uuid = qdisplay::displayUuid(twin, output);
            ASSERT_TRUE(displays->displayByUuid(uuid)) << "the twin on " << output << " is not known by its connector";
            ASSERT_EQ(profiles.setDisplayProfile(uuid, *profile), qprofile::kProfileSuccess);
            WriteRecord(uuid, QStringLiteral("Studio ") + QString::fromLatin1(output));
        }
    }
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    StartUtility();
    ASSERT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "the utility's output:\n" << Output();

    for (const auto& [gone, stays] : {std::pair{"DUMMY1", "DUMMY0"}, std::pair{"DUMMY0", "DUMMY1"}}) {
        SCOPED_TRACE(std::string(gone) + " unplugged and back");
        // Unplugged until the utility has reloaded the remaining twin's curves.
        const int reloads = ReloadsLogged();
        ASSERT_TRUE(server->turnOff(gone));
        ASSERT_TRUE(server->clearRamp(stays));
        const qdisplay::GammaTable& curves = std::string(stays) == "DUMMY0" ? curvesA : curvesB;
        int off = -1;
        EXPECT_TRUE(WaitUntil(
            [&] {
                off = LargestDifference(server->ramp(stays), curves);
                return ReloadsLogged() > reloads && off >= 0 && off <= 2;
            },
            90000))
            << "with its twin unplugged, " << stays << " is " << off << " steps off its curves; the utility's output:\n"
            << Output();
        // The analysis program started meanwhile rewrites the remaining twin's
        // record under the id it has alone, that of its EDID.
        if (std::string(stays) == "DUMMY0") {
            ASSERT_TRUE(QFile::remove(RecordFolder() + QLatin1Char('/') +
                                      QString::fromStdString(qdisplay::displayUuid(twin, stays)) + QStringLiteral(".xml")));
            WriteRecord(qdisplay::monitorUuid(twin), QStringLiteral("Studio DUMMY0"));
        }
        // Back, with the ramps plain as a driver may leave them.
        ASSERT_TRUE(server->turnOn(gone, 1280, 1024, std::string(gone) == "DUMMY1" ? "DUMMY0" : ""));
        ASSERT_TRUE(server->clearRamp("DUMMY0"));
        ASSERT_TRUE(server->clearRamp("DUMMY1"));
        EXPECT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "the utility's output:\n" << Output();
        EXPECT_EQ(BoxesShown(), "") << "boxes are shown";
    }

    // And after a restart.
    utility.process.terminate();
    ASSERT_TRUE(utility.process.waitForFinished(30000)) << "the utility did not end within 30 s";
    EXPECT_EQ(utility.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(utility.process.exitCode(), 0) << "at SIGTERM; the utility's output:\n" << Output();
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    StartUtility();
    EXPECT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "after a restart; the utility's output:\n" << Output();
}

// A storm of re-plugs (a loose cable, a dock, a switch): one monitor switched off
// and on 20 times within 10 s. A display gone during a reload is an ordinary event:
// no box comes up, and within 20 s of the last change both ramps hold their curves.
// A box that does come up is read out in the failure, where a screen reader can
// be had.
TEST_F(TwoMonitors, AfterAStormOfReplugsNoBoxAndEveryRampIsBackWithin20Seconds)
{
    AssociateThroughTheServices();
    ASSERT_FALSE(HasFatalFailure());
    // A box that comes up is read in words, as a screen reader reads it.
    if (testsupport::ScreenReader::missingTool().isEmpty()) {
        reader = std::make_unique<testsupport::ScreenReader>(display);
        ASSERT_TRUE(reader->failure().isEmpty()) << reader->failure().toStdString();
        env = reader->environment(env);
    }
    ASSERT_TRUE(server->clearRamp("DUMMY0"));
    ASSERT_TRUE(server->clearRamp("DUMMY1"));
    StartUtility();
    ASSERT_TRUE(WaitForCurves("DUMMY0", "DUMMY1", 90000)) << "the utility's output:\n" << Output();

    qclock::Clock& clock = qclock::Clock::instance();
    const std::int64_t began = clock.microseconds();
    std::string boxes;
    // As fast as xrandr goes, each time with the output's mode from before.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(server->turnOff("DUMMY1"));
        ASSERT_TRUE(server->xrandr({"--output", "DUMMY1", "--mode", "quello-1280x1024", "--right-of", "DUMMY0"}));
        ASSERT_TRUE(server->clearRamp("DUMMY1"));
        if (boxes.empty())
            boxes = BoxesRead();
    }
    const std::int64_t last = clock.microseconds();
    const int stormMs = int((last - began) / 1000);
    std::cout << "[          ] 20 re-plugs took " << stormMs << " ms\n";
    int a = -1, b = -1;
    const bool back = WaitUntil(
        [&] {
            if (boxes.empty())
                boxes = BoxesRead();
            a = LargestDifference(server->ramp("DUMMY0"), curvesA);
            b = LargestDifference(server->ramp("DUMMY1"), curvesB);
            return a >= 0 && a <= 2 && b >= 0 && b <= 2;
        },
        20000);
    EXPECT_TRUE(back) << "within 20 s of the last re-plug DUMMY0 is " << a << " and DUMMY1 " << b
                      << " steps off their curves; the utility's output:\n" << Output();
    // The utility's later checks find nothing new: the curves stay.
    WaitUntil([&] { return !(boxes += BoxesRead()).empty(); }, 5000);
    EXPECT_EQ(boxes, "") << "boxes came up during or after the storm; the utility's output:\n" << Output();
}
