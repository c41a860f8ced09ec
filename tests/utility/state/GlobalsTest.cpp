/*
 * Exercises process-wide state and small helpers: line feeds, the main program's name, debug
 * speech, a semaphore, help-text rewriting, application names and the tick count. The Globals
 * tests share static fields, so the fixture resets them before and after each test and records
 * sounds instead of playing them. The Utils tests need no fixture; the one on ticks installs a
 * fake clock and moves it by hand.
 */
#include "utility/state/Globals.h"

#include "platform/clock/Clock.h"
#include "shared/settings/ApplicationName.h"
#include "utility/state/Sounds.h"
#include "utility/state/Utils.h"

#include <gtest/gtest.h>

namespace {

class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override { Globals::ResetForTesting(); }
    void TearDown() override { Globals::ResetForTesting(); }
    utility::RecordingSounds sounds;
    // Must be declared after sounds: it is built from that recorder and is destroyed before it.
    utility::ScopedSounds scoped{sounds};
};

TEST_F(GlobalsTest, LineFeedAndQuote)
{
    EXPECT_EQ(Globals::LineFeed(0), "");
    EXPECT_EQ(Globals::LineFeed(-3), "");
    EXPECT_EQ(Globals::LineFeed(3), "\n\n\n");
    EXPECT_EQ(Globals::quoteChar(), "\"");
}

TEST_F(GlobalsTest, NewestGenerationIsTheBareFamilyName)
{
    EXPECT_FALSE(Globals::IsQuelloR()) << "no main program found";
    Globals::gMainAppName = "Quello";
    EXPECT_TRUE(Globals::IsQuelloR());
    // The whole name has to match; starting with "Quello" is not enough.
    Globals::gMainAppName = "QuelloC 5";
    EXPECT_FALSE(Globals::IsQuelloR());
}

TEST_F(GlobalsTest, BugSpeakSpeaksOnlyInDebugMode)
{
    Globals::BugSpeak("Load had to wait");
    EXPECT_TRUE(sounds.calls.empty());
    // The reset in SetUp left debug mode off, so the call above recorded nothing and this one
    // makes the count exactly 1.
    Globals::DEBUG_ = true;
    Globals::BugSpeak("Load had to wait");
    ASSERT_EQ(sounds.calls.size(), 1u);
    EXPECT_EQ(sounds.calls[0], (utility::RecordingSounds::Call{utility::RecordingSounds::Call::Speak, "Load had to wait"}));
}

TEST_F(GlobalsTest, SemaphoreIsTakenWithoutWaiting)
{
    Globals::Semaphore busy(1);
    EXPECT_TRUE(busy.TrySignal());
    // The single count is already taken, so the second try answers false at once instead of
    // blocking the test.
    EXPECT_FALSE(busy.TrySignal());
    busy.Release();
    EXPECT_TRUE(busy.TrySignal());
}

TEST(UtilsTest, SensorModelRewriteInHelpTexts)
{
    // A text that is nothing but the name stays as it is, yet the name at the start of a longer
    // text is rewritten. The match is case-sensitive and also applies inside a longer word, as in
    // "QuelloEx".
    const struct {
        const char* in;
        const char* out;
        bool changed;
    } cases[] = {
        {"QuelloE", "QuelloE", false},
        {"quelloe is here", "quelloe is here", false},
        {"the QuelloE sensor", "the QuelloS sensor", true},
        {"QuelloE is #", "QuelloS is #", true},
        {"plug in a QuelloEx", "plug in a QuelloSx", true},
        {"no sensor named", "no sensor named", false},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so each case works on its own copy.
        QString text = c.in;
        EXPECT_EQ(Utils::Load5orXHelpStringScanAndUpdate(text), c.changed) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(UtilsTest, ApplicationNameAndVersion)
{
    EXPECT_EQ(quello::NameWithoutExtension("QuelloUtility.app"), "QuelloUtility");
    // The last extension goes first, then the dot left inside the name.
    EXPECT_EQ(quello::NameWithoutExtension("Quello.Utility.app"), "QuelloUtility");
    EXPECT_EQ(quello::NameWithoutExtension("QuelloUtility"), "QuelloUtility");
    EXPECT_EQ(Utils::GetApplicationName(), quello::NameWithoutExtension(quello::ExecutableDisplayName()));
    EXPECT_EQ(Utils::GetApplicationNameForPrefsFolder(), Utils::GetApplicationName());
    EXPECT_EQ(Utils::GetApplicationVersion(), "3.5");
}

TEST(UtilsTest, TickCountFollowsTheClock)
{
    qclock::FakeClock clock(0);
    qclock::ScopedClock scoped(clock);
    EXPECT_EQ(Utils::TickCount(), 0);
    clock.advanceMs(1000);
    EXPECT_EQ(Utils::TickCount(), 60);
    // Now at 1.016666 s, which is 60.99996 ticks at 60 a second, so the count is still 60.
    clock.advanceMicroseconds(16666);
    EXPECT_EQ(Utils::TickCount(), 60) << "truncated toward zero";
}

} // namespace
