#include "analysis/state/WindowPlacement.h"

#include "platform/display/DisplayServices.h"
#include "shared/settings/NumericConversion.h"
#include "shared/ui/ScreenFit.h"
#include "platform/wm/WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <mutex>
#include <stdexcept>

namespace Utils {

namespace {

// Integer edge plus a fractional offset, truncated toward zero as the window's
// position.
int Edge(int edge, double offset)
{
    return quello::TruncToInt<int>(static_cast<double>(edge) + offset);
}

void Place(PlacementTarget& window, const ScreenRect& screen, std::int64_t mode)
{
    const int screenRight = screen.left + screen.width;
    const int screenBottom = screen.top + screen.height;
    const int top = window.Top();
    const int height = window.Height();
    const int left = window.Left();
    const int width = window.Width();
    const int bottom = top + height;
    const int right = left + width;
    const int freeHeight = screen.height - height;
    const int freeWidth = screen.width - width;

    if (mode == 8)
        mode = 1;
    switch (mode) {
    case 0:
        return;
    case 1:
        window.SetTop(Edge(screen.top, freeHeight / 2.0));
        window.SetLeft(Edge(screen.left, freeWidth / 2.0));
        return;
    case 2:
    case 6:
        window.SetTop(Edge(screen.top, freeHeight / 8.0));
        window.SetLeft(Edge(screen.left, freeWidth / 8.0));
        return;
    case 3:
        window.SetTop(Edge(screenBottom - height, -(freeHeight / 8.0)));
        window.SetLeft(Edge(screenRight - width, -(freeWidth / 8.0)));
        return;
    case 4:
        window.SetTop(screen.top);
        window.SetLeft(screen.left);
        window.SetWidth(screen.width);
        window.SetHeight(screen.height);
        window.SetFullScreen();
        return;
    case 5:
        // Four independent checks; the last two compare against the edges as they
        // were before the first two moved the window.
        if (top < screen.top)
            window.SetTop(screen.top + 25);
        if (left < screen.left)
            window.SetLeft(screen.left);
        if (screenBottom < bottom)
            window.SetTop(screenBottom - height);
        if (screenRight < right)
            window.SetLeft(screenRight - width);
        return;
    default:
        window.SetTop(screen.top);
        window.SetLeft(screen.left);
        return;
    }
}

// The window's content rectangle as the placement writes it; applied to the window
// once, at the end, so that the window server never sees the half-way state
// (the new top with the old left) of a shown window. In the display services'
// unit, the X server's device pixels: on a scaled screen the window's logical
// size would centre it off to the bottom right.
class WidgetTarget : public PlacementTarget {
public:
    explicit WidgetTarget(QWidget& widget)
        : mWidget(widget), mRect(qwm::toDevicePixels(widget.geometry())), mShownSize(mRect.size())
    {
    }
    // The window goes to that screen (device pixels): it has there its logical
    // size at that screen's density, not the one of the screen it stands on now (a
    // window of 1230 logical pixels from a 200 % monitor is 1230 device pixels wide
    // on a 100 % one, and centres there as such).
    void goesTo(const ScreenRect& screen)
    {
        const QRect target(screen.left, screen.top, screen.width, screen.height);
        const QRect there(target.topLeft(), mWidget.size());
        const QSize size = qwm::toDevicePixels(there).size();
        if (mRect.size() == mShownSize)
            mRect.setSize(size);
        mShownSize = size;
    }
    int Top() const override { return mRect.top(); }
    int Left() const override { return mRect.left(); }
    int Width() const override { return mRect.width(); }
    int Height() const override { return mRect.height(); }
    void SetTop(int top) override { mRect.moveTop(top); }
    void SetLeft(int left) override { mRect.moveLeft(left); }
    void SetWidth(int width) override { mRect.setWidth(width); }
    void SetHeight(int height) override { mRect.setHeight(height); }
    void SetFullScreen() override { mFullScreen = true; }

    // Content coordinates on both sides: move() would place the frame, so a window
    // with a title bar would land off by the frame's margins. A shown window is
    // fitted onto the desktop's screens first, as the application's screen guard
    // would fit it after the move, so that it is never shown off the screen.
    void apply(QWidget& widget) const
    {
        // Back in logical pixels; a window keeps the size its layout has unless the
        // placement gave it another.
        const QRect logical = qwm::toLogicalPixels(mRect);
        const bool resized = mRect.size() != mShownSize;
        QRect placed(logical.topLeft(), resized ? logical.size() : widget.size());
        const QString platform = QGuiApplication::platformName();
        if (widget.isVisible() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
            const QRect frame = widget.frameGeometry();
            const QSize margins = frame.size() - widget.geometry().size();
            const QRect placedFrame(placed.topLeft() - (widget.geometry().topLeft() - frame.topLeft()),
                                    placed.size() + margins);
            const QRect fitted = qui::fitOnDesktop(placedFrame, widget.minimumSize() + margins);
            placed = QRect(placed.topLeft() + (fitted.topLeft() - placedFrame.topLeft()),
                           placed.size() + (fitted.size() - placedFrame.size()));
        }
        if (placed != widget.geometry())
            widget.setGeometry(placed);
        if (mFullScreen)
            widget.showFullScreen();
    }

private:
    QWidget& mWidget;
    QRect mRect;
    // The window's own size in device pixels where it is placed.
    QSize mShownSize;
    bool mFullScreen = false;
};

std::optional<std::vector<std::uint32_t>> SystemDisplayIds()
{
    std::vector<std::uint32_t> ids;
    for (const qdisplay::DisplayInfo& display : qdisplay::DisplayServices::instance().activeDisplays())
        ids.push_back(display.id);
    if (ids.empty())
        return std::nullopt;
    return ids;
}

// The screen of the index-th active display, main display first. Without a
// display list (no X server, say) Qt's screens stand in.
ScreenRect SystemScreenAt(int index)
{
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    if (index >= 0 && static_cast<std::size_t>(index) < displays.size()) {
        const qdisplay::Rect& b = displays[static_cast<std::size_t>(index)].bounds;
        return {b.x, b.y, b.width, b.height};
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (displays.empty() && index >= 0 && index < screens.size()) {
        const QRect g = qwm::deviceGeometry(*screens[index]);
        return {g.left(), g.top(), g.width(), g.height()};
    }
    throw std::out_of_range("no screen with this index");
}

std::mutex& SourceMutex()
{
    static std::mutex m;
    return m;
}

ScreenSource& InstalledSource()
{
    static ScreenSource source{&SystemDisplayIds, &SystemScreenAt};
    return source;
}

} // namespace

void PositionWindowOnThisDevice(PlacementTarget& window, std::uint32_t displayID, std::int64_t mode,
                                const ScreenSource& screens)
{
    try {
        int index = 0;
        if (displayID != 0) {
            const std::optional<std::vector<std::uint32_t>> displays =
                screens.activeDisplays ? screens.activeDisplays() : std::nullopt;
            if (!displays)
                return;
            int passed = 0;
            bool found = false;
            for (const std::uint32_t id : *displays) {
                if (id == displayID) {
                    found = true;
                    break;
                }
                ++passed;
            }
            if (!found)
                return;
            index = passed;
        }
        if (!screens.screenAt)
            return;
        const ScreenRect screen = screens.screenAt(index);
        Place(window, screen, mode);
    } catch (...) {
        // Placement is a courtesy: a window that cannot be placed stays where it is.
    }
}

void PositionWindowOnThisDevice(QWidget* window, std::uint32_t displayID, std::int64_t mode)
{
    if (window == nullptr)
        return;
    ScreenSource source;
    {
        std::lock_guard lock(SourceMutex());
        source = InstalledSource();
    }
    WidgetTarget target(*window);
    if (source.screenAt) {
        source.screenAt = [&target, screenAt = std::move(source.screenAt)](int index) {
            const ScreenRect screen = screenAt(index);
            target.goesTo(screen);
            return screen;
        };
    }
    PositionWindowOnThisDevice(target, displayID, mode, source);
    target.apply(*window);
}

void SetScreenSource(ScreenSource source)
{
    std::lock_guard lock(SourceMutex());
    InstalledSource() = std::move(source);
}

} // namespace Utils
