#include "analysis/guidance/GuidanceSupport.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/Task.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/WindowPlacement.h"
#include "analysis/state/globals.h"
#include "shared/ui/QuitOnSignals.h"
#include "shared/ui/Theme.h"
#include "shared/ui/Window.h"
#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace guidance {

void DiscardWindow(QWidget* window)
{
    if (window == nullptr)
        return;
    window->hide();
    window->deleteLater();
}

void MakeFullScreenBlack(QWidget& window, const char* name)
{
    window.setObjectName(QString::fromLatin1(name));
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setMinimumSize(64, 64);
    window.setMaximumSize(32000, 32000);
    window.resize(600, 400);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::black);
    window.setPalette(p);
    window.setAutoFillBackground(true);
}

QColor CustomBackColor()
{
    return qui::GetCustomBackColor();
}

QColor CustomTextColor()
{
    return qui::GetCustomTextColor();
}

const QPixmap& QuelloIcon()
{
    static const QPixmap icon = qui::GetQuelloIcon();
    return icon;
}

const QPixmap& QuelloOutline()
{
    // The sensor's outline as the user hangs it on the screen: a ring with a cable
    // going up.
    static const QPixmap outline = [] {
        QPixmap p(220, 300);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(Qt::white, 3));
        g.drawEllipse(QRectF(10, 90, 200, 200));
        g.drawEllipse(QRectF(80, 160, 60, 60));
        g.drawLine(QPointF(110, 0), QPointF(110, 90));
        return p;
    }();
    return outline;
}

QString GuidanceTitle()
{
    return globals::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion();
}

std::uint32_t MeasuredDisplayId()
{
    if (!globals::gGamma)
        throw std::logic_error("no display under test");
    return globals::gGamma->GetMonitorHandle();
}

namespace {

bool DesktopShowsServicesCoordinates()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
           !qdisplay::DisplayServices::instance().isVirtual();
}

// Placement in the display services' coordinates; the widget follows through
// DesktopRect.
class ServicesTarget final : public Utils::PlacementTarget {
public:
    explicit ServicesTarget(qdisplay::Rect start) : mRect(start) {}
    int Top() const override { return mRect.y; }
    int Left() const override { return mRect.x; }
    int Width() const override { return mRect.width; }
    int Height() const override { return mRect.height; }
    void SetTop(int top) override { mRect.y = top; }
    void SetLeft(int left) override { mRect.x = left; }
    void SetWidth(int width) override { mRect.width = width; }
    void SetHeight(int height) override { mRect.height = height; }
    void SetFullScreen() override {}
    const qdisplay::Rect& rect() const { return mRect; }

private:
    qdisplay::Rect mRect;
};

} // namespace

QRect DeviceRect(const qdisplay::Rect& rect)
{
    const QRect same(rect.x, rect.y, rect.width, rect.height);
    if (DesktopShowsServicesCoordinates())
        return same;
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    const std::vector<qdisplay::DisplayInfo> displays = services.activeDisplays();
    // The display the rectangle lies on, by its largest share.
    const qdisplay::DisplayInfo* home = nullptr;
    std::int64_t best = -1;
    for (const qdisplay::DisplayInfo& d : displays) {
        const std::int64_t area = d.bounds.intersectionArea(rect);
        if (area > best) {
            best = area;
            home = &d;
        }
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (home == nullptr || screens.isEmpty())
        return same;
    // The desktop screen showing the most of that display's rectangle, else the
    // screen with the display's index, else the primary screen; all in the X
    // server's device pixels, the unit of the display services' rectangles.
    const QRect display(home->bounds.x, home->bounds.y, home->bounds.width, home->bounds.height);
    QScreen* screen = nullptr;
    QRect g;
    std::int64_t shared = 0;
    for (QScreen* s : screens) {
        const QRect device = qwm::deviceGeometry(*s);
        const QRect common = device.intersected(display);
        if (std::int64_t(common.width()) * common.height() > shared) {
            shared = std::int64_t(common.width()) * common.height();
            screen = s;
            g = device;
        }
    }
    if (screen != nullptr && g.contains(display))
        return same;
    if (screen == nullptr) {
        const auto index = static_cast<int>(home - displays.data());
        screen = index < screens.size() ? screens[index] : QGuiApplication::primaryScreen();
        g = qwm::deviceGeometry(*screen);
    }
    if (same == display)
        return g;
    // A window over part of the display keeps its size (its controls are laid out
    // for it); its place scales with the screen, so that it stands over the same
    // part of the display's picture, and it stays wholly on the screen.
    const double sx = double(g.width()) / std::max(1, display.width());
    const double sy = double(g.height()) / std::max(1, display.height());
    const int width = std::clamp(rect.width, 1, g.width());
    const int height = std::clamp(rect.height, 1, g.height());
    const int x = std::clamp(g.x() + int((rect.x - display.x()) * sx), g.x(), g.x() + g.width() - width);
    const int y = std::clamp(g.y() + int((rect.y - display.y()) * sy), g.y(), g.y() + g.height() - height);
    return QRect(x, y, width, height);
}

QRect DesktopRect(const qdisplay::Rect& rect)
{
    return qwm::toLogicalPixels(DeviceRect(rect));
}

qdisplay::Rect ServicesRect(const QRect& device, const qdisplay::Rect& meant)
{
    const qdisplay::Rect same{device.x(), device.y(), device.width(), device.height()};
    if (DesktopShowsServicesCoordinates())
        return same;
    // The display whose desktop rectangle the window shares most, scaled back;
    // the meant one first, as two displays may be shown on one screen.
    const qdisplay::DisplayInfo* home = nullptr;
    QRect shown;
    std::int64_t best = 0;
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    for (const qdisplay::DisplayInfo& d : displays) {
        const QRect g = DeviceRect(d.bounds);
        const QRect common = g.intersected(device);
        const bool isMeant = d.bounds.intersectionArea(meant) > 0;
        const std::int64_t area = std::int64_t(common.width()) * common.height() * (isMeant ? 4 : 1);
        if (area > best) {
            best = area;
            home = &d;
            shown = g;
        }
    }
    if (home == nullptr || shown.isEmpty())
        return same;
    const double sx = double(home->bounds.width) / shown.width();
    const double sy = double(home->bounds.height) / shown.height();
    const int left = home->bounds.x + int(std::lround((device.x() - shown.x()) * sx));
    const int top = home->bounds.y + int(std::lround((device.y() - shown.y()) * sy));
    const int right = home->bounds.x + int(std::lround((device.x() + device.width() - shown.x()) * sx));
    const int bottom = home->bounds.y + int(std::lround((device.y() + device.height() - shown.y()) * sy));
    return {left, top, right - left, bottom - top};
}

qdisplay::Rect ShownRect(const QWidget& window, const qdisplay::Rect& meant)
{
    if (const std::optional<qwm::ServerPlace> place = qwm::placeOf(window.internalWinId()))
        return ServicesRect(place->content, meant);
    return ServicesRect(qwm::toDevicePixels(window.geometry()), meant);
}

namespace {

// On the X server, where the window lies now against where it must: over the
// display's rectangle in device pixels, mapped.
bool ServerHasItThere(const QWidget& window, const QRect& wanted)
{
    const std::optional<qwm::ServerPlace> place = qwm::placeOf(window.internalWinId());
    return place && place->viewable && place->content == wanted;
}

// Puts the window at the display's rectangle in the ordinary state and maps it.
// Mapped first and made full-screen after, the window enters the full-screen state
// from the layer above the panels it asks for (it stays on top): a manager that
// keeps a full-screen window in its full-screen layer only while it has the
// keyboard focus (xfwm4) puts it back, when a prompt takes the focus, into the
// layer it had before, and a window mapped full-screen had the ordinary one,
// under every panel.
void MapAtItsPlace(QWidget& window, const QRect& wanted)
{
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
    window.setGeometry(wanted);
    window.show();
    window.raise();
}

// Asks the manager, which has the window mapped, for the full-screen state on the
// monitor it stands on; without a manager the geometry is all there is.
void AskFullScreen(QWidget& window, const QRect& wanted)
{
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
    if (window.geometry() != wanted)
        window.setGeometry(wanted);
}

} // namespace

bool ShowOverWholeDisplay(QWidget& window, const qdisplay::Rect& placed)
{
    if (!qwm::available()) {
        window.show();
        window.raise();
        return true;
    }
    const QRect wanted = DeviceRect(placed);
    const QRect logical = qwm::toLogicalPixels(wanted);
    // A window already full-screen and mapped is only raised.
    bool asked = window.isVisible() && window.windowState().testFlag(Qt::WindowFullScreen);
    if (!asked)
        MapAtItsPlace(window, logical);
    else
        window.raise();
    qtimer::TimerService& timers = qtimer::TimerService::instance();
    const std::int64_t start = timers.nowMs();
    bool askedAgain = false;
    // The wait lets events through: the window may be closed and deleted meanwhile
    // (the program ending at a logout's SIGTERM). Callers check it before they go on.
    const QPointer<QWidget> alive(&window);
    for (;;) {
        const std::optional<qwm::ServerPlace> place = qwm::placeOf(window.internalWinId());
        if (!asked && place && place->viewable) {
            // Taken in by the manager: a state asked of a window it does not yet
            // manage would be lost.
            asked = true;
            AskFullScreen(window, logical);
        } else if (asked && ServerHasItThere(window, wanted)) {
            return true;
        }
        const std::int64_t waited = timers.nowMs() - start;
        if (waited >= kSettleMs)
            return false;
        if (!askedAgain && waited >= kSettleMs / 2) {
            // A manager that missed the state (or was replaced since) sees it anew
            // on the next map.
            askedAgain = true;
            asked = false;
            window.hide();
            MapAtItsPlace(window, logical);
        }
        timers.allowEventsFor(20);
        // Gone, the program ending at a logout's SIGTERM, or the run stopped
        // meanwhile (its display went): the window's place no longer matters.
        if (!alive || qui::quitSignalled() || measure::StopThread())
            return false;
    }
}

bool LiesOverWholeDisplay(const QWidget& window, const qdisplay::Rect& placed)
{
    return !qwm::available() || ServerHasItThere(window, DeviceRect(placed));
}

QString MisplacedWindowText(const qdisplay::Rect& shown, const qdisplay::Rect& placed)
{
    const auto describe = [](const qdisplay::Rect& r) {
        return QStringLiteral("%1 x %2 at %3, %4").arg(r.width).arg(r.height).arg(r.x).arg(r.y);
    };
    return QStringLiteral("The measurement window cannot cover the whole display: the window manager keeps it at "
                          "%1 instead of %2. The sensor would measure another part of the screen than the one "
                          "reported, so the test was stopped.\n\n"
                          "To measure this display, turn off the setting of your window manager that keeps windows "
                          "out of full-screen or clear of the panels, or log in to a desktop whose window manager "
                          "lets a window be full-screen, and start the test again.")
        .arg(describe(shown), describe(placed));
}

std::uint32_t PlacementDisplayId(std::uint32_t displayId)
{
    return qdisplay::DisplayServices::instance().displayById(displayId) ? displayId : 0;
}

qdisplay::Rect PlaceOnMeasuredDisplay(QWidget& window, int mode)
{
    const std::uint32_t id = PlacementDisplayId(MeasuredDisplayId());
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    // Placed in the display services' unit, the X server's device pixels.
    const QRect g = qwm::toDevicePixels(window.geometry());
    ServicesTarget target({g.x(), g.y(), g.width(), g.height()});
    Utils::ScreenSource source;
    source.activeDisplays = [&services]() -> std::optional<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> ids;
        for (const qdisplay::DisplayInfo& d : services.activeDisplays())
            ids.push_back(d.id);
        if (ids.empty())
            return std::nullopt;
        return ids;
    };
    source.screenAt = [&services](int index) {
        const std::vector<qdisplay::DisplayInfo> displays = services.activeDisplays();
        if (index < 0 || static_cast<std::size_t>(index) >= displays.size())
            throw std::out_of_range("no display with this index");
        const qdisplay::Rect& b = displays[static_cast<std::size_t>(index)].bounds;
        return Utils::ScreenRect{b.x, b.y, b.width, b.height};
    };
    Utils::PositionWindowOnThisDevice(target, id, mode, source);
    const QRect logical = DesktopRect(target.rect());
    // A window over part of the display keeps the size its controls are laid out
    // for, whatever the rounding between the two units.
    window.setGeometry(mode == 4 ? logical : QRect(logical.topLeft(), window.size()));
    return target.rect();
}

QString KeyText(const QKeyEvent& event)
{
    return qui::Window::keyText(event.key(), event.text());
}

void OnMainThread(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool started = false;
        bool abandoned = false;
        bool finished = false;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        app,
        [state, call] {
            {
                std::lock_guard lock(state->mutex);
                // The worker was killed before the call came up: it refers to the
                // worker's variables, and its test has ended.
                if (state->abandoned)
                    return;
                state->started = true;
            }
            try {
                call();
            } catch (...) {
                state->error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    while (!state->finished) {
        state->done.wait_for(lock, std::chrono::milliseconds(10));
        if (state->finished)
            break;
        lock.unlock();
        try {
            measure::Task::YieldCurrentThread(); // a killed worker ends here
        } catch (...) {
            lock.lock();
            if (!state->started)
                state->abandoned = true;
            else // the call runs now and uses the worker's variables
                state->done.wait(lock, [&state] { return state->finished; });
            throw;
        }
        lock.lock();
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

qdisplay::VirtualWorld* VirtualWorldOrNull()
{
    return qdisplay::DisplayServices::instance().virtualWorld();
}

} // namespace guidance
