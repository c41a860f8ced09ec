// The order of the tests and the backlight rows.
#include "analysis/wizard/DisplayChoice.h"
#include "analysis/wizard/ReportHandOff.h"
#include "analysis/wizard/TestSequence.h"
#include "analysis/wizard/wndMain.h"

#include <gtest/gtest.h>

// Six boxes give 64 combinations, and bit k - 1 of the mask ticks test k. Mask 5, for example,
// ticks tests 1 and 3: asked with 0 the function gives 1, then 3, then 0.
TEST(TestSequence, EveryChoiceOfTestsRunsEachTickedTestOnceInAscendingOrder)
{
    for (int mask = 0; mask < 64; ++mask) {
        wizard::TickedTests ticked{};
        std::vector<int> expected;
        for (int k = 1; k <= 6; ++k) {
            ticked[std::size_t(k - 1)] = (mask >> (k - 1)) & 1;
            if (ticked[std::size_t(k - 1)])
                expected.push_back(k);
        }
        std::vector<int> ran;
        // Zero means both "before the first test" and "none left". The loop ends only because each
        // answer is greater than the number passed in.
        for (int k = wizard::NextTestAfter(0, ticked); k != 0; k = wizard::NextTestAfter(k, ticked))
            ran.push_back(k);
        EXPECT_EQ(ran, expected) << mask;
    }
    const wizard::TickedTests all{true, true, true, true, true, true};
    EXPECT_EQ(wizard::NextTestAfter(-3, all), 1) << "a negative number counts as 0";
    // Test 6 is the last, so any number from 6 on has no successor.
    EXPECT_EQ(wizard::NextTestAfter(6, all), 0);
    EXPECT_EQ(wizard::NextTestAfter(17, all), 0);
    const std::vector<int> pages = {wizard::FirstPageOf(1), wizard::FirstPageOf(2), wizard::FirstPageOf(3),
                                    wizard::FirstPageOf(4), wizard::FirstPageOf(5)};
    EXPECT_EQ(pages, (std::vector<int>{2, 4, 6, 9, 11}));
}

TEST(BacklightChoice, RowsAndModesMapBothWays)
{
    // Modes skip from 3 to 5, so mode 4 has no row and appears among the refused values below.
    const struct {
        int row;
        std::int64_t mode;
    } rows[] = {{0, 2}, {1, 1}, {2, 0}, {3, 3}, {4, 5}, {5, 6}};
    for (const auto& r : rows) {
        EXPECT_EQ(wizard::IndexBacklightPopupToFirmware(r.row), r.mode);
        EXPECT_EQ(wizard::IndexFirmwareToBacklightPopup(r.mode), r.row);
    }
    // The two fallbacks are not each other's inverse: an unknown row gives mode 0, which belongs
    // to row 2, while an unknown mode gives row 0, which stands for mode 2.
    for (int row : {-1, 6, 100})
        EXPECT_EQ(wizard::IndexBacklightPopupToFirmware(row), 0) << row;
    for (std::int64_t mode : {4, -1, 7, 1000})
        EXPECT_EQ(wizard::IndexFirmwareToBacklightPopup(mode), 0) << mode;
    // A mode whose row the pop-up does not hold selects row 0.
    EXPECT_EQ(wizard::BacklightRowFor(5, 4), 0);
    EXPECT_EQ(wizard::BacklightRowFor(6, 4), 0);
    // With six rows the same mode 5 keeps its row 4, so the number of rows alone decides.
    EXPECT_EQ(wizard::BacklightRowFor(5, 6), 4);
    EXPECT_EQ(wizard::IDS_BacklightListX(), "Wide LED\nStandard LED\nGeneral\nGB LED");
}

TEST(SavedReportName, DisplayNamesBecomeFileNamesThatStayInTheReportsFolder)
{
    const struct {
        const char* display;
        // Slashes are dropped while dots stay, so a path collapses into a single name. An empty
        // name and ".." would leave nothing usable, so both become "_".
        const char* file;
    } cases[] = {
        {"Studio 27", "Studio 27.xml"},
        {"../../etc/passwd", "....etcpasswd.xml"},
        {"", "_.xml"},
        {"..", "_.xml"},
        {"a/b", "ab.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wizard::SavedReportName(QString::fromUtf8(c.display)), c.file) << c.display;
}

TEST(DisplayChoice, TheHandedOverNameSelectsTheLastMatchingDisplay)
{
    // Rows 2 and 3 differ only in letter case, so both match "STUDIO" and the later wins. Even the
    // exact "Studio" gives 3. An empty request gives row 0 and does not match the empty name in
    // row 1.
    const QStringList names = {"first", "", "Studio", "studio"};
    const struct {
        const char* requested;
        int row;
    } cases[] = {{"", 0}, {"first", 0}, {"STUDIO", 3}, {"Studio", 3}, {"nowhere", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(wizard::RequestedDisplayRow(names, QString::fromUtf8(c.requested)), c.row) << c.requested;
    // Row 0 is also the answer for an empty list, where no such row exists.
    EXPECT_EQ(wizard::RequestedDisplayRow({}, "x"), 0);
}
