// The program itself from the default settings: started as its own process in a
// fresh private home in the default virtual world, on a private X server, and
// clicked as a user would. With the default "exactSensor" (no model named) a test
// must still find the world's colorimeter.
#include "tests/support/PrivateWorld.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testsupport::WaitUntil;

const QString kProgram = QStringLiteral(QUELLO_BINARY_DIR "/bin/QuelloTarsel");
constexpr int kStartMs = 120000; // a sanitized start-up loads both plug-ins

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Window coordinates of the start page's controls, from the main window's layout.
constexpr int kGamutBoxX = 204 + 9, kGamutBoxY = 172 + 10;
constexpr int kBeginTestsX = 222 + 80, kBeginTestsY = 592 + 11;
constexpr int kStartTestX = 766 + 85, kStartTestY = 579 + 12;
// A point of the Gamut tile that no text covers, and the tile's fill in the theme.
constexpr int kTileX = 180, kTileY = 228;
const QColor kTileGrey(0xC6, 0xC6, 0xC6);
// The place-sensor guidance window's size.
const QSize kGuidanceSize(464, 180);

} // namespace

TEST(TarselFromDefaults, BeginTestsFindsTheWorldsColorimeterAndShowsTheSensorGuidance)
{
    if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the program cannot be driven here";
    if (!QFileInfo(kProgram).isExecutable())
        GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

    // A screen as large as the default world's main display, so that placement plays no part.
    testsupport::XSession x(1920, 1200);
    ASSERT_TRUE(x.started()) << "the X server " << x.display().toStdString() << " did not come up";

    const QString home = QString::fromStdString(testsupport::makeTempFolder("tarsel-defaults"));
    for (const char* sub : {"/run", "/config", "/data/icc", "/cache"})
        ASSERT_TRUE(QDir().mkpath(home + sub));
    QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = x.environment();
    env.insert("HOME", home);
    env.insert("QUELLO_VIRTUAL_WORLD", "default");
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("QUELLO_PROFILE_FOLDERS", home + "/data/icc");
    env.remove("QUELLO_DATA_DIR");
    // Message boxes are written here and answered at once.
    const QString messages = home + "/messages.txt";
    env.insert("QUELLO_MESSAGE_LOG", messages);
    // The X11 platform's own allocations are not the program's to free.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    testsupport::ChildProcess program;
    program.process.setProcessEnvironment(env);
    program.process.setWorkingDirectory(home);
    program.process.setProcessChannelMode(QProcess::MergedChannels);
    program.process.start(kProgram, QStringList());
    ASSERT_TRUE(program.process.waitForStarted(kStartMs));
    const auto output = [&] { return QString::fromLocal8Bit(program.process.readAll()).toStdString(); };

    const auto main = WaitUntil([&] { return x.ShownWindow("virtual world"); }, kStartMs);
    ASSERT_TRUE(main.has_value()) << "no main window within " << kStartMs / 1000 << " s; output:\n" << output();

    // The start page is drawn: the Gamut tile's grey.
    ASSERT_TRUE(WaitUntil([&] { return x.WindowColor(*main, kTileX, kTileY) == kTileGrey; }, kStartMs))
        << "the start page was not drawn; at the tile: " << x.WindowColor(*main, kTileX, kTileY).name().toStdString();
    const QColor unticked = x.WindowColor(*main, kGamutBoxX, kGamutBoxY);
    x.Click(*main, kGamutBoxX, kGamutBoxY);
    ASSERT_TRUE(WaitUntil([&] { return x.WindowColor(*main, kGamutBoxX, kGamutBoxY) != unticked; }, 30000))
        << "the Gamut box did not show a tick";

    x.Click(*main, kBeginTestsX, kBeginTestsY);
    // Begin Tests opens the sensor: the start page gives way to the Gamut page, or
    // the can't-open message comes.
    ASSERT_TRUE(WaitUntil(
        [&] { return !ReadAll(messages).isEmpty() || x.WindowColor(*main, kTileX, kTileY) != kTileGrey; }, kStartMs))
        << "Begin Tests changed nothing";
    EXPECT_FALSE(ReadAll(messages).contains("Can't open the")) << ReadAll(messages).toStdString();
    ASSERT_EQ(ReadAll(messages), QString()) << "no message was expected";

    // Start Test of the Gamut page brings up the place-sensor guidance.
    x.Click(*main, kStartTestX, kStartTestY);
    const auto guidance = WaitUntil(
        [&]() -> std::optional<QString> {
            for (const QString& window : x.ShownWindows("Quello"))
                if (window != *main && x.WindowSize(window) == kGuidanceSize)
                    return window;
            return std::nullopt;
        },
        kStartMs);
    ASSERT_TRUE(guidance.has_value()) << "the place-sensor guidance did not appear; output:\n" << output();
    EXPECT_EQ(ReadAll(messages), QString());
    // The settings files keep the default: no model was written.
    int files = 0;
    for (QDirIterator it(home + "/config", {"Preferences*"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString text = ReadAll(it.next());
        ++files;
        EXPECT_TRUE(text.contains(QRegularExpression("exactSensor\\W+0\\W"))) << it.filePath().toStdString() << ":\n"
                                                                                << text.toStdString();
    }
    EXPECT_GE(files, 1) << "no settings file was written";
}
