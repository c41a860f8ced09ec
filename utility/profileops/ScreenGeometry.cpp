/*
 * Compares a window's edges with screen rectangles and works out a centred position. Each partial
 * test first asks whether the edge has passed the last recorded screen and only then searches the
 * list, where the first match wins.
 */
#include "utility/profileops/ScreenGeometry.h"

namespace ProfileOps {

bool InScreenCompletely(const Bounds& window, const Bounds& screen)
{
    return window.top >= screen.top && window.left >= screen.left && window.right() <= screen.right() &&
           window.bottom() <= screen.bottom();
}

bool InScreenToLeftPartial(const Bounds& window, int64_t lastScreenLeft, const std::vector<Bounds>& screens, int& r)
{
    if (lastScreenLeft <= window.left)
        return false;
    r = -1;
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (window.left < screens[i].right() && screens[i].left < window.left) {
            r = int(i);
            break;
        }
    return r != -1;
}

bool InScreenToRightPartial(const Bounds& window, int64_t lastScreenLeft, int64_t lastScreenWidth,
                            const std::vector<Bounds>& screens, int& r)
{
    const int64_t wRight = window.right();
    if (lastScreenLeft + lastScreenWidth >= wRight)
        return false;
    r = -1;
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (screens[i].left < wRight && wRight < screens[i].right()) {
            r = int(i);
            break;
        }
    return r != -1;
}

Position CenterOnScreen(const Bounds& window, const Bounds& screen)
{
    Position p;
    p.top = int64_t(double(screen.top) + double(screen.height - window.height) / 2.0);
    // Screen left -1920 and width 1920 with a window 801 wide give -1920 + 559.5 = -1360.5, stored
    // as -1360.
    p.left = int64_t(double(screen.left) + double(screen.width - window.width) / 2.0);
    return p;
}

} // namespace ProfileOps
