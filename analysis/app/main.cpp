// QuelloTarsel, the display-analysis program: loads the suite's plug-ins, runs the
// application object's start-up (one copy at a time, the global objects, the main
// window), then the event loop until DoQuit. A failure that nothing handles ends
// in the unhandled-error report.
#include "analysis/app/Screenshots.h"
#include "analysis/measure/Task.h"
#include "analysis/share/ShareHooks.h"
#include "analysis/report/ReportWindowLink.h"
#include "analysis/report/wndReport.h"
#include "analysis/shell/App.h"
#include "analysis/shell/CurvantTracker.h"
#include "analysis/shell/MessageBoxHandler.h"
#include "analysis/wizard/WizardStartup.h"
#include "platform/plugin/PluginHost.h"
#include "shared/plugins/PluginLoader.h"
#include "platform/account/RunAccount.h"
#include "platform/account/RunningCode.h"
#include "platform/wm/KeyRouting.h"
#include "shared/ui/Application.h"
#include "shared/ui/HostMessageBox.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/ProgramIcon.h"
#include "shared/ui/QuitOnSignals.h"
#include "shared/ui/WindowHints.h"
#include "shared/ui/XServerCheck.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // A privileged run whose program file or libraries another account could have
    // put there ends before it does anything.
    if (std::string refused; qaccount::refusesRunningCode(&refused)) {
        std::fprintf(stderr, "QuelloTarsel: %s\n", refused.c_str());
        return 1;
    }
    // Then, while the process has one thread: a privileged run with another
    // account's folders does its file work with that account's rights from here on.
    if (std::string refused; qaccount::takeFoldersAccount("QuelloTarsel", &refused) == qaccount::Decision::Refused) {
        std::fprintf(stderr, "QuelloTarsel: %s\n", refused.c_str());
        return 1;
    }
    // Before the first connection to the X server, and before the application
    // object, whose start can wait 2 s for the session bus.
    qui::catchQuitSignals();
    // Kept until the application object has the toolkit's own connection.
    qui::XServerCheck xServer("QuelloTarsel");
    if (xServer.missing())
        return 1;
    qui::Application app(argc, argv);
    xServer.release();
    QCoreApplication::setApplicationName(QStringLiteral("QuelloTarsel"));
    // Every window's icon (the title bar's, the task manager's), and the desktop
    // entry the desktop finds the running program under.
    QApplication::setWindowIcon(qui::programIcon(qui::Program::Tarsel));
    QGuiApplication::setDesktopFileName(qui::programIconName(qui::Program::Tarsel));
    qui::installWindowHints();
    // A key for a prompt that has gone never answers the one shown since, and a key
    // held down answers no prompt shown while it is held (guidance/GuidanceFrame).
    qwm::watchKeys();
    QCoreApplication::setApplicationVersion(QStringLiteral("6.5"));
    // The program ends through DoQuit, not when its last window closes.
    app.setQuitOnLastWindowClosed(false);
    qui::installMessageLogFromEnvironment();
    // The messages of the settings store and the colour maths, from here on in the program's alert.
    shell::InstallMessageBoxHandler();

    qplugin::Runtime& runtime = qplugin::Runtime::instance();
    qui::RegisterHostMsgBox(runtime);
    const quello::PluginLoadReport loaded = quello::loadSuitePlugins(runtime);
    for (const std::string& error : loaded.errors)
        std::fprintf(stderr, "QuelloTarsel: %s\n", error.c_str());
    shell::InstallPluginServices(runtime);
    ShareInfo::InstallShareHooks();
    InstallReportWindow();
    wndReport::services().shareRun = ShareInfo::ShareRun;
    wizard::InstallIntoApp();

    qui::Application::setUnhandledExceptionHook(
        [](qui::RuntimeException& error) { return App::Event_UnhandledException(error); });
    measure::SetUnhandledErrorHandler([](std::exception_ptr error) { qui::reportFromThread(error); });

    // Development tool: save a picture of each window and end (scripts/screenshots.sh).
    if (const auto folder = qui::screenshotFolder(app.arguments()))
        return qui::runScreenshots(tarselshots::screenshotTable(), *folder);

    // A logout's SIGTERM ends the program as its Quit does, the display's curves
    // given back first when a test runs.
    qui::quitOnSignals([] { App::DoQuit(); });
    try {
        App::Event_Open();
    } catch (...) {
        qui::Application::deliver(std::current_exception());
    }
    // A quit asked for during start-up comes before the event loop runs.
    int exitCode = App::RequestedExitCode();
    if (exitCode < 0) {
        std::printf("QuelloTarsel running\n");
        std::fflush(stdout);
        exitCode = app.exec();
    }
    qui::Application::hideWindowsLeftShown();
    App::Event_Close();
    qui::Application::setUnhandledExceptionHook({});
    return exitCode;
}
