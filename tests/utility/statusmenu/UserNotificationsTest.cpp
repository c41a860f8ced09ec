/*
 * Checks which start-up and news notifications are posted, by putting a recording centre in place
 * of the process-wide one. SetUp points the configuration folder at a temporary directory, builds
 * settings whose default allows start-up notices and swaps in the recorder; the tests then call
 * the posting functions and read the recorder's list. TearDown puts the earlier centre back.
 */
#include "utility/statusmenu/UserNotifications.h"

#include "platform/notifications/Notifications.h"
#include "shared/settings/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StartupSettings : public Preferences {
public:
    // Loading waits for this constructor's body because a virtual call made while the base is
    // being constructed would not reach the SetDefaultValues below.
    StartupSettings() : Preferences("Veltrano", "NotifyTest", "Preferences", DeferLoad{}) { Load(); }
    void SetDefaultValues() override { SetValue("NotificationsOnStartup", QStringLiteral("True"), false); }
};

class UserNotifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        settings = std::make_unique<StartupSettings>();
        previous = qnotify::setNotificationCenter(&recorder);
    }
    void TearDown() override
    {
        // The centre is a global pointer to a member of this fixture, so it must be put back
        // before the fixture is destroyed.
        qnotify::setNotificationCenter(previous);
        settings.reset();
        qputenv("XDG_CONFIG_HOME", savedXdg);
    }
    QTemporaryDir config;
    QByteArray savedXdg;
    std::unique_ptr<StartupSettings> settings;
    qnotify::RecordingNotificationCenter recorder;
    qnotify::NotificationCenter* previous = nullptr;
};

} // namespace

TEST_F(UserNotifications, WelcomeAndWhatsNewTexts)
{
    statusmenu::DoNotificationWelcome(*settings, true);
    statusmenu::DoNotificationWelcome(*settings, false);
    statusmenu::DoNotificationWhatsNew();
    ASSERT_EQ(recorder.delivered.size(), 3u);
    const struct {
        const char* title;
        const char* subtitle;
        const char* text;
    } expected[] = {
        {"Veltrano QuelloUtility is available", "Click its menu bar icon to see commands", "Quello is connected"},
        {"Veltrano QuelloUtility is available", "Click its menu bar icon to see commands", "Quello is not connected"},
        {"Veltrano Quello has news!", "Click the QuelloUtility menu bar icon, then", "use What's New to find out more."},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.delivered[i].title, expected[i].title);
        EXPECT_EQ(recorder.delivered[i].subtitle, expected[i].subtitle);
        EXPECT_EQ(recorder.delivered[i].text, expected[i].text);
    }
}

TEST_F(UserNotifications, NothingPostedWhenTurnedOffOrUnavailable)
{
    settings->SetValue("NotificationsOnStartup", false);
    statusmenu::DoNotificationWelcome(*settings, true);
    EXPECT_TRUE(recorder.delivered.empty());
    statusmenu::DoNotificationWhatsNew(); // not tied to the start-up setting
    EXPECT_EQ(recorder.delivered.size(), 1u);
    // An unavailable centre takes no post: the count stays at the one notice delivered above.
    recorder.isAvailable = false;
    statusmenu::DoNotificationWhatsNew();
    EXPECT_EQ(recorder.delivered.size(), 1u);
}
