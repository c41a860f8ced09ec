#pragma once
// The display-analysis program's global objects and flags, and the start and end
// of the global state. Subsystems built elsewhere (the calibration plug-in's
// display tracker, the sensor front end, the test threads) are held by reference
// only; the start-up reaches the plug-in through DisplayServices, which the shell
// fills in before calling Constructor.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QDomDocument;
class QWidget;
class XmlPreferences;
class QCU_Prefs;
class MathUtils;
class CurvantTracker;
class Curvant;
class Measurements;
class GammutThread;
class UniformityThread;
class ContrastThread;
class OSDThread;
class CalibrationAccuracyThread;

namespace globals {

// The company folder of every per-user file of this program.
inline constexpr const char* kCompanyName = "Veltrano";

inline std::shared_ptr<XmlPreferences> gNewPrefs;
inline std::shared_ptr<QCU_Prefs> gQCU_Prefs;
inline std::shared_ptr<CurvantTracker> gGammaTracker;
inline std::shared_ptr<Curvant> gGamma;
inline std::shared_ptr<MathUtils> gMath;
inline std::shared_ptr<Measurements> gmeasure;
inline std::shared_ptr<QDomDocument> gReportXML;
// Read by the measurement threads at every reading, hence atomic.
inline std::atomic<std::int64_t> gSensorMode{2};
inline QString gSensorSerial;
// 1 gamut, 3 tone response, 4 contrast, 5 display settings, 6 colour accuracy.
inline std::int64_t currentthread = 0;
inline std::shared_ptr<GammutThread> gammut;
inline std::shared_ptr<UniformityThread> uniformity;
inline std::shared_ptr<ContrastThread> contrast;
inline std::shared_ptr<OSDThread> osd;
inline std::shared_ptr<CalibrationAccuracyThread> calibrationAccuracy;
// Path of the chosen file of reference colours.
inline QString mCalibrationAccuracyFile;
inline bool MeasureLuminanceOnlyOnce = false;
inline bool MeasureOSDonce = false;
inline QString Displayname;
inline bool gbFirstPage = false;

// What the start-up needs of the calibration plug-in and the display database.
struct DisplayServices {
    std::function<std::shared_ptr<CurvantTracker>()> createTracker;
    std::function<void(CurvantTracker&, std::int64_t)> initialize;
    std::function<std::shared_ptr<Curvant>(CurvantTracker&)> currentGammaObject;
    std::function<void(const QString& company, const QString& applicationFolder)> writeDatabase;
};
void SetDisplayServices(DisplayServices services);

// Loads the settings, makes the display tracker (once) and the display under
// test, and writes the display database. Errors of the plug-in and the database
// writer (or missing DisplayServices, std::logic_error) reach the caller.
void Constructor();
// After a display was plugged in, unplugged or turned off: a new display tracker
// for the displays active now, its current display, and the display database
// written for them, as at the start. False (nothing changed) without the services.
bool ReloadDisplays();
// Drops the display tracker.
void Destructor();
// Creates gNewPrefs on this program's settings file; the file is read,
// completed with the defaults and written.
void LoadPreferencesMonitor();

// Return or Enter pushes the window's default button, Escape its cancel button.
// True when a button was pushed.
bool ProcessKeyDown(QWidget* window, const QString& key);
// kind 0: the first enabled default button; kind 1: the first enabled cancel
// button, in control order. Qt has no cancel button of its own: a button counts
// as one when its property kCancelButtonProperty is true or when it has the
// reject role in a dialog button box.
bool PushNormalButton(QWidget* window, std::int64_t kind);
inline constexpr const char* kCancelButtonProperty = "cancelButton";

// Shows the message only; the other arguments are not used.
void DisplayError(const QString& message, std::int64_t errorCode, const QString& className,
                  const QString& methodName, bool flag, std::int64_t level);

// The program's name: the executable's display name without its extension and
// without the product's short word "Tarsel".
QString GetApplicationName();
// The same rule on a given display name ("Quello Tarsel.app" gives "Quello").
QString ApplicationNameFromDisplayName(const QString& displayName);
QString GetApplicationNameForTarselPrefsFolder();
QString GetApplicationNameForTitle();
// <Preferences>/<company>/<application without "Tarsel">/Tarsel, created when missing;
// empty when there is no settings folder.
QString GetFolderItemForTarselReports(const QString& company, const QString& application);

} // namespace globals

// The program's one file type.
struct FileType {
    QString name;
    QString extension;
    QString macCreator;
    QString macType;
    QString mimeType;
    QString conformance;
};

namespace FileTypes1 {
const FileType& Xml();
const std::vector<FileType>& All();
} // namespace FileTypes1
