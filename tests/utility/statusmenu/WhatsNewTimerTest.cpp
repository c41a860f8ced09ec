/*
 * Drives WhatsNewTimer on virtual time to pin down when it checks for news, when it puts a check
 * off and when it notifies. The fixture's callbacks count checks, copy the news flag into the app
 * and report whether another suite program runs; advancing the virtual timer service fires
 * whatever is due.
 */
#include "utility/statusmenu/WhatsNewTimer.h"

#include "platform/clock/Clock.h"
#include "platform/notifications/Notifications.h"
#include "platform/timer/TimerService.h"
#include "utility/app/UtilityApp.h"

#include <gtest/gtest.h>

using namespace statusmenu;

namespace {

constexpr std::int64_t kMinute = 60 * 1000;

class NewsTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual service must be in place before the timer is built, because the timer is
        // already running once constructed.
        previousService = qtimer::TimerService::setInstance(&timers);
        previousCenter = qnotify::setNotificationCenter(&notifications);
        timer = std::make_unique<WhatsNewTimer>(
            app, [this] { ++checks; app.fWhatsNewShow = news; }, [this] { return merlo; }, [] { return false; });
    }
    void TearDown() override
    {
        // The timer goes first, while the service it was started on is still installed.
        timer.reset();
        qnotify::setNotificationCenter(previousCenter);
        qtimer::TimerService::setInstance(previousService);
    }

    qclock::FakeClock clock;
    qtimer::VirtualTimerService timers{clock};
    qtimer::TimerService* previousService = nullptr;
    qnotify::RecordingNotificationCenter notifications;
    qnotify::NotificationCenter* previousCenter = nullptr;
    UtilityApp app;
    std::unique_ptr<WhatsNewTimer> timer;
    int checks = 0;
    bool news = false, merlo = false;
};

} // namespace

TEST_F(NewsTimer, ChecksAfter15SecondsThenEvery720MinutesAndPostponesWhileBusy)
{
    EXPECT_TRUE(timer->IsRunning());
    timers.advance(14999);
    EXPECT_EQ(checks, 0);
    timers.advance(1);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(notifications.delivered.empty()) << "nothing unseen, no notification";

    news = true;
    timers.advance(720 * kMinute - 1);
    EXPECT_EQ(checks, 1);
    timers.advance(1);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(notifications.delivered.size(), 1u);

    // Another program of the suite runs, then the profile browser is open: a
    // minute later each time, without a check.
    merlo = true;
    // The check due at the end of this span finds merlo set and moves on by one minute. That
    // minute ends with the profile browser open, which costs another, so the third check comes two
    // minutes late.
    timers.advance(720 * kMinute);
    EXPECT_EQ(checks, 2);
    merlo = false;
    app.fDoingProfileManagement = true;
    timers.advance(kMinute);
    EXPECT_EQ(checks, 2);
    app.fDoingProfileManagement = false;
    timers.advance(kMinute - 1);
    EXPECT_EQ(checks, 2);
    timers.advance(1);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(notifications.delivered.size(), 2u);
}
