#pragma once
// The utility's monitors under test: a private virtual world with the suite's
// plug-ins loaded, the virtual clock and timer service, the utility's globals
// fresh for every test, and a host that records what the monitors ask of the
// application. Shared by the display-monitor and health-monitor tests.

#include "tests/support/PrivateWorld.h"

#include <stdlib.h>

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/folders/Folders.h"
#include "platform/plugin/PluginHost.h"
#include "platform/profile/ProfileServices.h"
#include "platform/timer/TimerService.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/plugins/PluginLoader.h"
#include "utility/displaymonitor/MonitorHost.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"

#include <QCoreApplication>
#include <QString>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <functional>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace utilitytest {

// The main calibration program the tests' utility found; its display database is
// the one the monitors read. (The newest generation's name would turn the
// periodic certification check off.)
inline const QString kMainAppName = QStringLiteral("QuelloE");

// Two displays side by side: "Quello V24" (main) and "Quello W27" to its right.
inline QByteArray WorldText(const std::vector<std::tuple<const char*, const char*, int, qdisplay::Rect>>& displays)
{
    QByteArray text = R"({"displays": [)";
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const auto& [output, name, product, r] = displays[i];
        text += QString(R"(%1{"output": "%2", "bounds": [%3, %4, %5, %6],
            "edid": {"vendor": "QLO", "product": %7, "serial": 1, "name": "%8"},
            "red": [0.64, 0.33], "green": [0.3, 0.6], "blue": [0.15, 0.06], "gamma": 2.2,
            "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160,
                         "blackLuminance": 0.16}]})")
                    .arg(i ? "," : "")
                    .arg(output)
                    .arg(r.x)
                    .arg(r.y)
                    .arg(r.width)
                    .arg(r.height)
                    .arg(product)
                    .arg(name)
                    .toUtf8();
    }
    return text + "]}";
}

inline QByteArray DefaultWorldText()
{
    return WorldText({{"DP-1", "Quello V24", 0x2401, {0, 0, 1920, 1080}},
                      {"DP-2", "Quello W27", 0x2702, {1920, 0, 2560, 1440}}});
}

// The folder of the world file; removed with the world at the end.
inline std::string& WorldFileFolder()
{
    static std::string folder;
    return folder;
}

inline std::string WorldFilePath()
{
    return WorldFileFolder() + "/world.json";
}

// Replaces the world file so that every process sees a new version at once, even
// within one tick of the file system's clock.
inline void WriteWorldFile(const QByteArray& text)
{
    static int version = 0;
    const std::string path = WorldFilePath();
    const std::string tmp = path + ".new";
    {
        QFile f(QString::fromStdString(tmp));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    std::filesystem::rename(tmp, path);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::seconds(++version));
}

inline bool& WorldEntered()
{
    static bool entered = false;
    return entered;
}

// The process enters its world once; the world's folders go when the process ends.
inline const std::string& WorldRoot()
{
    static const std::string root = [] {
        WorldFileFolder() = testsupport::makeTempFolder("quello-utility-world");
        // Dates are local time: one fixed zone with summer time for every test.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        WriteWorldFile(DefaultWorldText());
        const std::string r = testsupport::enterPrivateWorld("quello-utility-monitors", WorldFilePath());
        static int argc = 1;
        static char name[] = "utility-monitor-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        const quello::PluginLoadReport report = quello::loadSuitePlugins(qplugin::Runtime::instance());
        for (const std::string& e : report.errors)
            ADD_FAILURE() << e;
        WorldEntered() = true;
        return r;
    }();
    return root;
}

class WorldCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!WorldEntered())
            return;
        std::error_code ec;
        std::filesystem::remove_all(WorldRoot(), ec);
        std::filesystem::remove_all(WorldFileFolder(), ec);
    }
};
inline ::testing::Environment* const kWorldCleanup = ::testing::AddGlobalTestEnvironment(new WorldCleanup);

// What the monitors asked of the application.
class RecordingHost : public UtilityDisplays::MonitorHost {
public:
    QStringList lines;
    std::vector<std::int64_t> reloads;
    std::vector<bool> rlsRefreshes;
    bool merlo = false;
    bool tarsel = false;
    bool profileManagement = false;
    bool opening = false;
    int trackersMade = 0;

    void StatusLogAdd(const QString& text) override { lines << text; }
    bool MerloIsRunning() override { return merlo; }
    bool TarselIsRunning() override { return tarsel; }
    bool DoingProfileManagement() override { return profileManagement; }
    bool IsOpening() override { return opening; }
    std::shared_ptr<CurvantTracker> NewGammaTracker() override
    {
        ++trackersMade;
        return UtilityDisplays::NewPluginTracker(qplugin::Runtime::instance());
    }
    void ScheduleCurveReload(std::int64_t delayMs) override { reloads.push_back(delayMs); }
    void DoRefreshRLSDisplays(bool checkDisplays) override
    {
        rlsRefreshes.push_back(checkDisplays);
        if (duringRefresh)
            duringRefresh();
    }
    // Runs inside the room-light refresh of a check, as events a box there lets in do.
    std::function<void()> duringRefresh;

    QStringList TakeLines()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }
};

// The default arrangement back, no records, no profile associations, globals fresh,
// and the virtual clock and timers installed.
class UtilityWorldTest : public ::testing::Test {
protected:
    // The wall clock starts at 2026-03-01 12:00:00 local time (CET, 11:00 UTC),
    // four weeks before summer time begins (2026-03-29 02:00 becomes 03:00).
    static std::chrono::system_clock::time_point WallStart()
    {
        return std::chrono::system_clock::time_point{} + std::chrono::seconds(1772362800);
    }

    UtilityWorldTest() : clock(0, WallStart()), timers(clock)
    {
        WorldRoot();
    }

    void SetUp() override
    {
        previousClock = qclock::Clock::setInstance(&clock);
        previousTimers = qtimer::TimerService::setInstance(&timers);
        ResetWorld();
        Globals::ResetForTesting();
        Globals::gSemaphore = std::make_unique<Globals::Semaphore>(1);
        Globals::gMainAppName = kMainAppName;
    }

    void TearDown() override
    {
        Globals::ResetForTesting();
        qtimer::TimerService::setInstance(previousTimers);
        qclock::Clock::setInstance(previousClock);
        ResetWorld();
    }

    static void ResetWorld()
    {
        qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
        WriteWorldFile(DefaultWorldText());
        (void)services.activeDisplays();
        services.virtualWorld()->resetState();
        for (const qdisplay::DisplayInfo& d : services.activeDisplays())
            qprofile::ProfileServices::instance().clearDisplayProfile(d.uuid);
        QDir(DisplayInfo::DatabaseFolder(QStringLiteral("Veltrano"), kMainAppName)).removeRecursively();
    }

    static qdisplay::DisplayServices& Services() { return qdisplay::DisplayServices::instance(); }
    static qdisplay::VirtualWorld& World() { return *Services().virtualWorld(); }
    static qdisplay::DisplayInfo Display(std::size_t position) { return Services().activeDisplays().at(position); }

    // A display-database record of the main calibration program for the display.
    static void WriteRecord(const qdisplay::DisplayInfo& display,
                            const std::vector<std::pair<QString, QString>>& extra = {})
    {
        const QString folder = DisplayInfo::DatabaseFolder(QStringLiteral("Veltrano"), kMainAppName);
        QDir().mkpath(folder);
        std::vector<std::pair<QString, QString>> keys = {
            {"UUID", QString::fromStdString(display.uuid)},
            {"DisplayType", "1"}, {"DisplayTechnology", "2"}, {"BacklightTechnology", "2"}, {"UseThisDisplay", "1"},
            {"CertifyThisDisplay", "0"}, {"HasBrightness", "0"}, {"HasContrast", "1"}, {"HasBacklight", "0"},
            {"HasKelvinPresets", "1"}, {"HasKelvinSlider", "0"}, {"HasRGBSliders", "1"},
        };
        for (const auto& [key, value] : extra) {
            bool replaced = false;
            for (auto& k : keys)
                if (k.first == key) {
                    k.second = value;
                    replaced = true;
                }
            if (!replaced)
                keys.emplace_back(key, value);
        }
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DisplayInformation DisplayName=\"x\">"
                         "<Record DateTime=\"now\">";
        for (const auto& [key, value] : keys)
            xml += "<" + key.toUtf8() + ">" + value.toHtmlEscaped().toUtf8() + "</" + key.toUtf8() + ">";
        xml += "</Record></DisplayInformation>";
        QFile f(folder + QStringLiteral("/") + QString::fromStdString(display.uuid) + QStringLiteral(".xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }

    // A display profile made from a panel model, with the suite's private block of
    // the given version (none: no 'TCPt' tag) naming the target, written at path.
    // iccMajor below 2 makes the header's version one the plug-in refuses to read.
    static void WriteProfile(const std::string& path, const std::string& description,
                             std::optional<std::uint32_t> privateVersion, const std::string& targetName = {},
                             int iccMajor = 2)
    {
        const qdisplay::PanelModel panel = qdisplay::defaultWorld().at(0).panel;
        ASSERT_TRUE(qprofile::writePanelProfile(panel, description, path));
        if (privateVersion) {
            std::vector<std::uint8_t> block(8152, 0);
            std::memcpy(block.data(), "TCPt", 4);
            auto be32 = [&](std::size_t at, std::uint32_t v) {
                for (int i = 0; i < 4; ++i)
                    block[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
            };
            be32(8, *privateVersion);
            be32(7316, 1); // the host fields are little-endian, as on this machine
            std::memcpy(block.data() + 7368, targetName.data(), std::min<std::size_t>(targetName.size(), 255));
            cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
            ASSERT_NE(h, nullptr);
            ASSERT_TRUE(cmsWriteRawTag(h, cmsTagSignature(0x54435074), block.data(), cmsUInt32Number(block.size())));
            ASSERT_TRUE(cmsSaveProfileToFile(h, (path + ".tmp").c_str()));
            cmsCloseProfile(h);
            std::filesystem::rename(path + ".tmp", path);
        }
        if (iccMajor != 2) {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(8);
            f.put(char(iccMajor));
        }
    }

    // A folder for a test's own files, removed with the fixture.
    std::string TestFolder()
    {
        if (!testDir) {
            testDir.emplace();
            EXPECT_TRUE(testDir->isValid());
        }
        return testDir->path().toStdString();
    }

    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers;
    RecordingHost host;

private:
    std::optional<QTemporaryDir> testDir;
    qclock::Clock* previousClock = nullptr;
    qtimer::TimerService* previousTimers = nullptr;
};

} // namespace utilitytest
