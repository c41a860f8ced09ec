// The uniformity test's grid, levels and figures.
#include "analysis/measure/UniformityThread.h"
#include "tests/support/SessionLocale.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks the uniformity test's arithmetic and texts on fixed numbers, with no run started: where
// the prompt goes for a cell, the four grey levels with their percentages, and the differences
// from the centre cell. Cells count row by row from 0 at the top left, so 4 is the centre and 7
// the middle of the bottom row. The difference texts are checked again at the end under several
// locales.
TEST(MeasureUniformityFigures, PromptPlacementAroundTheCells)
{
    const qdisplay::Rect patch{0, 0, 900, 600};
    const qdisplay::Rect prompt{0, 0, 200, 100};
    const qdisplay::Rect cell0 = UniformityThread::PromptPlacement(patch, prompt, 0);
    EXPECT_EQ(cell0.x + cell0.width / 2, 150);
    // Cell 0 ends at 200, and the prompt starts 20 below it.
    EXPECT_EQ(cell0.y, 220);
    const qdisplay::Rect cell7 = UniformityThread::PromptPlacement(patch, prompt, 7);
    EXPECT_EQ(cell7.x + cell7.width / 2, 450);
    // The bottom row has no space beneath, so the prompt ends 20 above the cell's top edge at 400.
    EXPECT_EQ(cell7.y + cell7.height, 380);
    // Cells are truncated; the remainder strip belongs to no cell.
    const qdisplay::Rect odd = UniformityThread::PromptPlacement({10, 20, 901, 602}, prompt, 8);
    EXPECT_EQ(odd.x, 10 + 600 + 150 - 100);
    EXPECT_EQ(odd.y, 20 + 400 - 100 - 20);
}

TEST(MeasureUniformityFigures, LevelsAndTheirPercentages)
{
    const int greys[] = {128, 170, 212, 255};
    // 170 / 255 is 66.7 %, shown as 66: the fraction is dropped, not rounded.
    const std::int64_t shown[] = {50, 66, 83, 100};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(UniformityThread::LevelGrey(k), greys[k]);
        EXPECT_EQ(UniformityThread::LevelPercentShown(k), shown[k]);
    }
}

TEST(MeasureUniformityFigures, DifferencesFromTheCentre)
{
    // With 100 at the centre, each difference in percent is simply the luminance minus 100.
    const std::array<double, 9> lum = {90, 95, 92, 97, 100, 110, 88, 94, 91};
    const auto d = UniformityThread::Differences(lum);
    EXPECT_EQ(d[4], 0.0);
    EXPECT_DOUBLE_EQ(d[0], -10.0);
    EXPECT_DOUBLE_EQ(d[5], 10.0);
    EXPECT_EQ(UniformityThread::DifferenceText(d[0]), "-10.0%");
    EXPECT_EQ(UniformityThread::CellFigures(109.6, d[5], 83),
              (std::array<QString, 3>{"Measured Value: 110", "Difference Percentage: 10.0%", "Brightness: 83%"}));

    // A centre without light: no number to show.
    std::array<double, 9> dark = lum;
    // Every difference divides by the centre, so a zero there leaves all nine cells without a
    // figure.
    dark[4] = 0;
    for (double v : UniformityThread::Differences(dark))
        EXPECT_EQ(UniformityThread::DifferenceText(v), "--");
    EXPECT_EQ(UniformityThread::DifferenceText(std::numeric_limits<double>::infinity()), "--");
}

// The difference the user reads beside the cell, with the decimal mark of the
// session's language as the report writes the same figures.
TEST(MeasureUniformityFigures, DifferencesInTheUsersLanguage)
{
    struct Case {
        const char* locale;
        const char* negative; // -10.04
        const char* positive; // 2.5
    };
    const Case cases[] = {{"C", "-10.0%", "2.5%"},
                          {"de_DE.UTF-8", "-10,0%", "2,5%"},
                          {"tr_TR.UTF-8", "-10,0%", "2,5%"},
                          {"ar_EG.UTF-8", "-10\u066B0%", "2\u066B5%"}};
    for (const Case& c : cases) {
        const testsupport::SessionLocale session(c.locale);
        ASSERT_EQ(session.failure(), "");
        // -10.04 is rounded to one decimal; only the decimal mark follows the locale, while digits
        // and minus sign stay ASCII.
        EXPECT_EQ(UniformityThread::DifferenceText(-10.04).toStdString(), c.negative) << c.locale;
        EXPECT_EQ(UniformityThread::CellFigures(109.6, 2.5, 83)[1].toStdString(),
                  std::string("Difference Percentage: ") + c.positive)
            << c.locale;
    }
}
