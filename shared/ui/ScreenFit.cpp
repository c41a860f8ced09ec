#include "shared/ui/ScreenFit.h"

#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qui {

namespace {

std::int64_t sharedArea(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : std::int64_t(common.width()) * common.height();
}

// Squared distance from a point to the nearest point of a rectangle.
std::int64_t distanceSquared(const QPoint& p, const QRect& r)
{
    const std::int64_t dx = p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const std::int64_t dy = p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

int clampSpan(int start, int length, int screenStart, int screenLength)
{
    if (length >= screenLength)
        return screenStart;
    return std::clamp(start, screenStart, screenStart + screenLength - length);
}

bool showsRealScreens()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Kept on each window, so that it goes with the window: the size in points it
// keeps, and the density it was taken at.
constexpr const char* kSize = "qui.sizeInPoints";
constexpr const char* kRatio = "qui.sizeInPointsRatio";

// How long after a screen went the windows are looked at as the X server has
// them: the toolkit and the manager move them off it in their own time, on a
// busy machine in seconds; and how often, and how many times a window is put
// right within that time (a manager that keeps moving it has its reasons).
constexpr std::int64_t kScreenGoneSettleMs = 15000;
constexpr std::int64_t kScreenGoneLookMs = 50;
constexpr int kScreenGoneCorrections = 5;

class ScreenFitGuard final : public QObject {
public:
    explicit ScreenFitGuard(QObject* parent) : QObject(parent)
    {
        mLook.setPeriod(kScreenGoneLookMs);
        mLook.setAction([this] { settleAll(); });
    }

    // A screen unplugged or turned off, as the toolkit tells it, before it takes
    // the windows off that screen: the size in points each window keeps is the one
    // it has now, whatever the toolkit and the manager make of it meanwhile.
    void noteSizesInPoints()
    {
        if (qtimer::TimerService::instance().nowMs() <= mUntilMs)
            return; // a change before is still being settled: its sizes hold
        mSettling.clear();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const QVariant points = widget->property(kSize);
            mSettling.push_back({widget, points.isValid() ? points.toSize() : widget->size(), 0});
        }
    }

    // Then every window is looked at until it lies wholly on a remaining screen
    // at that size in points there.
    void screenGone()
    {
        mUntilMs = qtimer::TimerService::instance().nowMs() + kScreenGoneSettleMs;
        for (Settling& settling : mSettling)
            settling.corrections = 0;
        mLook.setMode(qtimer::Timer::Mode::Multiple);
        settleAll();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Moves the window system reports (the user dragging a window with the
        // window manager) are the user's choice; the program's own moves are fitted.
        const bool programMove = type == QEvent::Move && !event->spontaneous();
        if ((type == QEvent::Show || programMove) && watched->isWidgetType())
            fit(static_cast<QWidget*>(watched));
        if ((type == QEvent::Show || type == QEvent::Resize || type == QEvent::ScreenChangeInternal) &&
            watched->isWidgetType())
            keepSizeInPoints(static_cast<QWidget*>(watched), *event);
        return false;
    }

private:
    // A window moved onto a screen of another density (from a 200 % monitor to a
    // 100 % one) keeps its size in the window system's pixels, so that its logical
    // size doubles or halves and its layout lies in one corner: it is given back
    // the logical size it had, at the new density, and fitted onto its screen. The
    // density is the one of the screen where the X server has the window: the
    // toolkit tells of the new logical size before it tells of the new screen.
    void keepSizeInPoints(QWidget* widget, const QEvent& event)
    {
        const QEvent::Type type = event.type();
        if (!widget->isWindow() || !widget->isVisible() || widget->windowType() == Qt::Popup ||
            widget->windowType() == Qt::ToolTip || widget->windowType() == Qt::Desktop)
            return;
        double ratio = widget->devicePixelRatioF();
        const std::optional<qwm::ServerPlace> place = qwm::placeOf(widget->internalWinId());
        // A window the manager is still taking in (reparented into a frame it has
        // yet to place, at the screen's corner meanwhile) is where the program put
        // it, whatever the toolkit hears of it then: what the toolkit tells of its
        // size and screen is neither taken nor answered until the manager has it on
        // the screen. The program's own resizes count.
        if (place && !place->viewable && (event.spontaneous() || type == QEvent::ScreenChangeInternal))
            return;
        if (place)
            for (const QScreen* screen : QGuiApplication::screens())
                if (qwm::deviceGeometry(*screen).contains(place->content.center()))
                    ratio = screen->devicePixelRatio();
        const QVariant known = widget->property(kRatio);
        if (type != QEvent::Show && known.isValid() && known.toDouble() != ratio) {
            widget->setProperty(kRatio, ratio);
            const QSize size = widget->property(kSize).toSize();
            // After the toolkit has taken in the new screen: the resize it sends
            // with the change would undo one made now.
            const QPointer<QWidget> alive(widget);
            QMetaObject::invokeMethod(
                this,
                [this, alive, size] {
                    if (!alive || alive->size() == size)
                        return;
                    alive->resize(size);
                    fit(alive);
                },
                Qt::QueuedConnection);
            return;
        }
        if (type == QEvent::ScreenChangeInternal)
            return;
        widget->setProperty(kSize, widget->size());
        widget->setProperty(kRatio, ratio);
    }

    void fit(QWidget* widget)
    {
        if (mFitting || !widget->isWindow() || !widget->isVisible() || widget->windowType() == Qt::Desktop)
            return;
        // Menus, tool tips and combo lists place themselves on their screen; a
        // window that bypasses the window manager (the tray icon, which the status
        // area takes into its own panel) is placed by whoever holds it.
        if (widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip ||
            widget->windowFlags().testFlag(Qt::BypassWindowManagerHint) || widget->inherits("QSystemTrayIconSys"))
            return;
        const QRect frame = widget->frameGeometry();
        const QSize margins = frame.size() - widget->geometry().size();
        const QRect fitted = fitOnDesktop(frame, widget->minimumSize() + margins);
        if (fitted == frame)
            return;
        mFitting = true;
        // Content coordinates: the frame moves by the same amount.
        const QRect content = widget->geometry();
        widget->setGeometry(QRect(content.topLeft() + (fitted.topLeft() - frame.topLeft()),
                                  content.size() + (fitted.size() - frame.size())));
        mFitting = false;
    }

    void settleAll()
    {
        if (qtimer::TimerService::instance().nowMs() > mUntilMs) {
            mLook.setMode(qtimer::Timer::Mode::Off);
            mSettling.clear();
            return;
        }
        for (Settling& settling : mSettling)
            if (settling.widget)
                settle(settling);
    }

    // Puts a window the X server shows off every screen, across the edge of its
    // screen or at another size in points than it keeps, wholly onto the screen it
    // lies on most (else the nearest) at its size in points there. Judged in the
    // server's device pixels, where the toolkit's own idea of the window lags
    // behind a screen that went; done once the toolkit has the window on that
    // screen, so that it converts the new place at that screen's density.
    struct Settling {
        QPointer<QWidget> widget;
        QSize points;
        int corrections = 0;
    };

    void settle(Settling& settling)
    {
        QWidget* widget = settling.widget;
        if (!widget->isWindow() || !widget->isVisible() || widget->windowType() == Qt::Popup ||
            widget->windowType() == Qt::ToolTip || widget->windowType() == Qt::Desktop ||
            widget->windowFlags().testFlag(Qt::BypassWindowManagerHint) || widget->inherits("QSystemTrayIconSys") ||
            (widget->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) ||
            settling.corrections >= kScreenGoneCorrections)
            return;
        const std::optional<qwm::ServerPlace> place = qwm::placeOf(widget->internalWinId());
        const QWindow* handle = widget->windowHandle();
        if (!place || !place->viewable || handle == nullptr || handle->screen() == nullptr)
            return;
        const QRect frame = place->frameRect();
        const QScreen* home = nullptr;
        {
            QList<QRect> geometries;
            QList<QScreen*> screens = QGuiApplication::screens();
            for (QScreen* screen : screens)
                geometries.push_back(qwm::deviceGeometry(*screen));
            const QRect fitted = fitOnScreens(frame, geometries, QSize(1, 1));
            for (int i = 0; i < screens.size() && home == nullptr; ++i)
                if (geometries[i].contains(fitted.center()))
                    home = screens[i];
        }
        if (home == nullptr || handle->screen() != home)
            return; // until the toolkit has taken the window onto that screen
        const QSize logical = settling.points;
        const double ratio = home->devicePixelRatio();
        const QSize device(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
        const QMargins margins = place->frame;
        const QSize framedSize = device + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        const QRect screen = qwm::deviceGeometry(*home);
        const QRect wanted = fitOnScreens(QRect(frame.topLeft(), framedSize), {screen}, framedSize);
        const bool sized = std::abs(place->content.width() - device.width()) <= 1 &&
                           std::abs(place->content.height() - device.height()) <= 1;
        if (sized && screen.contains(frame))
            return;
        ++settling.corrections;
        const QRect content(wanted.topLeft() + QPoint(margins.left(), margins.top()), device);
        // Its place is the server's, not the toolkit's: not fitted again by the latter.
        mFitting = true;
        widget->setGeometry(QRect(qwm::toLogicalPixels(content).topLeft(), logical));
        mFitting = false;
    }

    bool mFitting = false;
    qtimer::Timer mLook;
    std::int64_t mUntilMs = -1;
    // The windows shown as the screen went, with the size in points each keeps;
    // one shown since is placed by the program for the screens there are.
    std::vector<Settling> mSettling;
};

} // namespace

QRect fitOnScreens(const QRect& frame, const QList<QRect>& screens, const QSize& minimum)
{
    if (screens.isEmpty() || frame.isEmpty())
        return frame;
    // Only a screen the window fits on can hold it wholly; a window too large for the
    // screen it was placed on goes to one it fits on at its size rather than across
    // the seam, else to one it fits on at its smallest size, else to any.
    const auto holding = [&screens](const QSize& size) {
        QList<QRect> found;
        for (const QRect& s : screens)
            if (s.width() >= size.width() && s.height() >= size.height())
                found.push_back(s);
        return found;
    };
    QList<QRect> candidates = holding(frame.size());
    if (candidates.isEmpty())
        candidates = holding(QSize(std::min(frame.width(), minimum.width()), std::min(frame.height(), minimum.height())));
    if (candidates.isEmpty())
        candidates = screens;
    const QRect* home = nullptr;
    std::int64_t best = 0;
    for (const QRect& s : candidates) {
        const std::int64_t area = sharedArea(frame, s);
        if (area > best) {
            best = area;
            home = &s;
        }
    }
    if (home == nullptr) {
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (const QRect& s : candidates) {
            const std::int64_t d = std::min(distanceSquared(frame.topLeft(), s), distanceSquared(frame.center(), s));
            if (d < nearest) {
                nearest = d;
                home = &s;
            }
        }
    }
    const QRect& s = *home;
    const int width = std::min(frame.width(), std::max(s.width(), minimum.width()));
    const int height = std::min(frame.height(), std::max(s.height(), minimum.height()));
    return QRect(clampSpan(frame.x(), width, s.x(), s.width()), clampSpan(frame.y(), height, s.y(), s.height()),
                 width, height);
}

QRect fitOnDesktop(const QRect& frame, const QSize& minimum)
{
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back(qwm::deviceGeometry(*screen));
    const QRect device = qwm::toDevicePixels(frame);
    const QSize deviceMinimum = qwm::toDevicePixels(QRect(frame.topLeft(), minimum)).size();
    const QRect fitted = fitOnScreens(device, screens, deviceMinimum);
    if (fitted == device)
        return frame;
    QRect logical = qwm::toLogicalPixels(fitted);
    if (logical.size() == qwm::toLogicalPixels(device).size())
        logical.setSize(frame.size()); // moved only: the size the window has
    // Rounding back may leave a device pixel over an edge: a logical pixel inwards.
    const auto screen = std::find_if(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(fitted); });
    if (screen != screens.end()) {
        for (int step = 0; step < 2; ++step) {
            const QRect shown = qwm::toDevicePixels(logical);
            const int dx = shown.right() > screen->right() ? -1 : (shown.left() < screen->left() ? 1 : 0);
            const int dy = shown.bottom() > screen->bottom() ? -1 : (shown.top() < screen->top() ? 1 : 0);
            if (dx == 0 && dy == 0)
                break;
            logical.translate(dx, dy);
        }
    }
    return logical;
}

void installScreenFit(QObject* application)
{
    if (application == nullptr || !showsRealScreens())
        return;
    const QString name = QStringLiteral("qui.ScreenFitGuard");
    if (application->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new ScreenFitGuard(application);
    guard->setObjectName(name);
    application->installEventFilter(guard);
    // A screen unplugged or turned off: the windows that stood on it come onto a
    // remaining one, once the toolkit has taken it out of its list.
    if (auto* gui = qobject_cast<QGuiApplication*>(application))
        QObject::connect(gui, &QGuiApplication::screenRemoved, guard, [guard](QScreen*) {
            guard->noteSizesInPoints();
            QMetaObject::invokeMethod(guard, [guard] { guard->screenGone(); }, Qt::QueuedConnection);
        });
}

} // namespace qui
