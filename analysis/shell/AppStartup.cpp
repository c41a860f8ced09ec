// Start-up, single instance and shut-down of the display-analysis program.
#include "analysis/shell/App.h"

#include "analysis/colormath/MathUtils.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/Measurements.h"
#include "analysis/measure/Task.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/WindowPlacement.h"
#include "analysis/state/globals.h"
#include "platform/plugin/PluginHost.h"
#include "platform/sync/NamedMutex.h"
#include "platform/timer/TimerService.h"
#include "shared/settings/LocalizedText.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/Window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {
// -1 means that no quit was asked for; DoQuit stores 0 through RequestQuit.
int gRequestedExitCode = -1;
} // namespace

namespace shellstate {
void resetPageSetup(); // AppServices.cpp
} // namespace shellstate

void App::RequestQuit(int code)
{
    // Stored before anything else because QCoreApplication::exit has no effect while no event loop
    // runs. A quit from inside Event_Open can then still be seen through RequestedExitCode.
    gRequestedExitCode = code;
    if (quitRequest) {
        quitRequest(code);
        return;
    }
    QCoreApplication::exit(code);
}

QString App::kCompanyName()
{
    return quello::LocalizedText("App", "kCompanyName", "Veltrano");
}

QString App::kAppNameSub()
{
    return quello::LocalizedText("App", "kAppNameSub", "{appname}");
}

QString App::kCompanyNameSub()
{
    return quello::LocalizedText("App", "kCompanyNameSub", "{companyname}");
}

int App::RequestedExitCode()
{
    return gRequestedExitCode;
}

// The order of the steps matters. The lock comes before the global objects, so a second copy
// leaves without building them, and the settings are read before the sensor options that depend on
// them.
void App::Event_Open()
{
    QUELLO_FRAME("App.Event_Open");
    // 1. One copy at a time.
    fMutex = std::make_unique<qsync::NamedMutex>("QuelloCTarsel");
    // Stays false until the lock is really taken. DoQuit unlocks only when it is true, so a second
    // copy does not release a lock it never held.
    fMutexEntered = false;
    if (!fMutex->tryLock()) {
        qui::MsgBoxInFront(QStringLiteral("The application is already running in another window"));
        DoQuit();
        // DoQuit only requests the end and comes back here; without this return the second copy
        // would go on with its start-up.
        return;
    }
    fMutexEntered = true;

    // 2. to 4. The global objects.
    globals::Constructor();
    globals::gMath = std::make_shared<MathUtils>();
    globals::gmeasure = std::make_shared<Measurements>(qplugin::Runtime::instance());

    // 5. The utility's settings; making the store writes its missing defaults back.
    globals::gQCU_Prefs = std::make_shared<QCU_Prefs>(kCompanyName(), QStringLiteral("QuelloUtility"),
                                                      CONSTs::IDS_PrefsFileName(), QCU_Prefs::Role::Reader);
    // Must come before step 6: for sensor model 3 the function passed there reads
    // hasHighBrightness from this store.
    globals::gQCU_Prefs->ReadFile();

    // 6. The sensor and backlight options.
    DeriveSensorOptions(globals::gNewPrefs->GetValueInteger(QStringLiteral("exactSensor")),
                        [] { return globals::gQCU_Prefs->GetValueBoolean(QStringLiteral("hasHighBrightness")); });
    // Hands the results of DeriveSensorOptions to the measurement object. HasHighBrightness
    // answers a flag set by that call, so moving these lines above it would pass on the old value.
    globals::gmeasure->SetExactSensor(m_exactSensor);
    globals::gmeasure->SetHasHighBrightness(HasHighBrightness());
    globals::gmeasure->SetAutoscaling(UseMeasurementAutoscaling());

    // 7. and 8. The menu bar and the main window, centred on the measured display.
    if (installMenuBar)
        installMenuBar();
    if (showMainWindow) {
        if (QWidget* main = showMainWindow()) {
            // Without a calibration object the display handle is 0.
            const std::uint32_t display = globals::gGamma ? globals::gGamma->GetMonitorHandle() : 0;
            Utils::PositionWindowOnThisDevice(main, display, 1);
        }
    }
}

// May be called from any state of start-up, also when the lock was refused or the global objects
// were not built. It comes back to its caller, which must then do no further work of its own.
void App::DoQuit()
{
    QUELLO_FRAME("App.DoQuit");
    if (fMutex && fMutexEntered) {
        fMutex->unlock();
        // With the pointer empty, a second DoQuit skips the unlock.
        fMutex.reset();
    }
    // Set before the clean-up calls, so code that runs during them already sees that the program
    // is quitting.
    fQuitting = true;
    if (cleanUpUploads)
        cleanUpUploads();
    // A quit during a running test gives the display its curves back first.
    measure::Shutdown();
    // Comes last, so the uploads and the measurement have been dealt with before the event loop is
    // told to end.
    RequestQuit(0);
}

bool App::_FileQuit_Action()
{
    DoQuit();
    return true;
}

// Releases the utility's settings made in Event_Open, then the other global objects. DoQuit does
// not call this itself.
void App::Event_Close()
{
    globals::gQCU_Prefs.reset();
    globals::Destructor();
}

bool App::stopThread()
{
    return measure::StopThread();
}

void App::setStopThread()
{
    measure::SetStopThread();
}

// Probes by trying to take the utility's lock: a refusal means that another holder has it. A lock
// that was obtained is given back at once, as keeping it would make the utility look busy to the
// next probe.
bool App::UtilityRunning()
{
    qsync::NamedMutex busy("QuelloCBusy");
    if (!busy.tryLock())
        return true;
    busy.unlock();
    return false;
}

void App::AllowEventsFor(std::int64_t ticks)
{
    if (qui::isPainting() || ticks <= 0)
        return;
    // Ticks become milliseconds in floating point and are then rounded: 60 ticks give 1000 ms, and
    // 1 tick gives 16.67, rounded to 17 ms.
    qtimer::TimerService::instance().allowEventsFor(std::llround(double(ticks) * 1000.0 / 60.0));
}

std::optional<QString> App::resourcesFolder()
{
    // Remembered between calls, but used again only while the folder still exists; otherwise the
    // path is worked out anew.
    static std::optional<QString> mResourcesFolder;
    if (mResourcesFolder && QFileInfo(*mResourcesFolder).isDir())
        return mResourcesFolder;
    // The installed layout keeps the programs in bin/ and their resources in
    // share/quello beside it; the build tree mirrors it.
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    if (!executable.exists())
        return mResourcesFolder;
    const QDir programs = executable.absoluteDir();
    if (!programs.exists())
        return mResourcesFolder;
    // For a program at /opt/demo/bin/tool the folder is /opt/demo/bin, cdUp makes it /opt/demo,
    // and the result is /opt/demo/share/quello.
    QDir prefix = programs;
    if (!prefix.cdUp())
        return mResourcesFolder;
    mResourcesFolder = prefix.filePath(QStringLiteral("share/quello"));
    return mResourcesFolder;
}

// Changes the caller's string in place, and a second call on the same title appends the text
// again. The wording is fixed when the program is compiled.
void App::AddArchitecureToTitle(QString& title)
{
    title += QLatin1Char(' ');
#if defined(__aarch64__) || defined(__arm__)
    title += QStringLiteral("Debug: ARM 64-bit native");
#else
    title += QStringLiteral("Debug: Intel 64-bit native");
#endif
}

// Of the hooks only quitRequest is emptied; a test that fills showMainWindow, installMenuBar,
// cleanUpUploads or pageSetupDialog has to clear it itself.
void App::ResetForTests()
{
    fMutex.reset();
    fMutexEntered = false;
    fQuitting = false;
    fUserCancel = false;
    m_exactSensor = 0;
    fHasOLEDDisplayType = fHasMiniLEDDisplayType = fHasHighBrightnessDisplayType = false;
    gRequestedExitCode = -1;
    quitRequest = nullptr;
    // Goes through shellstate because the stored layout is private to AppServices.cpp.
    shellstate::resetPageSetup();
}
