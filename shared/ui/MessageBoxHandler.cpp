#include "shared/ui/MessageBoxHandler.h"

#include "platform/clock/Clock.h"
#include "shared/settings/MessageHook.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

namespace qui {

namespace {

// How often a waiting thread asks whether it is to end.
constexpr std::int64_t kAbandonPollMs = 20;

// One alert handed to the GUI thread.
struct Pending {
    std::atomic<bool> closed{false};
    std::atomic<bool> abandoned{false};
};

} // namespace

void InstallMessageBoxHandler(std::function<void(const QString& text)> showAlert, std::function<bool()> abandonWait)
{
    if (!showAlert) {
        quello::SetMessageHandler({});
        return;
    }
    quello::SetMessageHandler([showAlert = std::move(showAlert),
                               abandonWait = std::move(abandonWait)](const std::string& text) {
        // Scripts and the program tests read the messages on standard error.
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr)
            return;
        const QString message = QString::fromStdString(text);
        if (QThread::currentThread() == app->thread()) {
            showAlert(message);
            return;
        }
        // The GUI thread shows the alert in its own event loop. A thread told to end
        // stops waiting (the GUI thread may be waiting for it), and its alert is
        // dropped if the GUI thread has not come to it yet.
        auto pending = std::make_shared<Pending>();
        QMetaObject::invokeMethod(
            app,
            [showAlert, message, pending] {
                // The alert's modal loop runs inside this posted call; under the glib
                // dispatcher the calls queued behind it would wait for the next post
                // without a wake-up.
                if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
                    dispatcher->wakeUp();
                if (!pending->abandoned)
                    showAlert(message);
                pending->closed = true;
            },
            Qt::QueuedConnection);
        qclock::Clock& clock = qclock::Clock::instance();
        while (!pending->closed) {
            if (abandonWait && abandonWait()) {
                pending->abandoned = true;
                return;
            }
            clock.sleepMs(kAbandonPollMs);
        }
    });
}

} // namespace qui
