// The help link of the real program on a desktop with no web browser, read by a
// screen reader: a press on the link says in the program that the help page could
// not be opened, and names the page.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/ScreenReader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace programtest;

const WindowMatch kMainWindow = Sized("the main window", layout::kMain.width(), layout::kMain.height());
const WindowMatch kMessage{"the message that no browser opened", [](const XWindow& w) {
                               return !w.utility && w.frame.size() != layout::kMain && w.frame.width() < 900 &&
                                      w.frame.height() < 600;
                           }};
// The middle of the help link under the start page.
constexpr QPoint kHelpLink{657 + 140, 637 + 20};

TEST(TarselHelpLink, WithoutAWebBrowserThePressSaysSo)
{
    // What the toolkit looks for to open a web page.
    for (const char* opener : {"xdg-open", "google-chrome", "firefox", "mozilla", "opera", "kfmclient", "gnome-open"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(opener)).isEmpty())
            GTEST_SKIP() << opener << " is installed: a browser may open here";
    if (!qEnvironmentVariableIsEmpty("BROWSER") || !qEnvironmentVariableIsEmpty("DEFAULT_BROWSER"))
        GTEST_SKIP() << "a browser is named in the environment";
    ProgramUnderTest program(QSize(1280, 1024));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed; the message cannot be read here";
    testsupport::ScreenReader reader(program.desktop().display());
    ASSERT_TRUE(reader.failure().isEmpty()) << reader.failure().toStdString();
    const bool started = program.start(
        [](const QString& root) {
            // The address as a user sets it in the settings file.
            ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/config/Veltrano/Quello")));
            QFile settings(root + QStringLiteral("/config/Veltrano/Quello/Preferences.xml"));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preferences App=\"Quello\">\n"
                           "  <helpURL>https://help.example.org/tarsel</helpURL>\n</Preferences>\n");
        },
        &reader);
    ASSERT_TRUE(started) << program.failure();

    const auto main = program.waitShown(kMainWindow);
    ASSERT_TRUE(main) << program.failure();
    EXPECT_TRUE(program.waitNoneShown(kMessage, 0)) << "a message before the press";
    ASSERT_TRUE(program.click(*main, kHelpLink)) << program.failure();
    const auto message = program.waitShown(kMessage);
    ASSERT_TRUE(message) << program.failure();
    const auto [said, shown] = reader.waitForText(
        [](const QString& text) {
            return text.contains(QLatin1String("help page could not be opened")) &&
                   text.contains(QLatin1String("https://help.example.org/tarsel-section-tarsel"));
        },
        ProgramUnderTest::kStepMs);
    EXPECT_TRUE(said) << "the shown windows say: " << shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(program.desktop().focusInto(*message, message->frame.center() - message->frame.topLeft()));
    ASSERT_TRUE(program.desktop().key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitGone(*message)) << program.failure();
    EXPECT_TRUE(program.waitShown(kMainWindow)) << program.failure();
}

} // namespace
