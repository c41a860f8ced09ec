// The program itself from the default settings: started as its own process in a
// fresh private home in the default virtual world, on a private X server, and
// clicked as a user would. With the default "exactSensor" (no model named) a test
// must still find the world's colorimeter.
#include "tests/support/BuildPaths.h"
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

const QString kProgram = QString::fromUtf8(QUELLO_TARSEL_EXE);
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

    testsupport::FreshHome fresh = testsupport::MakeFreshHome("tarsel-defaults", x.environment());
    fresh.env.remove("QUELLO_DATA_DIR");
    const QString& home = fresh.root;
    const QString messages = fresh.messages();
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, kProgram, fresh, kStartMs));
    const QString outputFile = fresh.output();
    const auto output = [&] { return ReadAll(outputFile).toStdString(); };

    const auto main = WaitUntil([&] { return x.ShownWindow("virtual world"); }, kStartMs);
    ASSERT_TRUE(main.has_value()) << "no main window within " << kStartMs / 1000 << " s; output:\n" << output();

    // The start page is drawn: the Gamut tile's grey.
    ASSERT_TRUE(WaitUntil([&] { return x.WindowColor(*main, kTileX, kTileY) == kTileGrey; }, kStartMs))
        << "the start page was not drawn; at the tile: " << x.WindowColor(*main, kTileX, kTileY).name().toStdString();
    // On a loaded machine a click can come before the window listens; the user
    // then clicks again (each wait is long enough for the answer to a click).
    const QColor unticked = x.WindowColor(*main, kGamutBoxX, kGamutBoxY);
    const auto ticked = [&] { return x.WindowColor(*main, kGamutBoxX, kGamutBoxY) != unticked; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            x.Click(*main, kGamutBoxX, kGamutBoxY);
            return WaitUntil(ticked, 15000);
        },
        kStartMs))
        << "the Gamut box did not show a tick";

    // Begin Tests opens the sensor: the start page gives way to the Gamut page, or
    // the can't-open message comes.
    const auto begun = [&] { return !ReadAll(messages).isEmpty() || x.WindowColor(*main, kTileX, kTileY) != kTileGrey; };
    ASSERT_TRUE(WaitUntil(
        [&] {
            x.Click(*main, kBeginTestsX, kBeginTestsY);
            return WaitUntil(begun, 30000);
        },
        kStartMs))
        << "Begin Tests changed nothing";
    EXPECT_FALSE(ReadAll(messages).contains("Can't open the")) << ReadAll(messages).toStdString();
    ASSERT_EQ(ReadAll(messages).toStdString(), std::string()) << "no message was expected";

    // Start Test of the Gamut page brings up the place-sensor guidance.
    const auto shownGuidance = [&]() -> std::optional<QString> {
        for (const QString& window : x.ShownWindows("Quello"))
            if (window != *main && x.WindowSize(window) == kGuidanceSize)
                return window;
        return std::nullopt;
    };
    // The test's full-screen patch window shows once the click was taken.
    const auto testStarted = [&] {
        for (const QString& window : x.ShownWindows("Quello"))
            if (window != *main)
                return true;
        return false;
    };
    const auto guidance = WaitUntil(
        [&]() -> std::optional<QString> {
            if (!testStarted())
                x.Click(*main, kStartTestX, kStartTestY);
            return WaitUntil(shownGuidance, 30000);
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
