/*
 * Checks small helpers that clean file names, count time in sixtieths of a second and report the
 * computer and program names. The tick test swaps in a fake clock for exact values, then restores
 * the previous one.
 */
#include "analysis/state/ProgramUtilities.h"

#include "analysis/state/globals.h"
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(TarselProgramUtilitiesTest, ValidateFileName)
{
    // "/.." shows the order: the slash goes first, and only then is the remaining ".." replaced by
    // "_".
    const struct {
        QString given, cleaned;
    } cases[] = {
        {"A/B:C*D?E", "ABCDE"},
        {"Say \"hi\" <now> | \\ok", "Say hi now  ok"},
        {"Plain Display 27", "Plain Display 27"},
        {QString("tab\there") + QChar(0) + "nul\x7f" + QChar(0x85), "tabherenul"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"/..", "_"},
        {"...", "..."},
    };
    for (const auto& c : cases) {
        QString name = c.given;
        Utils::ValidateFileName(name);
        EXPECT_EQ(name, c.cleaned) << c.given.toStdString();
    }
}

TEST(TarselProgramUtilitiesTest, TickClockCountsSixtiethsAndNeverRoundsUp)
{
    qclock::FakeClock clock(998333); // 59.9 ticks
    qclock::Clock* previous = qclock::Clock::setInstance(&clock);
    EXPECT_EQ(Utils::TickCount(), 59);
    EXPECT_NEAR(Utils::TickCountD(), 59.89998, 1e-9);
    // 500 days are 2,592,000,000 ticks, more than the 2,147,483,647 an int32 holds, so the count
    // stops at the maximum instead of wrapping.
    clock.advanceMicroseconds(std::int64_t{1000000} * 3600 * 24 * 500); // past the 32-bit range of ticks
    EXPECT_EQ(Utils::TickCount(), INT32_MAX);
    qclock::Clock::setInstance(previous);

    // The whole count is read first, so the later reading can't be smaller; the extra 0.1 allows
    // for time passing between the calls.
    const std::int32_t ticks = Utils::TickCount();
    const double ticksD = Utils::TickCountD();
    EXPECT_GE(ticksD, ticks);
    EXPECT_LT(ticksD - ticks, 1.0 + 0.1);
}

TEST(TarselProgramUtilitiesTest, ComputerAndProgramNames)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const QString expected = host[0] != '\0' ? QString::fromUtf8(host) : QStringLiteral("-computerName-");
    EXPECT_EQ(Utils::GetComputerName(), expected);
    EXPECT_EQ(Utils::GetApplicationNameForPrefsFolder(), globals::GetApplicationName());
}

} // namespace
