#include "shared/ui/FocusKeeper.h"

#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <memory>

namespace qui {

namespace {

constexpr std::int64_t kRetryMs = 100;
// A focus lost this shortly before the selection changed hands went with the old
// manager: it leaves as soon as it has seen the new one take over, and on a busy
// machine the program hears of both late and in either order.
constexpr std::int64_t kLossWithTheManagerMs = 3000;
// How long after a new manager came the focus is watched: the old manager may
// leave (and take the focus with it) well after the new one took the selection,
// and on a busy machine a manager takes many seconds to take the windows in.
constexpr std::int64_t kWatchMs = 90000;

class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QObject* application) : QObject(application)
    {
        qtimer::TimerService& timers = qtimer::TimerService::instance();
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, &timers](QWindow* window) {
            if (window != nullptr)
                mLastFocus = window;
            else
                mLostAtMs = timers.nowMs();
        });
        mRetry.setPeriod(kRetryMs);
        mRetry.setAction([this] { giveBack(); });
        mOwner = qwm::managerOwner();
        mWatch = qwm::watchManager([this](std::uint64_t owner) { changed(owner); });
    }

private:
    void changed(std::uint64_t owner)
    {
        const std::int64_t now = qtimer::TimerService::instance().nowMs();
        // The program's window had the focus as the manager changed: it has it
        // still, it lost it with the old manager, or it had it when the old manager
        // went and no manager was there in between.
        const bool hadFocus = QGuiApplication::focusWindow() != nullptr || now - mLostAtMs <= kLossWithTheManagerMs;
        if (owner == 0) {
            mHadFocusWhenManagerWent = mHadFocusWhenManagerWent || hadFocus;
            return;
        }
        if (owner != mOwner && mOwner != 0 && (hadFocus || mHadFocusWhenManagerWent)) {
            mUntilMs = now + kWatchMs;
            mRetry.setMode(qtimer::Timer::Mode::Multiple);
        }
        mOwner = owner;
        mHadFocusWhenManagerWent = false;
    }

    // While the new manager settles, a focus that went to nobody goes back to the
    // program's window; one the user gave another program stays there.
    void giveBack()
    {
        QWindow* window = mLastFocus;
        if (qtimer::TimerService::instance().nowMs() > mUntilMs || window == nullptr || !window->isVisible()) {
            mRetry.setMode(qtimer::Timer::Mode::Off);
            return;
        }
        // The server's word, not the toolkit's: a manager leaving may take the focus
        // without the toolkit hearing of it.
        const std::uint64_t holder = qwm::focusedClient();
        if (holder == 0) {
            window->requestActivate();
            qwm::activate(window->winId());
            return;
        }
        for (QWindow* own : QGuiApplication::topLevelWindows())
            if (own->handle() != nullptr && own->winId() == holder)
                return;
        mRetry.setMode(qtimer::Timer::Mode::Off);
    }

    qtimer::Timer mRetry;
    std::unique_ptr<qwm::ManagerWatch> mWatch;
    QPointer<QWindow> mLastFocus;
    std::uint64_t mOwner = 0;
    std::int64_t mLostAtMs = -1000000;
    std::int64_t mUntilMs = 0;
    bool mHadFocusWhenManagerWent = false;
};

} // namespace

void installFocusKeeper(QObject* application)
{
    static bool installed = false;
    if (installed || application == nullptr || qGuiApp == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    installed = true;
    new FocusKeeper(application);
}

} // namespace qui
