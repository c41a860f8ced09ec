#include "shared/ui/ScreenFit.h"

#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariant>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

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

class ScreenFitGuard final : public QObject {
public:
    using QObject::QObject;

    void fitAll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            fit(widget);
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
        static const char* const kSize = "qui.sizeInPoints";
        static const char* const kRatio = "qui.sizeInPointsRatio";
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

    bool mFitting = false;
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
            QMetaObject::invokeMethod(guard, [guard] { guard->fitAll(); }, Qt::QueuedConnection);
        });
}

} // namespace qui
