/*
 * Works out the patch window's contents as plain data, fills and text lines, without painting
 * anything. ComposePatch first asks ModeOf which picture applies, then lays that mode's rectangles
 * or result lines over a black background, taking the size and the font measures from its caller.
 * FreePlaceOver is a separate step that takes boxes already laid out and finds where another
 * window hides none or the least of them. The functions share no state, so the same inputs give
 * the same geometry.
 */
#include "analysis/guidance/PatchPicture.h"

#include "analysis/state/TextCatalogue.h"
#include "shared/texts/LatinDigits.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace guidance {

// The flags are not exclusive, so the order of the tests decides: a flag still set wins over the
// colour-accuracy test, even while currentthread is 6.
PatchMode ModeOf(const measure::PatchWindow& patch, std::int64_t currentthread)
{
    if (patch.checkboard)
        return PatchMode::Checkerboard;
    if (patch.uniformity)
        return PatchMode::LitCell;
    if (patch.showuniformityresult)
        return PatchMode::Results;
    if (currentthread == 6)
        return PatchMode::ColourAccuracy;
    return PatchMode::Plain;
}

int DeviceLevel(double component)
{
    // Written as a negated comparison so that NaN also ends at 0 and never reaches lround.
    if (!(component > 0.0))
        return 0;
    // Halves round away from zero: 0.5 gives 127.5 and so level 128.
    return int(std::lround(std::min(component, 1.0) * 255.0));
}

namespace {

std::array<int, 3> Levels(const measure::NSColor& c)
{
    return {DeviceLevel(c.red), DeviceLevel(c.green), DeviceLevel(c.blue)};
}

constexpr std::array<int, 3> kBlack{0, 0, 0};
constexpr std::array<int, 3> kWhite{255, 255, 255};

// A rectangle given in the drawing context's bottom-up coordinates.
QRect FromBottomUp(int x, int y, int w, int h, int windowHeight)
{
    // With a height of 1080, a box 360 high at y 0 gets top 720, the bottom third of the window.
    return QRect(x, windowHeight - y - h, w, h);
}

QString Fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("--");
    // The user's decimal mark, as the report writes the same figures.
    QString text = quello::texts::FixedFigure(value, decimals);
    // A value that rounds to nothing would read "-0.0"; with no digit from 1 to 9 in the text the
    // sign goes, while "-0.1" keeps it.
    if (text.startsWith(u'-') && !text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.remove(0, 1);
    return text;
}

} // namespace

std::array<QString, 3> ResultLines(double measured, double difference, std::int64_t percent)
{
    return {Tarsel_Strings1::kMeasuredValue() + QLatin1Char(' ') + Fixed(measured, 0),
            Tarsel_Strings1::kDifferencePercentage() + QLatin1Char(' ') + Fixed(difference, 1) + QLatin1Char('%'),
            Tarsel_Strings1::kIRE() + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%')};
}

PatchPicture ComposePatch(const measure::PatchWindow& patch, int width, int height, std::int64_t currentthread,
                          const std::function<int(const QString&)>& textWidth, int textHeight)
{
    PatchPicture picture;
    picture.mode = ModeOf(patch, currentthread);
    const QRect whole(0, 0, width, height);
    picture.fills.push_back({whole, kBlack});
    switch (picture.mode) {
    case PatchMode::Plain:
        picture.fills.push_back({whole, Levels(patch.patchcolorNS)});
        break;
    case PatchMode::ColourAccuracy:
        // These channels are taken as integers straight from patchcolor, without the scaling and
        // clamping of DeviceLevel.
        picture.fills.push_back(
            {whole, {measure::RedOf(patch.patchcolor), measure::GreenOf(patch.patchcolor), measure::BlueOf(patch.patchcolor)}});
        break;
    case PatchMode::Checkerboard: {
        // Red alone decides the contrast: above 0.5 the edge cells are black, otherwise white.
        const auto& contrast = patch.patchcolorNS.red > 0.5 ? kBlack : kWhite;
        // Cells are cut to whole pixels: a width of 1000 gives 333 each, and the one column left
        // over at the right stays black.
        const int cw = int(std::trunc(width / 3.0));
        const int ch = int(std::trunc(height / 3.0));
        const int patchCells[5][2] = {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}};
        const int edgeCells[4][2] = {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
        for (const auto& c : patchCells)
            picture.fills.push_back({FromBottomUp(c[0] * cw, c[1] * ch, cw, ch, height), Levels(patch.patchcolorNS)});
        for (const auto& c : edgeCells)
            picture.fills.push_back({FromBottomUp(c[0] * cw, c[1] * ch, cw, ch, height), contrast});
        picture.pauses = true;
        break;
    }
    case PatchMode::LitCell: {
        // At least 1, since n divides the window and the patch number below.
        const int n = std::max(1, patch.patchline);
        const int cw = int(std::trunc(double(width) / n));
        const int ch = int(std::trunc(double(height) / n));
        const int column = patch.patchnumber % n;
        const int row = patch.patchnumber / n;
        // Patches count from 0, left to right and from the top, so the row is flipped for the
        // bottom-up coordinates. With n 3, patch 5 is column 2, row 1.
        picture.fills.push_back({FromBottomUp(column * cw, (n - 1 - row) * ch, cw, ch, height), Levels(patch.patchcolorNS)});
        picture.pauses = true;
        break;
    }
    case PatchMode::Results: {
        const int n = std::max(1, patch.patchline);
        const int cw = int(std::trunc(double(width) / n));
        const int ch = int(std::trunc(double(height) / n));
        for (int i = 0; i < 9; ++i) {
            const int column = i % n;
            const int row = i / n;
            // Baseline of the cell's first line, counted from the top without a flip. A cell 360
            // high with text 40 high gives 120, 160 and 200 in the first row.
            const int y0 = (ch - 3 * textHeight) / 2 + ch * row;
            const auto texts = ResultLines(patch.measuredluminance[std::size_t(i)],
                                           patch.differencepercentage[std::size_t(i)], patch.IREpercentage);
            for (int k = 0; k < 3; ++k) {
                const int x = (cw - textWidth(texts[std::size_t(k)])) / 2 + cw * column;
                picture.lines.push_back({texts[std::size_t(k)], x, y0 + k * textHeight});
            }
        }
        break;
    }
    }
    return picture;
}

namespace {

// The stretches of [0, length) that no span touches, in order; a span is
// widened by `gap` on each side.
std::vector<std::pair<int, int>> FreeStretches(std::vector<std::pair<int, int>> spans, int length, int gap)
{
    // The sweep below needs the spans in order of their start.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> free;
    int from = 0;
    for (const auto& [start, end] : spans) {
        if (start - gap > from)
            free.emplace_back(from, start - gap);
        // The maximum keeps a short span lying inside a longer one from moving the edge back. With
        // length 1000 and gap 8, spans 100-200 and 400-500 leave 0-92, 208-392 and 508-1000.
        from = std::max(from, end + gap);
    }
    if (from < length)
        free.emplace_back(from, length);
    return free;
}

// Sums box by box, so an area under two overlapping boxes counts twice.
std::int64_t CoveredArea(const std::vector<QRect>& boxes, const QRect& window)
{
    std::int64_t covered = 0;
    for (const QRect& box : boxes) {
        const QRect common = box.intersected(window);
        if (!common.isEmpty())
            covered += std::int64_t(common.width()) * common.height();
    }
    return covered;
}

} // namespace

QPoint FreePlaceOver(const std::vector<QRect>& boxes, QSize area, QSize window)
{
    // A little air between the window's edge and the nearest line.
    constexpr int kGap = 8;
    std::vector<std::pair<int, int>> rows, columns;
    for (const QRect& box : boxes) {
        // QRect's bottom and right are the last pixels inside, so one is added to get an exclusive
        // end.
        rows.emplace_back(box.top(), box.bottom() + 1);
        columns.emplace_back(box.left(), box.right() + 1);
    }
    // Zero when the window is larger than the area, which keeps the place at the left or top edge.
    const int freeWidth = std::max(0, area.width() - window.width());
    const int freeHeight = std::max(0, area.height() - window.height());
    for (const auto& [top, bottom] : FreeStretches(rows, area.height(), kGap))
        if (bottom - top >= window.height())
            return {freeWidth / 8, top + (bottom - top - window.height()) / 2};
    for (const auto& [left, right] : FreeStretches(columns, area.width(), kGap))
        if (right - left >= window.width())
            return {left + (right - left - window.width()) / 2, freeHeight / 8};
    // Nothing is free enough: the place on a coarse grid that hides the least.
    QPoint best(freeWidth / 8, freeHeight / 8);
    std::int64_t least = CoveredArea(boxes, QRect(best, window));
    // The step is at least 1, or a free height below 16 would loop for ever.
    for (int y = 0; y <= freeHeight; y += std::max(1, freeHeight / 16))
        for (int x = 0; x <= freeWidth; x += std::max(1, freeWidth / 16)) {
            const std::int64_t covered = CoveredArea(boxes, QRect(QPoint(x, y), window));
            // Only a strictly smaller cover replaces the best, so a tie keeps the first place
            // tried, beginning with the eighth-of-the-way default.
            if (covered < least) {
                least = covered;
                best = QPoint(x, y);
            }
        }
    return best;
}

QPoint CentredOrigin(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight)
{
    // A picture larger than the window gets a negative origin and overhangs both sides: 105 in 100
    // gives -2.5, cut to -2.
    return QPoint(int(std::trunc((windowWidth - pictureWidth) / 2.0)),
                  int(std::trunc((windowHeight - pictureHeight) / 2.0)));
}

} // namespace guidance
