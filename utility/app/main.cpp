// QuelloUtility: the suite's tray utility. The application object runs its
// start-up in order, then the event loop keeps the utility's timers, monitors and
// status menu going until it is asked to quit.
#include "platform/plugin/PluginHost.h"
#include "shared/plugins/PluginLoader.h"
#include "platform/account/RunAccount.h"
#include "platform/account/RunningCode.h"
#include "shared/ui/Application.h"
#include "shared/ui/HostMessageBox.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/ProgramIcon.h"
#include "shared/ui/QuitOnSignals.h"
#include "shared/ui/WindowHints.h"
#include "shared/ui/XServerCheck.h"
#include "utility/app/FileTypes.h"
#include "utility/app/Menu.h"
#include "utility/app/MessageBoxHandler.h"
#include "utility/app/ProgramSubsystems.h"
#include "utility/app/Screenshots.h"
#include "utility/app/UtilityApp.h"
#include "utility/monitors/AppSubsystems.h"
#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/LoadLUTs.h"
#include "utility/statusmenu/StatusMenuSubsystems.h"

#include <QAction>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // A privileged run whose program file or libraries another account could have
    // put there ends before it does anything.
    if (std::string refused; qaccount::refusesRunningCode(&refused)) {
        std::fprintf(stderr, "QuelloUtility: %s\n", refused.c_str());
        return 1;
    }
    // Then, while the process has one thread: a privileged run with another
    // account's folders does its file work with that account's rights from here on.
    if (std::string refused; qaccount::takeFoldersAccount("QuelloUtility", &refused) == qaccount::Decision::Refused) {
        std::fprintf(stderr, "QuelloUtility: %s\n", refused.c_str());
        return 1;
    }
    // Before the first connection to the X server, and before the application
    // object, whose start can wait 2 s for the session bus.
    qui::catchQuitSignals();
    // Kept until the application object has the toolkit's own connection.
    qui::XServerCheck xServer("QuelloUtility");
    if (xServer.missing())
        return 1;
    qui::Application app(argc, argv);
    xServer.release();
    QCoreApplication::setApplicationName(QStringLiteral("QuelloUtility"));
    // Every window's icon (the title bar's, the task manager's), and the desktop
    // entry the desktop finds the running program under.
    QApplication::setWindowIcon(qui::programIcon(qui::Program::Utility));
    QGuiApplication::setDesktopFileName(qui::programIconName(qui::Program::Utility));
    qui::installWindowHints();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.5"));
    // The utility keeps running with no window open.
    app.setQuitOnLastWindowClosed(false);
    qui::installMessageLogFromEnvironment();
    // The messages of the settings store, from here on in the utility's alert.
    utility::InstallMessageBoxHandler();

    // The calibration plug-in, then the sensor plug-in, bound before anything of
    // the utility exists; a plug-in that cannot be loaded is named on stderr.
    // The plug-ins look up the host's message box by declaration.
    qui::RegisterHostMsgBox(qplugin::Runtime::instance());
    const quello::PluginLoadReport plugins = quello::loadSuitePlugins(qplugin::Runtime::instance());
    for (const std::string& error : plugins.errors)
        std::fprintf(stderr, "QuelloUtility: %s\n", error.c_str());

    FileTypeProfiles::_Initialize();
    FileTypeCube::_Initialize();
    UtilityApp utility;
    // The status item, its menu and commands; made before the program's
    // subsystems so that it outlives them.
    statusmenu::StatusMenuSubsystems statusMenu(utility);
    // The monitors, the display monitor and the profile browser's display update.
    utility::ProgramSubsystems subsystems(utility);
    subsystems.SetStatusMenu(&statusMenu);
    UtilityMonitors::HealthMonitors& health = subsystems.Monitors().Monitors();
    statusMenu.Actions().roomLight = [&health] { health.TakeManualMeasurement(); };
    statusMenu.Actions().clearAllLUTs = [] { UtilityMonitors::LoadLUTs::MyClearAllLUTs(); };
    statusMenu.sensorConnected = [&health] { return health.IsSensorAvailable(); };
    Menu& menu = Menu::instance();
    QObject::connect(menu.quitItem(), &QAction::triggered, [&utility] { utility._FileQuit_Action(); });
    qui::Application::setUnhandledExceptionHook(
        [&utility](qui::RuntimeException& error) { return utility.Event_UnhandledException(error); });
    // Development tool: save a picture of each window and end (scripts/screenshots.sh).
    if (const auto folder = qui::screenshotFolder(app.arguments()))
        return qui::runScreenshots(utilityshots::screenshotTable(), *folder);

    qui::quitOnSignals([&utility] { utility._FileQuit_Action(); });
    try {
        utility.Event_Open();
    } catch (const std::exception& error) {
        utility.Event_UnhandledException(error);
    }
    // A quit asked for during start-up comes before the event loop runs, where
    // the framework's quit request would be lost.
    int exitCode = utility.RequestedExitCode();
    if (exitCode < 0)
        exitCode = app.exec();
    if (!utility.Event_CancelClose())
        utility.Event_Close();
    qui::Application::setUnhandledExceptionHook({});
    return exitCode;
}
