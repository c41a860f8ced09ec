#include "shared/ui/PlaceKeeper.h"

#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace qui {

namespace {

// Kept on the window itself, so that it goes with the window.
constexpr const char* kPlace = "_quello_place_when_hidden";

// How long after a manager change the shown windows are watched: the old manager
// may let go of them well after the new one took the selection, and the new one
// takes many seconds to frame them on a busy machine.
constexpr std::int64_t kChangeOverMs = 30000;
constexpr std::int64_t kLookMs = 100;
// A manager that keeps moving a window elsewhere has its reasons (a panel's strip).
constexpr int kMaxReturns = 3;

bool Kept(const QWidget& widget)
{
    return widget.isWindow() && widget.windowType() != Qt::Popup && widget.windowType() != Qt::ToolTip &&
           widget.windowType() != Qt::Desktop;
}

bool Placed(const QWidget& widget)
{
    return !(widget.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
}

class PlaceKeeper final : public QObject {
public:
    explicit PlaceKeeper(QObject* parent) : QObject(parent)
    {
        mLook.setPeriod(kLookMs);
        mLook.setAction([this] { putBack(); });
        if (qGuiApp != nullptr && QGuiApplication::platformName() == QLatin1String("xcb"))
            mWatch = qwm::watchManager([this](std::uint64_t) { managerChanged(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!Kept(*widget))
            return false;
        switch (event->type()) {
        case QEvent::Hide:
            if (!event->spontaneous() && Placed(*widget))
                widget->setProperty(kPlace, widget->geometry());
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // Placed anew by the program while hidden: that place counts.
            if (!event->spontaneous() && !widget->isVisible())
                widget->setProperty(kPlace, QVariant());
            break;
        case QEvent::Show: {
            const QVariant kept = widget->property(kPlace);
            if (!kept.isValid())
                break;
            const QRect place = kept.toRect();
            widget->setProperty(kPlace, QVariant());
            if (widget->geometry() != place && Placed(*widget))
                widget->setGeometry(place);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // A manager leaving hands its windows back to the screen, and some (metacity)
    // at their frame's place, not at the window's own: framed again by the next
    // manager, each window would stand higher by its title bar. The places the
    // windows have as the selection changes hands are the ones the user saw.
    void managerChanged()
    {
        const std::int64_t now = qtimer::TimerService::instance().nowMs();
        if (now > mUntilMs) {
            mShown.clear();
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (Kept(*widget) && widget->isVisible() && Placed(*widget))
                    mShown.push_back({widget, widget->geometry(), 0});
        }
        mUntilMs = now + kChangeOverMs;
        if (!mShown.empty())
            mLook.setMode(qtimer::Timer::Mode::Multiple);
    }

    // Each window moved meanwhile goes back, once the server shows it again.
    void putBack()
    {
        if (qtimer::TimerService::instance().nowMs() > mUntilMs) {
            mShown.clear();
            mLook.setMode(qtimer::Timer::Mode::Off);
            return;
        }
        for (Shown& shown : mShown) {
            QWidget* widget = shown.widget;
            if (widget == nullptr || !widget->isVisible() || !Placed(*widget) || shown.returns >= kMaxReturns ||
                widget->geometry() == shown.place)
                continue;
            const std::optional<qwm::ServerPlace> place = qwm::placeOf(widget->internalWinId());
            if (!place || !place->viewable)
                continue;
            ++shown.returns;
            widget->setGeometry(shown.place);
        }
    }

    struct Shown {
        QPointer<QWidget> widget;
        QRect place;
        int returns = 0;
    };
    std::vector<Shown> mShown;
    std::int64_t mUntilMs = -1;
    qtimer::Timer mLook;
    std::unique_ptr<qwm::ManagerWatch> mWatch;
};

} // namespace

void installPlaceKeeper(QObject* application)
{
    static bool installed = false;
    if (installed || application == nullptr)
        return;
    installed = true;
    application->installEventFilter(new PlaceKeeper(application));
}

} // namespace qui
