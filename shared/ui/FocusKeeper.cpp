#include "shared/ui/FocusKeeper.h"

#include "platform/timer/TimerService.h"
#include "platform/wm/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

namespace qui {

namespace {

constexpr std::int64_t kLookMs = 500;
constexpr std::int64_t kRetryMs = 100;
// How long after a new manager came the focus is watched: the old manager may
// leave (and take the focus with it) well after the new one took the selection,
// and on a busy machine a manager takes seconds to take the windows in.
constexpr int kTries = 150;

class FocusKeeper final : public QObject {
public:
    explicit FocusKeeper(QObject* application) : QObject(application)
    {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (window != nullptr)
                mLastFocus = window;
            else
                mLostAtMs = qtimer::TimerService::instance().nowMs();
        });
        mLook.setPeriod(kLookMs);
        mLook.setAction([this] { look(); });
        mLook.setMode(qtimer::Timer::Mode::Multiple);
        mRetry.setPeriod(kRetryMs);
        mRetry.setAction([this] { giveBack(); });
    }

private:
    void look()
    {
        if (!qwm::available())
            return;
        const std::uint64_t owner = qwm::managerOwner();
        const std::int64_t now = qtimer::TimerService::instance().nowMs();
        const bool focused = QGuiApplication::focusWindow() != nullptr;
        if (owner != 0 && owner != mOwner && mOwner != 0 && mHadFocus) {
            mTries = 0;
            mRetry.setMode(qtimer::Timer::Mode::Multiple);
        }
        if (owner == 0) {
            // No manager for the moment (one went, the next is starting): what the
            // program had while the last one ran still counts.
            mHadFocus = mHadFocus || focused;
            return;
        }
        mOwner = owner;
        // The old manager's going takes the focus away just before the new one is
        // seen: a loss since the last look still counts as having had it.
        mHadFocus = focused || now - mLostAtMs <= 2 * kLookMs;
    }

    // While the new manager settles, a focus that went to nobody goes back to the
    // program's window; one the user gave another program stays there.
    void giveBack()
    {
        QWindow* window = mLastFocus;
        if (++mTries > kTries || window == nullptr || !window->isVisible()) {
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

    qtimer::Timer mLook;
    qtimer::Timer mRetry;
    QPointer<QWindow> mLastFocus;
    std::uint64_t mOwner = 0;
    std::int64_t mLostAtMs = -1000000;
    bool mHadFocus = false;
    int mTries = 0;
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
