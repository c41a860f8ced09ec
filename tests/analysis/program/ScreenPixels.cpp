/*
 * Reads thin strips of the X screen and checks that they share one colour. SeeWholeDisplayPatch
 * gathers a display's edges and centre lines, and OneColour reads them in order. The first strip
 * or pixel that fails ends the check and is described in odd.
 */
#include "tests/analysis/program/ScreenPixels.h"

#include "tests/support/XMapWatch.h"

namespace programtest {

namespace {

// The pixels of a rectangle of the screen, as the X server shows them.
testsupport::XScreenPixels Pixels(const ProgramUnderTest& program, const QRect& r)
{
    return testsupport::ReadScreenPixels(const_cast<ProgramUnderTest&>(program).desktop().display().toStdString(),
                                         r.x(), r.y(), r.width(), r.height());
}

} // namespace

std::string Describe(const QRect& r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

std::optional<std::uint32_t> OneColour(const ProgramUnderTest& program, const std::vector<QRect>& lines,
                                       std::string& odd)
{
    // Shared by all lines: the first pixel read sets it, so two plain lines of different colours
    // still fail. An empty list returns nullopt with odd untouched.
    std::optional<std::uint32_t> colour;
    for (const QRect& line : lines) {
        const testsupport::XScreenPixels p = Pixels(program, line);
        if (p.empty()) {
            odd = "unreadable " + Describe(line);
            return std::nullopt;
        }
        for (int y = p.y; y < p.y + p.height; ++y)
            for (int x = p.x; x < p.x + p.width; ++x) {
                if (!colour)
                    colour = p.at(x, y);
                if (p.at(x, y) != *colour) {
                    odd = "pixel " + std::to_string(x) + "," + std::to_string(y) + " of " + Describe(line);
                    return std::nullopt;
                }
            }
    }
    return colour;
}

std::vector<QRect> InnerEdges(const QRect& r)
{
    // QRect's right() and bottom() are inclusive: 1920x1080+0+0 gives column 1919 and row 1079,
    // still inside.
    return {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
            QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())};
}

bool SeeWholeDisplayPatch(const ProgramUnderTest& program, const QRect& display, std::string& odd)
{
    std::vector<QRect> lines = InnerEdges(display);
    // For 1920x1080+0+0 the centre lines are row 539 and column 959.
    lines.push_back(QRect(display.left(), display.center().y(), display.width(), 1));
    lines.push_back(QRect(display.center().x(), display.top(), 1, display.height()));
    const std::optional<std::uint32_t> colour = OneColour(program, lines, odd);
    // A uniform 0 fails without odd being set.
    return colour && *colour != 0;
}

} // namespace programtest
