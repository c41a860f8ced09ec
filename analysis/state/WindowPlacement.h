#pragma once
// Puts a window on the screen that shows a given display. The placement itself
// works on any window and any screen list given to it, so it runs without a real
// display; the QWidget form reads the screens through the installed ScreenSource,
// by default the suite's display services (qdisplay::DisplayServices).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace Utils {

// A screen in global coordinates, menu bar and dock areas included.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What placement reads and writes of a window. Writes happen in a fixed order
// (top before left, then size, then full screen) and each one is a call here.
class PlacementTarget {
public:
    virtual ~PlacementTarget() = default;
    virtual int Top() const = 0;
    virtual int Left() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual void SetFullScreen() = 0;
};

// What placement needs of the system.
struct ScreenSource {
    // The active displays' IDs in the system's order; nothing when there is no list.
    std::function<std::optional<std::vector<std::uint32_t>>()> activeDisplays;
    // The screen with this index, 0 the main screen; throws when there is none.
    std::function<ScreenRect(int index)> screenAt;
};

// Modes: 0 not moved, 1 and 8 centred, 2 and 6 near the top-left corner, 3 near
// the bottom-right corner, 4 fills the screen in full-screen mode, 5 pulled back
// onto the screen, anything else the screen's top-left corner. Display ID 0 is
// the main screen; an ID not in the active list leaves the window alone. Errors
// are dropped: placement never fails its caller.
void PositionWindowOnThisDevice(PlacementTarget& window, std::uint32_t displayID, std::int64_t mode,
                                const ScreenSource& screens);
void PositionWindowOnThisDevice(QWidget* window, std::uint32_t displayID, std::int64_t mode);

// The source the QWidget form uses; by default the platform's display services.
void SetScreenSource(ScreenSource source);

} // namespace Utils
