#pragma once
// What the patch window shows, worked out from its properties and its size
// without drawing: the rectangles it fills, in order and in window coordinates
// (origin top left, y downwards), each with its device levels, and the text lines
// of the uniformity results. The window paints exactly this, and in the virtual
// world tells the display what it shows from the same list.

#include "analysis/measure/TestWindows.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace guidance {

enum class PatchMode { Checkerboard, LitCell, Results, ColourAccuracy, Plain };

// The first that applies: checkboard, uniformity, showuniformityresult, the
// colour-accuracy test running (currentthread 6), else the plain patch.
PatchMode ModeOf(const measure::PatchWindow& patch, std::int64_t currentthread);

struct PatchFill {
    QRect rect;
    std::array<int, 3> level{}; // red, green, blue, 0 to 255
    bool operator==(const PatchFill&) const = default;
};

struct PatchLine {
    QString text;
    int x = 0;        // left edge
    int baseline = 0; // y of the baseline
    bool operator==(const PatchLine&) const = default;
};

struct PatchPicture {
    PatchMode mode = PatchMode::Plain;
    std::vector<PatchFill> fills; // the window's black background comes first
    std::vector<PatchLine> lines; // white, over the fills
    bool pauses = false;          // the repaint ends with the 5-tick pause
};

// The device level of a colour component (0 to 1, clamped).
int DeviceLevel(double component);

// textWidth measures a line in the results font; textHeight is that font's height.
PatchPicture ComposePatch(const measure::PatchWindow& patch, int width, int height, std::int64_t currentthread,
                          const std::function<int(const QString&)>& textWidth, int textHeight);

// The three result lines of one cell, in the catalogue's words.
std::array<QString, 3> ResultLines(double measured, double difference, std::int64_t percent);

// Where a window of size `window` stands over an area of size `area` (both in the
// area's coordinates) so that it covers none of the boxes (the result lines as
// drawn): centred in the first band between rows of boxes that is tall enough,
// an eighth of the free width from the left; else centred in the first band
// between columns that is wide enough, an eighth of the free height from the top;
// else where it covers the least of them.
QPoint FreePlaceOver(const std::vector<QRect>& boxes, QSize area, QSize window);

// The top-left corner of a picture centred in a window, cut towards zero.
QPoint CentredOrigin(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

} // namespace guidance
