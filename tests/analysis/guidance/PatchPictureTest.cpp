// What the patch window shows in each of its modes, worked out without drawing.
#include "analysis/guidance/PatchPicture.h"

#include <gtest/gtest.h>

#include <cmath>

using guidance::ComposePatch;
using guidance::PatchFill;
using guidance::PatchMode;

namespace {

class Patch final : public measure::PatchWindow {
public:
    measure::PatchColorSpace m_colorspace() const override { return {}; }
    void Show() override {}
    void Hide() override {}
    void Close() override {}
    void Refresh(bool) override {}
    qdisplay::Rect Bounds() const override { return {}; }
};

// Every character 10 pixels wide, lines 20 high.
guidance::PatchPicture Compose(const Patch& patch, int w, int h, std::int64_t thread = 1)
{
    return ComposePatch(
        patch, w, h, thread, [](const QString& text) { return int(text.size()) * 10; }, 20);
}

// The level shown at a point: the last fill that covers it.
std::array<int, 3> LevelAt(const guidance::PatchPicture& picture, int x, int y)
{
    std::array<int, 3> level{-1, -1, -1};
    for (const PatchFill& fill : picture.fills)
        if (fill.rect.contains(x, y))
            level = fill.level;
    return level;
}

constexpr std::array<int, 3> kBlack{0, 0, 0};
constexpr std::array<int, 3> kWhite{255, 255, 255};

} // namespace

TEST(PatchPicture, ModeFollowsTheFirstFlagThatIsSet)
{
    const struct {
        bool checkboard, uniformity, results;
        std::int64_t thread;
        PatchMode mode;
    } cases[] = {
        {true, true, true, 6, PatchMode::Checkerboard},
        {false, true, true, 6, PatchMode::LitCell},
        {false, false, true, 6, PatchMode::Results},
        {false, false, false, 6, PatchMode::ColourAccuracy},
        {false, false, false, 3, PatchMode::Plain},
    };
    for (const auto& c : cases) {
        Patch p;
        p.checkboard = c.checkboard;
        p.uniformity = c.uniformity;
        p.showuniformityresult = c.results;
        EXPECT_EQ(guidance::ModeOf(p, c.thread), c.mode) << c.checkboard << c.uniformity << c.results << c.thread;
    }
}

TEST(PatchPicture, CheckerboardSurroundsALightPatchWithBlackAndADarkOneWithWhite)
{
    const struct {
        double red;
        std::array<int, 3> edge;
    } cases[] = {{0.51, kBlack}, {0.5, kWhite}, {1.0, kBlack}, {0.0, kWhite}};
    for (const auto& c : cases) {
        Patch p;
        p.checkboard = true;
        p.patchcolorNS = {{}, c.red, c.red, c.red, 1.0};
        const auto picture = Compose(p, 900, 600);
        const int level = guidance::DeviceLevel(c.red);
        const std::array<int, 3> patch{level, level, level};
        // Corners and centre in the patch colour, the four edge cells contrasting.
        for (const QPoint at : {QPoint(150, 100), QPoint(750, 100), QPoint(450, 300), QPoint(150, 500), QPoint(750, 500)})
            EXPECT_EQ(LevelAt(picture, at.x(), at.y()), patch) << c.red << " at " << at.x() << "," << at.y();
        for (const QPoint at : {QPoint(450, 100), QPoint(150, 300), QPoint(750, 300), QPoint(450, 500)})
            EXPECT_EQ(LevelAt(picture, at.x(), at.y()), c.edge) << c.red << " at " << at.x() << "," << at.y();
        EXPECT_TRUE(picture.pauses);
    }
}

TEST(PatchPicture, LeftoverStripsOfOddSizesStayBlack)
{
    // 1000 x 601: cells 333 x 200; one column at the right and one row at the top
    // are left over (the board is laid from the bottom-left corner).
    Patch p;
    p.checkboard = true;
    p.patchcolorNS = {{}, 1, 1, 1, 1};
    const auto board = Compose(p, 1000, 601);
    EXPECT_EQ(LevelAt(board, 999, 300), kBlack);
    EXPECT_EQ(LevelAt(board, 500, 0), kBlack);
    EXPECT_EQ(LevelAt(board, 998, 300), kBlack) << "the strip is a whole pixel column wide";
    EXPECT_EQ(LevelAt(board, 1, 0), kBlack) << "the top strip is the top pixel row";
    EXPECT_EQ(LevelAt(board, 1, 1), kWhite) << "the top-left cell starts below the strip";
    EXPECT_EQ(LevelAt(board, 998, 600), kWhite) << "the bottom-right cell ends at 999";
    EXPECT_EQ(LevelAt(board, 999, 600), kBlack);

    p.checkboard = false;
    p.uniformity = true;
    p.patchnumber = 2; // top-right cell
    const auto grid = Compose(p, 1000, 601);
    EXPECT_EQ(LevelAt(grid, 998, 1), kWhite);
    EXPECT_EQ(LevelAt(grid, 998, 0), kBlack);
    EXPECT_EQ(LevelAt(grid, 999, 100), kBlack);
}

TEST(PatchPicture, LitCellIsCountedFromTheTopLeftAndTheRestIsBlack)
{
    const struct {
        int cell;
        QPoint inside;
    } cases[] = {{0, {100, 100}}, {4, {450, 300}}, {6, {100, 500}}, {8, {800, 500}}, {2, {800, 100}}};
    for (const auto& c : cases) {
        Patch p;
        p.uniformity = true;
        p.patchnumber = c.cell;
        p.patchcolorNS = {{}, 212 / 255.0, 212 / 255.0, 212 / 255.0, 1};
        const auto picture = Compose(p, 900, 600);
        int lit = 0;
        for (int y = 100; y < 600; y += 200)
            for (int x = 150; x < 900; x += 300)
                lit += LevelAt(picture, x, y) == std::array<int, 3>{212, 212, 212};
        EXPECT_EQ(lit, 1) << c.cell;
        EXPECT_EQ(LevelAt(picture, c.inside.x(), c.inside.y()), (std::array<int, 3>{212, 212, 212})) << c.cell;
    }
}

TEST(PatchPicture, PlainPatchesTakeTheirColourAsDeviceLevels)
{
    Patch p;
    p.patchcolorNS = {{}, 1.0, 0.5, 0.0, 1};
    p.patchcolor = measure::RGB(10, 20, 30);
    EXPECT_EQ(LevelAt(Compose(p, 100, 100, 1), 50, 50), (std::array<int, 3>{255, 128, 0}));
    EXPECT_EQ(LevelAt(Compose(p, 100, 100, 6), 50, 50), (std::array<int, 3>{10, 20, 30}))
        << "the colour-accuracy test draws its 8-bit colour";
    EXPECT_FALSE(Compose(p, 100, 100).pauses);
}

TEST(PatchPicture, ResultsShowThreeCentredLinesPerCell)
{
    Patch p;
    p.showuniformityresult = true;
    p.IREpercentage = 83;
    p.measuredluminance[0] = 212.4;
    p.differencepercentage[0] = 3.46;
    p.measuredluminance[5] = 99.5;
    p.differencepercentage[5] = -2;
    const auto picture = Compose(p, 900, 600);
    ASSERT_EQ(picture.lines.size(), 27u);
    EXPECT_EQ(picture.lines[0].text, "Measured Value: 212");
    EXPECT_EQ(picture.lines[1].text, "Difference Percentage: 3.5%");
    EXPECT_EQ(picture.lines[2].text, "Brightness: 83%");
    EXPECT_EQ(picture.lines[16].text, "Difference Percentage: -2.0%");
    EXPECT_EQ(picture.lines[15].text, "Measured Value: 100");
    // Cell 0: lines centred in a 300-wide cell, the block of three 20-high lines
    // centred in a 200-high cell; cell 5 one column right of the centre, middle row.
    EXPECT_EQ(picture.lines[0].x, (300 - 19 * 10) / 2);
    EXPECT_EQ(picture.lines[0].baseline, (200 - 60) / 2);
    EXPECT_EQ(picture.lines[2].baseline, (200 - 60) / 2 + 40);
    EXPECT_EQ(picture.lines[16].x, (300 - 28 * 10) / 2 + 600);
    EXPECT_EQ(picture.lines[16].baseline, (200 - 60) / 2 + 200 + 20);
    EXPECT_EQ(LevelAt(picture, 10, 10), kBlack);
    EXPECT_FALSE(picture.pauses);
}

TEST(PatchPicture, OutlineCentringCutsTowardsZero)
{
    EXPECT_EQ(guidance::CentredOrigin(105, 100, 100, 100), QPoint(2, 0));
    EXPECT_EQ(guidance::CentredOrigin(100, 100, 105, 100), QPoint(-2, 0));
    EXPECT_EQ(guidance::CentredOrigin(1920, 1080, 220, 300), QPoint(850, 390));
}

TEST(PatchPicture, AWindowOverTheResultsStandsBetweenTheirLines)
{
    // Boxes of a 3 x 3 grid of text blocks, each 280 x 80 centred in its cell.
    const auto grid = [](QSize area) {
        std::vector<QRect> boxes;
        const int cw = area.width() / 3, ch = area.height() / 3;
        for (int i = 0; i < 9; ++i)
            boxes.emplace_back((i % 3) * cw + (cw - 280) / 2, (i / 3) * ch + (ch - 80) / 2, 280, 80);
        return boxes;
    };
    const QSize review(435, 150);
    struct Case {
        QSize area;
        std::vector<QRect> boxes;
        bool free; // a place exists that covers nothing
    };
    const Case cases[] = {
        {{1920, 1080}, grid({1920, 1080}), true},
        {{1280, 1024}, grid({1280, 1024}), true},
        // Rows too close for the window, columns far enough apart.
        {{2400, 600}, grid({2400, 600}), true},
        // Nowhere free: the least covered place.
        {{900, 450}, grid({900, 450}), false},
        {{800, 600}, {}, true},
    };
    for (const Case& c : cases) {
        const QPoint at = guidance::FreePlaceOver(c.boxes, c.area, review);
        const QRect window(at, review);
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " at " << at.x() << "," << at.y());
        EXPECT_TRUE(QRect(QPoint(0, 0), c.area).contains(window)) << "the window stays over the area";
        const auto hidden = [&c](const QRect& w) {
            int area = 0;
            for (const QRect& box : c.boxes)
                area += w.intersected(box).width() * w.intersected(box).height();
            return area;
        };
        if (c.free) {
            EXPECT_EQ(hidden(window), 0);
        } else {
            // Less than where the frame puts its windows, an eighth of the free
            // width and height from the top-left corner.
            const QRect framePlace(QPoint((c.area.width() - 435) / 8, (c.area.height() - 150) / 8), review);
            EXPECT_LT(hidden(window), hidden(framePlace));
        }
    }
    // On a common screen it stands between the first and second row of results.
    const QPoint at = guidance::FreePlaceOver(grid({1920, 1080}), {1920, 1080}, review);
    EXPECT_GT(at.y(), 360 / 2 + 40);
    EXPECT_LT(at.y() + 150, 360 + 360 / 2 - 40);
}
