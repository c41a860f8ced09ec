/*
 * Turns the text of a stored setting into a row of a value list, and a row back into its value.
 * Both directions run over constant lists that the tests share and never change. One test feeds in
 * awkward texts, the other converts rows to values and then sends each value of five lists through
 * RowForStoredText again.
 */
#include "utility/settings/SettingLists.h"

#include <gtest/gtest.h>

namespace {

using namespace settingslists;

TEST(SettingListsTest, StoredTextOpensAtTheFirstRowNotBelowIt)
{
    // "45" falls between rows 1 and 2 of kDismissSeconds and opens at row 2, which holds 60.
    // "40000" exceeds the last value, 28800, and stays at the last row, 12.
    const struct {
        std::span<const std::int64_t> list;
        const char* stored;
        int row;
    } cases[] = {
        {kDismissSeconds, "30", 1},     {kDismissSeconds, "45", 2},    {kDismissSeconds, "40000", 12},
        {kDismissSeconds, "7200", 10},  {kPeriodMinutes, "1.9", 1},    {kPeriodMinutes, "-5", 0},
        {kPeriodMinutes, "0", 0},       {kPeriodMinutes, "abc", 0},    {kPeriodMinutes, "", 0},
        {kRecalDays, "8", 2},           {kRecalDays, "14", 2},         {kRecalDays, "31", 4},
        {kRecalDays, "99999", 4},       {kCheckHours, "3", 3},         {kCheckHours, "4320", 13},
        {kAgeDays, "180", 7},           {kAgeDays, "1e3", 8},          {kAgeDays, " 7", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowForStoredText(c.list, c.stored), c.row) << c.stored;
}

TEST(SettingListsTest, RowsBackToValuesWithTheLastForNone)
{
    EXPECT_EQ(ValueForRow(kDismissSeconds, 2), 60);
    EXPECT_EQ(ValueForRow(kDismissSeconds, 12), 28800);
    EXPECT_EQ(ValueForRow(kRecalDays, -1), 180) << "no row selected counts as the last";
    EXPECT_EQ(ValueForRow(kRecalDays, 5), 180);
    // Each value must come back to its own row, so a value listed twice would fail at its second
    // row.
    for (std::span<const std::int64_t> list : {std::span<const std::int64_t>(kDismissSeconds),
                                               std::span<const std::int64_t>(kPeriodMinutes),
                                               std::span<const std::int64_t>(kAgeDays),
                                               std::span<const std::int64_t>(kCheckHours),
                                               std::span<const std::int64_t>(kRecalDays)}) {
        EXPECT_EQ(list[0], 0);
        for (std::size_t k = 0; k < list.size(); ++k)
            EXPECT_EQ(RowForStoredText(list, QString::number(list[k])), int(k)) << "a list value opens at its own row";
    }
}

} // namespace
