// The utility from a settings file that is not XML: the real program in a fresh
// private home on a private X server with a system tray. The settings store says so
// in the utility's alert, which waits for the user (it does not dismiss itself);
// once the user has closed it the utility goes on to its icon in the tray, with
// the defaults written back in place of the broken file.

#include "tests/support/PrivateWorld.h"
#include "tests/support/XSession.h"
#include "tests/utility/program/UtilityWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::WaitUntil;
using namespace utilitytest;

TEST(UtilityBrokenSettings, TheStoreSaysSoInTheAlertAndTheIconComesOnceTheUserClosesIt)
{
    if (const std::string why = TrayDesktop::CannotRun(); !why.empty())
        GTEST_SKIP() << why;
    TrayDesktop desktop(1920, 1200);
    const std::string notReady = desktop.Start(kStartMs);
    ASSERT_TRUE(notReady.empty()) << notReady;
    const testsupport::XSession& x = desktop.x;

    const testsupport::FreshHome fresh = testsupport::MakeFreshHome("utility-broken-settings", x.environment());
    const QString settings = fresh.root + QStringLiteral("/config/Veltrano/QuelloUtility/Preferences.xml");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
    {
        QFile broken(settings);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("<?xml version=\"1.0\"?><Preferences><Cut");
    }
    testsupport::ChildProcess program;
    ASSERT_TRUE(testsupport::StartIn(program, kProgram, fresh, kStartMs));
    const auto output = [&] { return ReadAll(fresh.output()); };

    const auto alert = WaitUntil([&] { return ShownOfSize(x, kAlertSize); }, kStartMs);
    ASSERT_TRUE(alert) << "no alert within " << kStartMs / 1000 << " s; output:\n" << output().toStdString();
    EXPECT_EQ(x.Tool({QStringLiteral("getwindowname"), *alert}), QStringLiteral("QuelloUtility 3.5"));
    // Its text: the store's five lines, as said on standard error too.
    std::vector<int> lines;
    WaitUntil(
        [&] {
            lines = TextLineEnds(x.WindowImage(*alert));
            return lines.size() >= 5;
        },
        30000);
    EXPECT_EQ(lines.size(), 5u) << "the alert shows " << lines.size() << " lines";
    const QString said = output();
    EXPECT_TRUE(said.contains(QLatin1String("Preferences.ReadPrefs\n"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("\nwhere=4\nname=Preferences.xml\n"))) << said.toStdString();
    // Start-up waits for the user: no icon in the tray while the alert is up.
    EXPECT_FALSE(Icon(x)) << "the icon came with the alert still up";

    x.Click(*alert, kAlertOKX, kAlertOKY);
    ASSERT_TRUE(WaitUntil([&] { return !ShownOfSize(x, kAlertSize); }, 30000)) << "OK did not close the alert";
    ASSERT_TRUE(SettledIcon(x, kStartMs)) << "no icon in the tray within " << kStartMs / 1000 << " s; output:\n"
                                          << output().toStdString();
    EXPECT_FALSE(ShownOfSize(x, kAlertSize)) << "a second alert";
    EXPECT_EQ(output().count(QLatin1String("Preferences.ReadPrefs")), 1) << output().toStdString();
    EXPECT_TRUE(ReadAll(settings).contains(QLatin1String("</Preferences>"))) << ReadAll(settings).toStdString();
    EXPECT_FALSE(QFileInfo::exists(fresh.messages())) << ReadAll(fresh.messages()).toStdString();
}
