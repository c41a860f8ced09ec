/*
 * Checks the conversions between numbers and settings text, and from floating point to integers.
 * The cases centre on the edges: trailing text, values too large or too small for a double, and
 * results outside the integer type.
 */
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(QuelloSettingsNumberTextTest, LeadingNumber)
{
    // Reading stops at the first character that cannot continue the number: "1,5" gives 1, "0x10"
    // gives 0, and "2e" gives 2 because no exponent digits follow. A leading space or a
    // spelled-out inf or nan is no number.
    const struct {
        const char* text;
        bool isNumber;
        double value;
    } cases[] = {
        {"30", true, 30},      {"-2.9", true, -2.9},   {"+4", true, 4},       {"12abc", true, 12},
        {"1,5", true, 1},      {".5", true, 0.5},      {"5.", true, 5},       {"1e3x", true, 1000},
        {"2e", true, 2},       {"1e-3", true, 0.001},  {"1e999", true, INFINITY}, {"-1e999", true, -INFINITY},
        {"1e-999", true, 0},   {"", false, 0},         {"abc", false, 0},     {" 1", false, 0},
        {"-", false, 0},       {".", false, 0},        {"inf", false, 0},     {"nan", false, 0},
        {"0x10", true, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = quello::ParseLeadingNumber(c.text);
        EXPECT_EQ(parsed.has_value(), c.isNumber) << c.text;
        EXPECT_EQ(quello::LeadingNumberOrZero(c.text), c.value) << c.text;
    }
}

TEST(QuelloSettingsNumberTextTest, ShortestTextReadsBackExactly)
{
    // 5e-324 is the smallest positive double, where a lost digit would show as zero.
    for (double v : {0.1, -2.5, 1e300, 5e-324, 123456789.125, 0.0, 30.0}) {
        const std::string text = quello::FormatShortest(v);
        EXPECT_EQ(text.find(','), std::string::npos);
        EXPECT_EQ(quello::LeadingNumberOrZero(text), v) << text;
    }
    EXPECT_EQ(quello::FormatShortest(30.0), "30");
}

TEST(QuelloSettingsNumberTextTest, ConversionsToIntegersSaturate)
{
    using quello::RoundToInt;
    using quello::TruncToInt;
    constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(TruncToInt<std::int64_t>(NAN), 0);
    EXPECT_EQ(TruncToInt<std::int64_t>(INFINITY), max64);
    EXPECT_EQ(TruncToInt<std::int64_t>(-INFINITY), min64);
    // The 64-bit maximum is about 9.22e18, so 9.3e18 is held at it.
    EXPECT_EQ(TruncToInt<std::int64_t>(9.3e18), max64);
    EXPECT_EQ(TruncToInt<std::int64_t>(-2.9), -2);
    EXPECT_EQ(TruncToInt<std::int32_t>(3e9), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(TruncToInt<std::int32_t>(59.9), 59);
    EXPECT_EQ(TruncToInt<std::uint32_t>(-5.0), 0u);
    // Halves round away from zero on both sides.
    EXPECT_EQ(RoundToInt<std::int64_t>(2.5), 3);
    EXPECT_EQ(RoundToInt<std::int64_t>(-2.5), -3);
}

} // namespace
