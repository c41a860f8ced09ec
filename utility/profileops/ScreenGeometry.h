#pragma once
// The browser window's geometry on the screens: whole and partial containment, and
// centring. Screens and windows share one space of integer points; the right edge of
// a rectangle is left + width, its bottom edge top + height.

#include <cstdint>
#include <vector>

namespace ProfileOps {

struct Bounds {
    int64_t left = 0;
    int64_t top = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t right() const { return left + width; }
    int64_t bottom() const { return top + height; }
};

// True when the window lies wholly inside the screen, edges included.
bool InScreenCompletely(const Bounds& window, const Bounds& screen);

// The window's left (right) edge has left the screen recorded at the last search
// (lastScreenLeft, lastScreenWidth) and lies strictly inside another screen, whose
// index is written to r; r is set to -1 first when the edge has left. r keeps its
// value when the edge has not left.
bool InScreenToLeftPartial(const Bounds& window, int64_t lastScreenLeft, const std::vector<Bounds>& screens, int& r);
bool InScreenToRightPartial(const Bounds& window, int64_t lastScreenLeft, int64_t lastScreenWidth,
                            const std::vector<Bounds>& screens, int& r);

// The window's top and left when centred on the screen: each half of the difference
// taken in double and the sum truncated toward zero.
struct Position {
    int64_t top = 0;
    int64_t left = 0;
};
Position CenterOnScreen(const Bounds& window, const Bounds& screen);

} // namespace ProfileOps
