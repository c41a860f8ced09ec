// The application object: its creation, its accessor, start-up and quit.
#include "utility/app/UtilityApp.h"

#include "platform/folders/InstallFolders.h"
#include "platform/sync/NamedMutex.h"
#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "shared/settings/NumberText.h"
#include "shared/settings/NumericConversion.h"
#include "shared/settings/QCU_Prefs.h"
#include "shared/texts/TextCatalogue.h"
#include "shared/ui/MessageBox.h"
#include "shared/ui/RuntimeException.h"
#include "shared/ui/Theme.h"
#include "utility/app/AlertDialog.h"
#include "utility/app/ButtonPushTimer.h"
#include "utility/app/RunningCopy.h"
#include "utility/app/SplashScreen.h"
#include "utility/state/Globals.h"
#include "utility/state/Sounds.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

UtilityApp*& Instance()
{
    static UtilityApp* app = nullptr;
    return app;
}

} // namespace

void utility::UtilitySubsystems::DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut,
                                               std::int64_t recal, std::int64_t certified)
{
    if (ambient != -1)
        app.fMenuIconAmbient = ambient;
    if (lut != -1)
        app.fMenuIconLUT = lut;
    if (recal != -1)
        app.fMenuIconRecal = recal;
    if (certified != -1)
        app.fMenuIconCertified = certified;
    app.fMenuIconCode = std::max({app.fMenuIconAmbient, app.fMenuIconLUT, app.fMenuIconRecal, app.fMenuIconCertified});
}

UtilityApp* AppOrNull()
{
    return Instance();
}

UtilityApp& App()
{
    return qui::checked(Instance(), "App");
}

void SetApp(UtilityApp* app)
{
    Instance() = app;
}

UtilityApp::UtilityApp()
{
    hooks.quit = [](int code) { QCoreApplication::exit(code); };
    hooks.runModal = [](qui::Window& window) { window.ShowModal(); };
    hooks.controlKeyDown = [] {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
               QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    hooks.programFolder = [] {
        return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                       : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()
                                                             .section(QLatin1Char('/'), 0, -2);
    };
    hooks.executableTimes = [] {
        const QFileInfo exe(QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath()
                                                                    : QStringLiteral("/proc/self/exe"));
        return std::make_pair(exe.birthTime().isValid() ? exe.birthTime() : exe.metadataChangeTime(),
                              exe.lastModified());
    };
    mWindowVisibility = std::make_unique<utility::WindowProcessVisibility>();
    fProcess = mWindowVisibility.get();
    fSubsystems = &mNoSubsystems;
    utility::SetSoundNoteHook([](const QString& note) {
        if (UtilityApp* app = AppOrNull())
            app->LogWrite(note, true, 0, 0);
    });
    SetApp(this);
}

UtilityApp::~UtilityApp()
{
    LogWrite(QStringLiteral("------- Ending session normally, ") + QLocale::system().toString(Now().date(), QLocale::ShortFormat) +
                 QStringLiteral(", ") + QLocale::system().toString(Now().time(), QLocale::ShortFormat) +
                 QStringLiteral(" -------"),
             true, 1, 1);
    utility::SetSoundNoteHook({});
    // The About boxes and alerts go before the timers that may point at them.
    mAboutBoxes.clear();
    mAlert.reset();
    if (Instance() == this)
        Instance() = nullptr;
}

void UtilityApp::Event_Open()
{
    BeginHoldingBoxes();
    try {
        OpenSteps();
    } catch (...) {
        ShowHeldBoxes(true);
        throw;
    }
    ShowHeldBoxes(mExitCode >= 0);
    // A quit asked for during start-up goes to the framework only now: its request
    // ends every event loop at once, also the modal one of a box, which would then
    // flash on the screen and go without the user having read it.
    if (mExitCode >= 0 && hooks.quit)
        hooks.quit(mExitCode);
}

bool UtilityApp::HoldStartupBox(std::function<void()> show)
{
    if (!mHoldingBoxes)
        return false;
    mHeldBoxes.push_back(std::move(show));
    return true;
}

void UtilityApp::BeginHoldingBoxes()
{
    mHoldingBoxes = true;
    mMsgBoxBeforeStartup = qui::setMsgBoxHandler([this](const QString& message, int buttons, const QString& title) {
        // OK alone asks nothing: the box is shown when start-up is done, through
        // the handler in place then. Where the utility goes on running it is a
        // notice that holds nothing: a modal box would hold the status menu (over
        // it only Quit is offered) for as long as the user leaves it open, or
        // never sees it (the flags file's summary). Where the start-up ends in a
        // quit, the box is waited for, or it would go unread.
        if (buttons % 16 == 0 && HoldStartupBox([this, message, buttons, title] {
                if (mHeldBoxesWait)
                    qui::MsgBox(message, buttons, title);
                else
                    qui::ShowNotice(message, title);
            }))
            return int(qui::kMsgOK);
        return mMsgBoxBeforeStartup ? mMsgBoxBeforeStartup(message, buttons, title)
                                    : qui::showMessageBoxWindow(message, buttons, title);
    });
}

void UtilityApp::ShowHeldBoxes(bool waitForUser)
{
    if (!mHoldingBoxes)
        return;
    mHoldingBoxes = false;
    mHeldBoxesWait = waitForUser;
    qui::setMsgBoxHandler(std::move(mMsgBoxBeforeStartup));
    mMsgBoxBeforeStartup = {};
    const std::vector<std::function<void()>> held = std::move(mHeldBoxes);
    mHeldBoxes.clear();
    for (const auto& show : held)
        show();
}

void UtilityApp::OpenSteps()
{
    // The framework's quit request returns here: once a quit has been asked for
    // (a second copy, a fatal report, a subsystem's quit), no further step runs.
    auto step = [this](int n) {
        if (mExitCode >= 0)
            return false;
        if (hooks.step)
            hooks.step(n);
        return true;
    };
    utility::UtilitySubsystems& subsystems = *fSubsystems;

    if (!step(1))
        return;
    fIsOpening = true;
    fFirstOneClickCommand = fLastOneClickCommand = 2500;
    fFirstOneClickRecalCommand = fLastOneClickRecalCommand = 2600;

    if (!step(2))
        return;
    subsystems.SaveMerloStatus(*this, subsystems.MerloIsRunning(*this));

    if (!step(3))
        return;
    fRLSOn = false;
    fCurrentAmbientAverageVal = -1;
    fIsInRLSSet = false;
    fWhatsNewVersionLastSeen = 0.0;
    fWhatsNewExpired = false;

    if (!step(4))
        return;
    fMutex = std::make_unique<qsync::NamedMutex>("QuelloCUtility");
    std::string lockFailure;
    switch (fMutex->tryEnter(&lockFailure)) {
    case qsync::NamedMutex::Entry::HeldElsewhere:
        // Where the running copy has no status area, its menu is what the user
        // starts the utility again for.
        if (utility::AskRunningCopyForItsMenu(kRunningCopyAnswerLimitMs) == utility::RunningCopyAnswer::MenuShown) {
            std::fprintf(stderr, "QuelloUtility runs already; with no status area on this desktop, its menu is shown "
                                 "at the pointer.\n");
            std::fflush(stderr);
            DoQuit(QString());
            return;
        }
        qui::MsgBox(quello::texts::FillAll(UtilityStrings::k21AlreadyRunningSingle(),
                                           {{QStringLiteral("#1"), QStringLiteral("QuelloUtility")}}));
        DoQuit(QString());
        return;
    case qsync::NamedMutex::Entry::Unavailable: {
        // Only a lock that a running copy holds keeps the utility out. A lock file
        // that cannot be had (left by a run under another account, say) is no copy.
        const QString note = QStringLiteral("QuelloUtility cannot tell whether another copy of it runs: ") +
                             QString::fromStdString(lockFailure) +
                             QStringLiteral(". It runs on, and a second copy is not kept out meanwhile.");
        std::fprintf(stderr, "%s\n", note.toUtf8().constData());
        std::fflush(stderr);
        qui::MsgBox(note);
        break;
    }
    case qsync::NamedMutex::Entry::Entered:
        fMutexEntered = true;
        break;
    }

    if (!step(5))
        return;
    // The suite's programs and the utility's Support folder lie together in the
    // program's own folder (bin/), so that is where the others are looked for.
    fAppFolder = hooks.programFolder ? hooks.programFolder() : QString();
    if (!fAppFolder.isNull())
        fAppFolder = QFileInfo(fAppFolder).absoluteFilePath();

    if (!step(6))
        return;
    FlagsInit();
    if (!step(7))
        return;
    LogInit();
    if (!step(8))
        return;
    StatusLogAdd(UtilityStringsCHANGED::kAppLaunched());
    if (!step(9))
        return;
    CheckStartupKey();
    if (!step(10))
        return;
    FoldersInit();

    if (!step(11))
        return;
    fQuitting = false;
    fStartTime = Now();
    fIsActive = true;
    fAppName = QStringLiteral("QuelloUtility");
    fIsShown = false;
    fMyModuleNumber = 1;
    fMenuIconCode = -1;
    fMutexBusyEntered = false;

    if (!step(12))
        return;
    fHqA = subsystems.CreateHostCallbacks(*this);
    subsystems.HqA_SetObject(fHqA.get());
    subsystems.HqA_SetObject_Probex(fHqA.get());

    if (!step(13))
        return;
    Globals::gSemaphore = std::make_unique<Globals::Semaphore>(1);

    if (!step(14))
        return;
    fTimerCommand = subsystems.CreateCommandTimer(*this);
    fTimerDialogButtonPush = std::make_unique<ButtonPushTimer>();

    if (!step(15))
        return;
    Globals::gPrefs = std::make_unique<QCU_Prefs>(UtilityAppTexts::kCompanyName(), QStringLiteral("QuelloUtility"),
                                                  QStringLiteral("Preferences"));
    Globals::gPrefs->ReadFile();

    if (!step(16))
        return;
    fExactSensor = ExactSensorFromSetting(Globals::gPrefs->GetValue(QStringLiteral("exactSensor")));

    if (!step(17))
        return;
    f3DLutRes = Globals::gPrefs->GetValueInteger(QStringLiteral("lutRes"));
    f3DLutColorSpace = Globals::gPrefs->GetValueInteger(QStringLiteral("lutColorSpace"));

    if (!step(18))
        return;
    subsystems.SetMainAppName(*this);

    if (!step(19))
        return;
    fPSN = fProcess->HasProcessSerialNumber();

    if (!step(20))
        return;
    fMonitorMonitors = subsystems.CreateMonitorMonitors(*this);
    if (fMonitorMonitors) {
        fMonitorMonitors->MonitorMonitorsEvent();
        fMonitorMonitors->Start(20000);
    }

    if (!step(21))
        return;
    fTimerLUTLoad = subsystems.CreateLUTLoadTimer(*this);

    if (!step(22))
        return;
    fTimerRecalReminder = subsystems.CreateRecalReminderTimer(*this);
    if (fTimerRecalReminder)
        fTimerRecalReminder->Start(40000);
    fTimerCertification = subsystems.CreateCertificationTimer(*this);
    if (fTimerCertification)
        fTimerCertification->Start(50000);
    fTimerAmbientLight = subsystems.CreateAmbientLightTimer(*this);
    if (fTimerAmbientLight)
        fTimerAmbientLight->Start(60000);

    if (!step(23))
        return;
    fWhatsNewVersionLastSeen = Globals::gPrefs->GetValueDouble(QStringLiteral("WhatsNewVersionLastSeen"));

    if (!step(24))
        return;
    subsystems.DoWhatsNewCheck(*this);

    if (!step(25))
        return;
    DoSetVisibility(false);

    if (!step(26))
        return;
    if (!subsystems.DoBuildQuelloCMenu(*this)) {
        // No status area on this desktop: the utility cannot do its work.
        qui::MsgBox(QStringLiteral("Cocoa not loaded."));
        RequestQuit(1);
        return;
    }
    // The door belongs to the one copy that holds the lock.
    if (fMutexEntered)
        mRunningCopyDoor =
            std::make_unique<utility::RunningCopyDoor>([this] { return fSubsystems->BringMenuOnScreen(*this); });

    if (!step(27))
        return;
    fDoingProfileManagement = false;

    if (!step(28))
        return;
    if (Globals::DEBUG_)
        utility::Sounds().Speak(QStringLiteral("Testing"));

    if (!step(29))
        return;
    LogWrite(QStringLiteral("<<<< Finished application Open"), true, 0, 1);

    if (!step(30))
        return;
    fIsOpening = false;

    if (!step(31))
        return;
    fMacWorkspaceNotifications = subsystems.CreateWorkspaceObserver(*this);

    if (!step(32))
        return;
    fMyNSApplicationDelegateMBS = subsystems.CreateApplicationDelegate(*this);

    if (!step(33))
        return;
    LoadAllCurvesWhenSuiteIsIdle();

    if (!step(34))
        return;
    subsystems.DoNotificationWelcome(*this, false);

    if (!step(35))
        return;
    fWhatsNewTimer = subsystems.CreateWhatsNewTimer(*this);

    if (!step(36))
        return;
    fExportFolder = QString();
    fProfileListWidths = QStringLiteral("72%,28%");
    fSortColumn = 0;
    fSortDirection = 1;

    if (!step(37))
        return;
    subsystems.DoLaunchTovrel(*this);
}

std::int64_t UtilityApp::ExactSensorFromSetting(const QString& text)
{
    // An empty or non-numeric setting names no known sensor: -1, as an out-of-range one.
    const std::optional<double> value = quello::ParseLeadingNumber(text.toStdString());
    if (!value)
        return -1;
    return QCU_Prefs::SensorModelFromSetting(quello::TruncToInt<std::int64_t>(*value));
}

void UtilityApp::LoadAllCurvesWhenSuiteIsIdle()
{
    // Loading curves while the main calibration program or the display-analysis
    // program measures would change what the sensor sees: wait until both are free.
    utility::UtilitySubsystems& subsystems = *fSubsystems;
    if (!subsystems.MerloIsRunning(*this) && !subsystems.TarselIsRunning(*this)) {
        // Switched off, not destroyed: this may be the timer's own action running.
        if (mDeferredCurveLoad)
            mDeferredCurveLoad->setMode(qtimer::Timer::Mode::Off);
        subsystems.MyLoadAllLUTs(*this, true);
        return;
    }
    if (!mDeferredCurveLoad) {
        mDeferredCurveLoad = std::make_unique<qtimer::Timer>([this] { LoadAllCurvesWhenSuiteIsIdle(); });
        mDeferredCurveLoad->setPeriod(kDeferredCurveLoadRetryMs);
    }
    if (mDeferredCurveLoad->mode() == qtimer::Timer::Mode::Off)
        mDeferredCurveLoad->setMode(qtimer::Timer::Mode::Multiple);
}

void UtilityApp::Event_Close()
{
    mRunningCopyDoor.reset();
    Globals::gPrefs.reset();
    StatusLogAdd(UtilityStringsCHANGED::kAppExited());
}

bool UtilityApp::Event_UnhandledException(const std::exception& error)
{
    HandleExceptionByCode(error, fMyModuleNumber, 0, true);
    return true;
}

bool UtilityApp::_FileQuit_Action()
{
    DoQuit(QString());
    return false;
}

void UtilityApp::DoQuit(const QString&)
{
    mRunningCopyDoor.reset();
    if (fMutex && fMutexEntered) {
        fMutex->unlock();
        fMutex.reset();
    }
    fQuitting = true;
    RequestQuit(0);
}

void UtilityApp::RequestQuit(int exitCode)
{
    mExitCode = exitCode;
    // During start-up the boxes it holds are shown first (Event_Open asks then).
    if (!mHoldingBoxes && hooks.quit)
        hooks.quit(exitCode);
}

void UtilityApp::CheckStartupKey()
{
    if (ControlKeyDown())
        DoBeep();
}

void UtilityApp::FoldersInit()
{
    const QString& app = qui::checked(fAppFolder.isNull() ? nullptr : &fAppFolder, "fAppFolder");
    fSupportFolder = QString::fromStdString(qfolders::supportFolder(app.toStdString()));
    fResourcesFolder = QString::fromStdString(qfolders::supportResourcesFolder(app.toStdString()));
    fWorkingSpacesFolder = QString::fromStdString(qfolders::workingSpacesFolder(app.toStdString()));
}

bool UtilityApp::ControlKeyDown() const
{
    return hooks.controlKeyDown && hooks.controlKeyDown();
}

QDateTime UtilityApp::Now() const
{
    const auto since = qclock::Clock::instance().now().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void UtilityApp::RunModal(qui::Window& window)
{
    if (hooks.runModal)
        hooks.runModal(window);
    else
        window.ShowModal();
}

void UtilityApp::DoBeep()
{
    utility::Sounds().Beep();
}

void UtilityApp::DoCenterOnMainScreen(QWidget* window, bool halfway)
{
    qui::DoCenterOnMainScreen(window, halfway);
}
