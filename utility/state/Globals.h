#pragma once
// The utility's process-wide state: the settings store, the busy semaphore, the
// calibration plug-in's display tracker, the main calibration program found at
// start-up and the three diagnostic switches of the configuration flags file.
// Everything runs on the utility's one thread; nothing here locks.

#include <QString>

#include <memory>

class QCU_Prefs;
class CurvantTracker; // the calibration plug-in's display tracker (defined by the display monitor)

namespace Globals {

// The framework's counting semaphore, used only without waiting: it keeps the
// timers, the menu commands and the tracker replacement from overlapping.
class Semaphore {
public:
    explicit Semaphore(int count) : mCount(count) {}
    // Takes one count when one is free; answers whether it did.
    bool TrySignal();
    void Release();
    int Count() const { return mCount; }

private:
    int mCount;
};

// The settings store; created by start-up, released when the program closes.
extern std::unique_ptr<QCU_Prefs> gPrefs;
// The busy lock, count 1; created by start-up.
extern std::unique_ptr<Semaphore> gSemaphore;
// The display tracker; replaced as a whole by the display monitor.
extern std::shared_ptr<CurvantTracker> gGammaTracker;
// The main calibration program's bundle; empty when none was found.
extern QString gMainApp;
extern QString gMainAppName;
extern QString gLaunchAppName;

// The switches of the configuration flags file; only ever turned on.
extern bool DEBUG_;
extern bool gLogFile;
extern bool gPlaySounds;

// Speaks the text while DEBUG_ is on; otherwise does nothing.
void BugSpeak(const QString& text);
// Plays the program's "click.wav" (the timers call it while gPlaySounds is on).
void PlayClick();
// True when the main calibration program found is the newest generation's, "Quello".
bool IsQuelloR();
// The suite's analysis program, found beside the utility when no main calibration
// program is installed. It launches like one but calibrates nothing.
inline constexpr const char* kAnalysisProgramFile = "QuelloTarsel";
// Whether the main program found can take a one-click calibration: a main
// calibration program reads the command files; the analysis program does not,
// and with no program found nothing can.
bool MainAppCalibrates();
// count line feeds; empty for a count below 1.
QString LineFeed(long long count);
// One double quote.
QString quoteChar();

// Puts every global back to its initial value (tests; the program never calls it).
void ResetForTesting();

} // namespace Globals
