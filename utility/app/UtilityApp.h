#pragma once
// The utility's application object: one instance for the whole run, reached
// through App(). Message boxes go through qui::MsgBox. Its properties hold the long-lived state the utility's
// subsystems share; its operations are the shell's own (start-up and quit,
// flags file, log and status log, exception reports, alerts, prompts, About box,
// version texts, process visibility and text operations).
//
// The operations of the other subsystems (status menu, monitors, display
// monitor, profile browser) live with those subsystems as functions over
// UtilityApp&; start-up reaches them through utility::UtilitySubsystems.
//
// Everything runs on the main thread.

#include "utility/app/ProcessVisibility.h"
#include "utility/app/Subsystems.h"

#include "shared/ui/MessageBox.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class AlertDialog;
class ButtonPushTimer;
class SplashScreen;
class QWidget;

namespace qtimer {
class Timer;
}
namespace qsync {
class NamedMutex;
}
namespace utility {
class RunningCopyDoor;
}
namespace qui {
class Window;
}

class UtilityApp {
public:
    UtilityApp();
    // Writes the closing log line of the run.
    ~UtilityApp();
    UtilityApp(const UtilityApp&) = delete;
    UtilityApp& operator=(const UtilityApp&) = delete;

    // ---- Hooks of the platform around the object (tests replace them) ----
    struct Hooks {
        // The framework's quit request: returns; the event loop ends afterwards.
        std::function<void(int exitCode)> quit;
        // Runs a window modally until it hides (qui::Window::ShowModal by default).
        std::function<void(qui::Window& window)> runModal;
        // The Control key's asynchronous state.
        std::function<bool()> controlKeyDown;
        // The folder that holds the program ("the folder item of the empty path").
        std::function<QString()> programFolder;
        // The executable's creation and modification times for the log's build line.
        std::function<std::pair<QDateTime, QDateTime>()> executableTimes;
        // Called at the start of each numbered start-up step (tests record the order).
        std::function<void(int step)> step;
        // Called inside the log's guarded section before each line is written;
        // tests make it throw to see the log's own error report.
        std::function<void()> logFault;
    };
    Hooks hooks;

    // The subsystems start-up calls; defaults do nothing. Not owned.
    utility::UtilitySubsystems* fSubsystems = nullptr;
    // Process visibility; the Qt implementation unless replaced. Not owned.
    utility::ProcessVisibility* fProcess = nullptr;

    // ---- Properties (Part order kept where it matters to readers) ----
    std::int64_t f3DLutChromaPercent = 0;
    std::int64_t f3DLutColorSpace = 0;
    std::int64_t f3DLutRes = 0;
    bool f3DLutUseCalibrationLUTs = false;
    bool f3DLutUseLightnessMapping = false;
    QString fAppFolder; // null: none
    QString fAppName;
    bool fChangedScreenParameters = false;
    std::int64_t fCurrentAmbientAverageVal = 0;
    bool fDoingProfileManagement = false;
    bool fDSA = false;
    std::int64_t fExactSensor = 0;
    QString fExportFolder; // null: none
    std::int64_t fFirstOneClickCommand = 0;
    std::int64_t fFirstOneClickRecalCommand = 0;
    bool fIsActive = false;
    bool fIsInRLSSet = false;
    bool fIsOpening = false;
    bool fIsShown = false;
    std::int64_t fLastOneClickCommand = 0;
    std::int64_t fLastOneClickRecalCommand = 0;
    std::unique_ptr<utility::SubsystemObject> fMacWorkspaceNotifications;
    std::int64_t fMenuIconAmbient = 0;
    std::int64_t fMenuIconCertified = 0;
    std::int64_t fMenuIconCode = 0;
    std::int64_t fMenuIconLUT = 0;
    std::int64_t fMenuIconRecal = 0;
    std::unique_ptr<utility::DisplayConfigurationMonitor> fMonitorMonitors;
    std::unique_ptr<qsync::NamedMutex> fMutex;
    std::unique_ptr<qsync::NamedMutex> fMutexBusy;
    bool fMutexBusyEntered = false;
    bool fMutexEntered = false;
    std::unique_ptr<qsync::NamedMutex> fMutexTarsel;
    std::unique_ptr<qsync::NamedMutex> fMutexMerlo;
    std::int64_t fMyModuleNumber = 0;
    std::unique_ptr<utility::SubsystemObject> fMyNSApplicationDelegateMBS;
    std::vector<bool> fOneClickIsCalibrated;
    QStringList fOneClickNames;
    QString fProfileListWidths;
    QWidget* fProfileManagement = nullptr;
    bool fPSN = false; // the process serial number was had at start-up
    bool fQuitting = false;
    std::unique_ptr<utility::HostCallbacks> fHqA;
    QString fResourcesFolder;
    bool fRLSOn = false;
    bool fSavedMerloStatus = false;
    std::int64_t fSortColumn = 0;
    std::int64_t fSortDirection = 0;
    QDateTime fStartTime;
    QString fStatusAmbient;
    QString fStatusCalibration;
    QString fStatusCertified;
    QString fStatusLog;
    QString fSupportFolder;
    std::unique_ptr<utility::SubsystemTimer> fTimerAmbientLight;
    std::unique_ptr<utility::SubsystemTimer> fTimerCertification;
    std::unique_ptr<utility::SubsystemTimer> fTimerCommand;
    std::unique_ptr<ButtonPushTimer> fTimerDialogButtonPush;
    std::unique_ptr<utility::SubsystemTimer> fTimerLUTLoad;
    std::unique_ptr<utility::SubsystemTimer> fTimerRecalReminder;
    bool fUserCancel = false;
    bool fWakingFromSleep = false;
    double fWhatsNewExpiration = 0.0;
    bool fWhatsNewExpired = false;
    QString fWhatsNewReason;
    bool fWhatsNewShow = false;
    std::unique_ptr<utility::SubsystemTimer> fWhatsNewTimer;
    QString fWhatsNewURL;
    double fWhatsNewVersionCurrent = 0.0;
    double fWhatsNewVersionLastSeen = 0.0;
    QString fWorkingSpacesFolder;
    SplashScreen* m_SplashScreen = nullptr; // owned; see DoAbout

    // ---- Start-up and quit ----
    // The 37 steps of start-up. Returns early after a quit request. A box that only
    // informs (a message box with OK alone, the settings store's alert, an error
    // report) waits until the steps are done: nothing the user has not answered
    // yet holds back the curve load.
    void Event_Open();
    // While start-up runs, keeps show for its end and answers true; otherwise false.
    bool HoldStartupBox(std::function<void()> show);
    void Event_Close();
    bool Event_CancelClose() { return false; }
    void Event_Activate() { fIsActive = true; }
    void Event_Deactivate() { fIsActive = false; }
    void Event_EnableMenuItems() {}
    // Reports with the location fMyModuleNumber:000 and ends the program.
    bool Event_UnhandledException(const std::exception& error);
    bool _FileQuit_Action();
    // Leaves the single-instance mutex, marks the program as quitting and asks to quit with 0.
    void DoQuit(const QString& message);
    void CheckStartupKey();
    void FoldersInit();
    // The exit code of the quit asked for last (-1: none yet).
    int RequestedExitCode() const { return mExitCode; }
    // The sensor model of the setting "exactSensor": 0 to 3, anything else -1.
    static std::int64_t ExactSensorFromSetting(const QString& text);
    // How often the start-up curve reload looks again while another program of the suite runs.
    static constexpr std::int64_t kDeferredCurveLoadRetryMs = 10000;
    // How long a second start waits for the running copy's answer.
    static constexpr std::int64_t kRunningCopyAnswerLimitMs = 5000;

    // ---- Flags file, log, status log ----
    void FlagsInit();
    void LogInit();
    void LogWrite(const QString& text, bool addTime, std::int64_t linesBefore, std::int64_t linesAfter);
    void StatusLogAdd(const QString& text);
    // The program's settings folder (where the flags file and the log lie).
    QString SettingsFolder() const;

    // ---- Exception reports ----
    // Shows the report and asks to end the program with exit code 1; the caller then returns.
    void HandleExceptionByCode(const std::exception& error, std::int64_t moduleNumber, std::int64_t methodNumber,
                               bool fatal);
    // The report's message: text, kind, error number, message, "[mmm:nnn]", "", "Stack", frames.
    QString ExceptionReportText(const std::exception& error, std::int64_t moduleNumber,
                                std::int64_t methodNumber) const;

    // ---- Alerts, prompts, About box, version ----
    // Answers whether the user cancelled. The automatic dismissal answers OK, or
    // Cancel with dismissAsCancel.
    bool DoAlert(const QString& text, bool withDontShowBox, bool withCancel, bool autoDismiss,
                 bool dismissAsCancel = false);
    bool DoTextPrompt(const QString& prompt, bool withCancel, std::int64_t screen);
    bool DoTextPromptWithReply(const QString& prompt, QString& reply, bool withCancel, std::int64_t screen);
    void DoAbout(bool onStartup, bool showUserName);
    QString GetVersionString(const QString& templ);
    void GetStageStrings(QString& stageLetter, QString& stageName);
    // The alert shown last (hidden once answered); null before the first.
    AlertDialog* CurrentAlert() const { return mAlert.get(); }

    // ---- Process visibility, event pumping, text operations ----
    void AddArchitectureToTitle(QString& title);
    void AllowEventsFor(std::int64_t ticks);
    void DoActivate();
    void DoSetVisibility(bool visible);
    void DoToggleVisibility();
    bool IsMyProcessVisible();
    QWidget* FirstVisibleWindow();
    QString resourcesFolder();
    QString GetOSUserName();
    bool DoFixNameForChar(QString& name, const QString& c);
    bool DoStripIllegalChars(QString& name);
    void ReplaceBullets(QWidget* label);
    QString ReplaceLineFeeds(const QString& text);
    QString RestoreLineFeeds(const QString& text);
    void DoQuitIfMissingFolder(const QString& folder, const QString& name);

    // ---- Status item (through the status menu) ----
    void DoSetMenuIcon(std::int64_t ambient, std::int64_t lut, std::int64_t recal, std::int64_t certified)
    {
        fSubsystems->DoSetMenuIcon(*this, ambient, lut, recal, certified);
    }

    // ---- Shared with the display-analysis program ----
    void DoBeep();
    void DoCenterOnMainScreen(QWidget* window, bool halfway);

private:
    void OpenSteps();
    void BeginHoldingBoxes();
    // waitForUser: the start-up ends in a quit, and each box is waited for.
    void ShowHeldBoxes(bool waitForUser);
    void RequestQuit(int exitCode);
    // The start-up curve reload, deferred while "QuelloC" or "QuelloCTarsel" is held.
    void LoadAllCurvesWhenSuiteIsIdle();
    void RunModal(qui::Window& window);
    bool ControlKeyDown() const;
    QDateTime Now() const;

    int mExitCode = -1;
    bool mHoldingBoxes = false;
    bool mHeldBoxesWait = false;
    std::vector<std::function<void()>> mHeldBoxes;
    qui::MsgBoxHandler mMsgBoxBeforeStartup;
    std::unique_ptr<qtimer::Timer> mDeferredCurveLoad;
    std::unique_ptr<utility::RunningCopyDoor> mRunningCopyDoor;
    bool mLogWarningShown = false;
    std::unique_ptr<AlertDialog> mAlert; // w_alertDialog
    // Alerts replaced while their calls still wait; let go when the outermost call returns.
    std::vector<std::unique_ptr<AlertDialog>> mRetiredAlerts;
    int mAlertDepth = 0;
    std::vector<std::unique_ptr<SplashScreen>> mAboutBoxes;
    QString mResourcesFolder;
    utility::UtilitySubsystems mNoSubsystems;
    std::unique_ptr<utility::WindowProcessVisibility> mWindowVisibility;
};

// The application object in use; null before one exists.
UtilityApp* AppOrNull();
// The application object; throws NilObjectException when none exists.
UtilityApp& App();
// Makes an object the one App() answers (the object's constructor does it).
void SetApp(UtilityApp* app);

// Runs body; a failure inside it is reported with the two location numbers
// (which ends the program) and not passed on.
template <class Body>
void ReportingFailures(std::int64_t moduleNumber, std::int64_t methodNumber, Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        if (UtilityApp* app = AppOrNull())
            app->HandleExceptionByCode(e, moduleNumber, methodNumber, true);
    }
}
