#pragma once
// The display-analysis program's application object. The Qt application object is
// a qui::Application (main.cpp); App holds the program's own logic around it as one
// object per process, reached as App:: from every part of the program:
//   - start-up (Event_Open), the one way out (DoQuit) and the Close event;
//   - the single-instance mutex "QuelloCTarsel" and the probe of "QuelloCBusy";
//   - the sensor and backlight options derived from the settings;
//   - the unhandled-error report;
//   - theme colours, placement, beep, icon, folder delete and page setup;
//   - the About window, the alert and the text prompt.
//
// What other parts of the program supply is reached through hooks, filled before
// Event_Open runs: the main window (showMainWindow), the menu bar (installMenuBar),
// the plug-ins' display services (globals::SetDisplayServices), and the error
// report's writing and sending (writeErrorReport, sendErrorReport).

#include "shared/ui/RuntimeException.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QPageLayout;
class QWidget;

#include "platform/sync/NamedMutex.h"

// What the unhandled-error report hands to the error record.
struct ErrorReportFacts {
    std::int64_t number = 0;
    QString message;
    QString place;
    QString type;
    QStringList stack;    // readable lines, outermost first
    QStringList rawStack; // the captured frames as they are
};

class App {
public:
    // ---- start-up and shut-down ---------------------------------------------

    // The Open event. A failure passes to the caller (main hands it to
    // Event_UnhandledException).
    static void Event_Open();
    static void Event_Close();
    static void DoQuit();
    static bool _FileQuit_Action();

    // The quit request of DoQuit: by default QCoreApplication::exit(code), and the
    // exit code remembered for a quit asked for before the event loop runs.
    static inline std::function<void(int code)> quitRequest;
    // The exit status requested by the last DoQuit or fatal report; -1 while none was.
    static int RequestedExitCode();
    // Asks the framework to end the program with this status.
    static void RequestQuit(int code);

    // Shows the main window and answers it (the main window's own module fills this).
    static inline std::function<QWidget*()> showMainWindow;
    // Makes and installs the menu bar.
    static inline std::function<void()> installMenuBar;
    // Cancels the running share uploads (ShareInfo.CleanUpThreads).
    static inline std::function<void()> cleanUpUploads;

    static inline bool fQuitting = false;
    static inline bool fMutexEntered = false;
    static inline std::unique_ptr<qsync::NamedMutex> fMutex;
    // The measurement abort flag of the run in force (measure::StopThread).
    static bool stopThread();
    static void setStopThread();

    static bool UtilityRunning();
    // Pauses for ticks sixtieths of a second through the timer service; inside a
    // paint handler it returns at once (a paint handler never runs a nested loop).
    static void AllowEventsFor(std::int64_t ticks);
    // The Resources folder beside the executable's folder; none when not found.
    static std::optional<QString> resourcesFolder();
    static void AddArchitecureToTitle(QString& title);

    static QString kCompanyName();
    static QString kAppNameSub();
    static QString kCompanyNameSub();

    // ---- sensor and backlight options ---------------------------------------

    static inline std::int64_t m_exactSensor = 0;
    static inline bool fHasOLEDDisplayType = false;
    static inline bool fHasMiniLEDDisplayType = false;
    static inline bool fHasHighBrightnessDisplayType = false;
    // Start-up step 6 from the two settings; hasHighBrightness is asked only for model 3.
    static void DeriveSensorOptions(std::int64_t exactSensor, const std::function<bool()>& hasHighBrightness);
    static bool HasHighBrightness();
    static std::int64_t IndexBacklightPopupToFirmware(std::int64_t row);
    static std::int64_t IndexFirmwareToBacklightPopup(std::int64_t mode);
    static bool IsBigSurOrLaterOnIntel();
    static bool UseMeasurementAutoscaling();

    // ---- unhandled-error report ---------------------------------------------

    static bool Event_UnhandledException(qui::RuntimeException& error);
    static bool GetExceptionData(const std::exception& error, std::int64_t& number, QString& name);
    // The report text shown to the user.
    static QString UnhandledExceptionText(const qui::RuntimeException& error);
    // The readable stack lines of an exception (RuntimeExceptionExtension.CleanStack).
    static inline std::function<QStringList(const qui::RuntimeException&)> cleanStack;
    // Records and writes the report; answers the written file ("" when none).
    // The default writes ShareInfo/ReportTarsel.xml in the program's settings folder.
    static inline std::function<QString(const ErrorReportFacts&)> writeErrorReport;
    // Sends a written report (ShareInfo.SendXML with the error flag); waits for the
    // end of the transfer. Empty until an upload host exists: the report is kept.
    static inline std::function<void(const QString& file)> sendErrorReport;

    // ---- window, theme and printing services --------------------------------

    static QColor GetCustomBackColor();
    static QColor GetCustomLighterRectColor();
    static QColor GetCustomLighterUIBackColor();
    static QColor GetCustomRectColor();
    static QColor GetCustomTextColor();
    static void DoCenterOnMainScreen(QWidget* window, bool upperHalf);
    static void DoActivate(QWidget* window);
    static void DoBeep();
    static QPixmap GetQuelloIcon();
    // Deletes the folder and everything in it, never following a symbolic link;
    // answers 0 or the first error (errno) met.
    static std::int64_t DeleteEntireFolder(const QString& folder, bool continueOnErrors);
    static bool _FilePageSetup_Action();
    static bool DoPageSetup(bool showDialog);
    static QPageLayout* getPrinter();
    // The page-setup dialog; tests replace it. Answers true when accepted.
    static inline std::function<bool(QPageLayout& layout)> pageSetupDialog;

    // ---- dialogs ------------------------------------------------------------

    static bool _MenuItemAbout_Action();
    static inline bool fUserCancel = false;
    // True when the user cancelled.
    static bool DoAlert(const QString& message, bool withDontShowBox, bool withCancel);
    static bool DoTextPrompt(const QString& title, const QString& prompt, const QString& mask, QString& reply);

    // Back to the state before start-up (tests).
    static void ResetForTests();
};
