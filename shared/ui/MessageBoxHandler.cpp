#include "shared/ui/MessageBoxHandler.h"

#include "shared/settings/MessageHook.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <utility>

namespace qui {

void InstallMessageBoxHandler(std::function<void(const QString& text)> showAlert)
{
    if (!showAlert) {
        quello::SetMessageHandler({});
        return;
    }
    quello::SetMessageHandler([showAlert = std::move(showAlert)](const std::string& text) {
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
        // The GUI thread shows the alert in its own event loop; this thread waits.
        QMetaObject::invokeMethod(app, [&showAlert, &message] { showAlert(message); }, Qt::BlockingQueuedConnection);
    });
}

} // namespace qui
