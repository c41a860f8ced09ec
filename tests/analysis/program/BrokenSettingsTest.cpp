// The program from a settings file that is not XML: the real program in a fresh
// private home on its own X desktop, read by a screen reader. The settings store
// says so in the program's alert before the main window comes; the user closes it,
// and the program goes on to its main window with the defaults written back in
// place of the broken file.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/ScreenReader.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace {

using namespace programtest;

const WindowMatch kAlert = Sized("the alert", 580, 270);
const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
// The middle of the alert's OK button.
constexpr QPoint kAlertOK{453 + 49, 232 + 10};

TEST(TarselBrokenSettings, TheStoreSaysSoInTheAlertAndTheMainWindowComesOnceTheUserClosesIt)
{
    ProgramUnderTest program(QSize(1920, 1080));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the alert cannot be read here";
    testsupport::ScreenReader reader(program.desktop().display());
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    const QString settings = QStringLiteral("/config/Veltrano/Quello/Preferences.xml");
    const bool started = program.start([&](const QString& root) {
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config/Veltrano/Quello")));
        QFile broken(root + settings);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<?xml version=\"1.0\"?><Preferences><Cut");
    }, &reader);
    ASSERT_TRUE(started) << program.failure();

    const auto alert = program.waitShown(kAlert);
    ASSERT_TRUE(alert) << program.failure();
    // The alert holds start-up: no main window yet, and the store's text is said.
    EXPECT_FALSE(program.waitShown(kMainWindow, 0)) << "the main window came with the alert still up";
    // What it says: the store's lines, as on standard error too, and then in words
    // which file could not be read and why.
    const auto [read, shown] = reader.waitForText(
        [&](const QString& text) {
            return text.startsWith(QLatin1String("Preferences.ReadPrefs\nerr=")) &&
                   text.contains(QLatin1String("\nwhere=4\nname=Preferences.xml\n")) &&
                   text.contains(QStringLiteral("The settings file %1 cannot be read: it holds no settings the program can read")
                                     .arg(program.root() + settings));
        },
        30000);
    EXPECT_TRUE(read) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
    const QString said = program.output();
    EXPECT_TRUE(said.contains(QLatin1String("Preferences.ReadPrefs\n"))) << said.toStdString();
    EXPECT_TRUE(program.desktop().screen().contains(alert->frame));

    ASSERT_TRUE(program.click(*alert, kAlertOK)) << program.failure();
    ASSERT_TRUE(program.waitGone(*alert)) << program.failure();
    ASSERT_TRUE(program.waitShown(kMainWindow)) << program.failure();
    EXPECT_TRUE(program.waitNoneShown(kAlert, 0)) << "a second alert";
    EXPECT_EQ(program.output().count(QLatin1String("Preferences.ReadPrefs")), 1) << program.output().toStdString();
    QFile rewritten(program.root() + settings);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    const QByteArray defaults = rewritten.readAll();
    EXPECT_TRUE(defaults.contains("</Preferences>")) << defaults.toStdString();
    EXPECT_TRUE(program.offScreen().empty()) << program.offScreen().front();
}

} // namespace
