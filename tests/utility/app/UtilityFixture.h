#pragma once
// One utility application object per test, in a private virtual world whose two
// displays are the main one at (0, 0) and a second one left of it at negative
// coordinates. Time runs on a fake clock with virtual timers; message boxes,
// sounds, quit requests and process visibility are recorded. The world's folder
// is removed when the test program ends, the utility's settings folder after
// every test.

#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "shared/settings/Preferences.h"
#include "shared/ui/MessageBox.h"
#include "tests/support/PrivateWorld.h"
#include "tests/support/WindowDriver.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "utility/state/Sounds.h"
#include "utility/state/Utils.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace utilitytest {

class WorldEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string prefix = "/tmp/utilshell-world-" + std::to_string(::getpid());
        std::filesystem::create_directories(prefix);
        worldFile = prefix + "/world.json";
        std::ofstream(worldFile) << R"({ "displays": [
            { "output": "VIRT-1", "bounds": [0, 0, 1920, 1080],
              "red": [0.64, 0.33], "green": [0.30, 0.60], "blue": [0.15, 0.06], "gamma": 2.2,
              "presets": [ {"name": "Standard", "white": [0.3127, 0.3290], "whiteLuminance": 180, "blackLuminance": 0.18} ],
              "edid": {"vendor": "QLO", "product": 1, "serial": 1, "name": "Main", "widthMm": 600, "heightMm": 340} },
            { "output": "VIRT-2", "bounds": [-800, 0, 800, 600],
              "red": [0.64, 0.33], "green": [0.30, 0.60], "blue": [0.15, 0.06], "gamma": 2.2,
              "presets": [ {"name": "Standard", "white": [0.3127, 0.3290], "whiteLuminance": 180, "blackLuminance": 0.18} ],
              "edid": {"vendor": "QLO", "product": 2, "serial": 2, "name": "Left", "widthMm": 300, "heightMm": 220} } ] })";
        root = testsupport::enterPrivateWorld("utilshell", worldFile);
        testsupport::ensureApplication();
    }
    void TearDown() override
    {
        std::filesystem::remove_all(root);
        std::filesystem::remove_all(std::filesystem::path(worldFile).parent_path());
    }
    std::string root;
    std::string worldFile;
};

inline WorldEnvironment* const gWorld =
    static_cast<WorldEnvironment*>(::testing::AddGlobalTestEnvironment(new WorldEnvironment));

class UtilityFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::SetWriterNameSource([] { return QStringLiteral("TestWriter"); });
        NewApp();
    }

    // A fresh application object over fresh global state and an empty settings folder.
    void NewApp()
    {
        app.reset();
        quits.clear();
        messages.clear();
        titles.clear();
        Globals::ResetForTesting();
        std::filesystem::remove_all(gWorld->root + "/config");
        std::filesystem::create_directories(gWorld->root + "/config");
        app = std::make_unique<UtilityApp>();
        app->hooks.quit = [this](int code) { quits.push_back(code); };
        app->hooks.controlKeyDown = [this] { return controlKey; };
        app->hooks.programFolder = [] { return QStringLiteral("/opt/quello/bin"); };
        app->hooks.executableTimes = [] {
            const QDateTime t(QDate(2026, 1, 2), QTime(3, 4));
            return std::make_pair(t, t);
        };
        app->fProcess = &process;
    }

    void TearDown() override
    {
        app.reset();
        // The program's jobs on the toolkit's threads (a notification posted to the
        // session bus) read the clock, which goes with the fixture: they end first, as
        // the program's own end waits for them.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(kJobsEndWithinMs))
            << "the program's background jobs did not end within " << kJobsEndWithinMs / 1000 << " s";
        Globals::ResetForTesting();
        Preferences::SetWriterNameSource({});
        std::filesystem::remove_all(gWorld->root + "/config");
    }

    QString SettingsFolder() const { return QString::fromStdString(gWorld->root) + "/config/Veltrano/QuelloUtility"; }
    void WriteFlags(const QByteArray& bytes) const
    {
        QDir().mkpath(SettingsFolder());
        QFile f(SettingsFolder() + "/QuelloUtility.config");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString ReadLog() const
    {
        QFile f(SettingsFolder() + "/QuelloUtility.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static constexpr int kJobsEndWithinMs = 20000;
    qclock::FakeClock clock{0, std::chrono::system_clock::time_point(std::chrono::seconds(1767322800))};
    qclock::ScopedClock scopedClock{clock};
    qtimer::VirtualTimerService timers{clock};
    qtimer::ScopedTimerService scopedTimers{timers};
    utility::RecordingSounds sounds;
    utility::ScopedSounds scopedSounds{sounds};
    std::vector<QString> messages;
    std::vector<QString> titles;
    qui::ScopedMsgBoxHandler messageBoxes{[this](const QString& text, int, const QString& title) {
        messages.push_back(text);
        titles.push_back(title);
        return int(qui::kMsgOK);
    }};
    utility::RecordingProcessVisibility process;
    std::vector<int> quits;
    bool controlKey = false;
    std::unique_ptr<UtilityApp> app;
};

} // namespace utilitytest
