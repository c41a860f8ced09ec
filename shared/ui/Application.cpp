#include "shared/ui/Application.h"

#include "platform/launch/UserEnvironment.h"
#include "platform/notifications/SessionBus.h"
#include "platform/world/World.h"
#include "shared/ui/FocusKeeper.h"
#include "shared/ui/LayoutFont.h"
#include "shared/ui/PlaceKeeper.h"
#include "shared/ui/ScreenFit.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qui {

namespace {

std::mutex gHookMutex;
UnhandledExceptionHook& hook()
{
    static UnhandledExceptionHook h;
    return h;
}

} // namespace

namespace {

// Before the platform starts. Both programs follow the desktop's scaling as Qt
// programs on it do: QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS, and the font DPI a
// desktop sets for a dense screen (Xft.dpi 192 scales by 2) unless the user turned
// high-DPI scaling off (QT_AUTO_SCREEN_SCALE_FACTOR=0, QT_ENABLE_HIGHDPI_SCALING=0).
// The layouts' font sizes are kept by the fonts themselves (shared/ui/LayoutFont.h),
// not by a font DPI, which would hide the desktop's DPI from that scaling.
int& prepareEnvironment(int& argc)
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Neither program draws through OpenGL: without this the X11 platform loads
    // the system's GL stack (tens of megabytes) at the first menu or window.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qlaunch::setOwnVariable("QT_XCB_GL_INTEGRATION", "none");
    // Before the X11 platform or any D-Bus user connects: without a session bus
    // they would start one of their own.
    qnotify::settleSessionBus();
    // After the bus, which is looked for in the runtime folder the run was given:
    // the toolkit takes one it accepts, never one of its own in the temporary folder.
    qworld::giveToolkitRuntimeFolder();
    return argc;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(prepareEnvironment(argc), argv)
{
    useLayoutPointsForApplicationFonts();
    installScreenFit(this);
    // After the screen guard: event filters run newest first, so a window comes
    // back to its place before the guard fits it on the screen.
    installPlaceKeeper(this);
    installFocusKeeper(this);
}

Application::~Application()
{
    // A quit from inside a modal showing leaves that window shown (the utility's end,
    // or a program that did not hide them after its loop).
    hideWindowsLeftShown();
    qworld::releaseToolkitRuntimeFolder();
}

void Application::hideWindowsLeftShown()
{
    // Modal ones first: hidden, they leave the toolkit's list of modal windows and
    // no longer block (nor take the focus from) the others. A window's hide may
    // take others with it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : topLevelWidgets())
        windows.append(window);
    for (const bool modal : {true, false})
        for (const QPointer<QWidget>& window : windows)
            if (window && window->isVisible() && window->isModal() == modal)
                window->hide();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        deliver(std::current_exception());
        return true;
    }
}

UnhandledExceptionHook Application::setUnhandledExceptionHook(UnhandledExceptionHook h)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    UnhandledExceptionHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

bool Application::deliver(std::exception_ptr error)
{
    UnhandledExceptionHook current;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        current = hook();
    }
    auto handle = [&](RuntimeException& e) {
        if (current)
            return current(e);
        std::fprintf(stderr, "unhandled %s: %s\n", e.className(), e.message().c_str());
        return false;
    };
    try {
        std::rethrow_exception(error);
    } catch (RuntimeException& e) {
        return handle(e);
    } catch (const std::exception& e) {
        RuntimeException wrapped = fromStdException(e);
        return handle(wrapped);
    } catch (...) {
        RuntimeException wrapped("unknown exception");
        return handle(wrapped);
    }
}

void reportFromThread(std::exception_ptr error)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Application::deliver(error);
        return;
    }
    QMetaObject::invokeMethod(app, [error] { Application::deliver(error); }, Qt::QueuedConnection);
}

void runGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        reportFromThread(std::current_exception());
    }
}

} // namespace qui
