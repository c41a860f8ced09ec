#pragma once
// The real QuelloTarsel started as a process on a test's own X desktop, in a fresh
// private home (no settings, nothing the test wrote) and the default virtual world,
// with the steps a user takes on its windows: find a window, click a control at
// its layout place, type, press keys. Every wait has a limit and says what it waited
// for; every window the program shows is checked to lie wholly on the screen.

#include "tests/analysis/program/XDesktop.h"
#include "tests/support/XMapWatch.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
class ScreenReader;
}

namespace programtest {

// A window as the steps look for it: by size, by title, or by a test of both.
struct WindowMatch {
    std::string what; // for the failure message
    std::function<bool(const XWindow&)> test;
};
WindowMatch Sized(const std::string& what, int width, int height, bool utility = false);
WindowMatch Titled(const std::string& what, const QString& part);
// The question whether to stop the tests: a message box, none of the program's own
// layouts, not the Save As that ends a run and no full-screen window.
WindowMatch StopQuestion();

class ProgramUnderTest {
public:
    // The program on a screen of that size; the home is a fresh private folder.
    explicit ProgramUnderTest(QSize screen);
    // The program on a running X server whose root window has that size.
    ProgramUnderTest(const QString& display, QSize root);
    ~ProgramUnderTest();

    // The program is started as an ordinary account would start it: it obeys file
    // modes even when the tests run as root. Before start().
    void startAsOrdinaryUser() { mProgram.ordinaryUser = true; }
    // The program is started with this variable set (LANG, LC_ALL: the user's
    // language session). Before start().
    void setEnvironment(const QString& name, const QString& value) { mExtraEnvironment.insert(name, value); }

    // Empty when the run can start, else why it cannot (a tool or the program missing).
    std::optional<QString> cannotRun() const { return mCannot; }
    // Starts the program; false (with the reason in failure()) when it does not come
    // up. prepare runs first, in the fresh root (for what another program of the
    // suite would have left there); where it skips or fails the test, the program
    // is not started. With a screen reader, the program is read by it
    // (its accessibility bus is then the program's session bus).
    bool start(const std::function<void(const QString& root)>& prepare = {},
               const testsupport::ScreenReader* reader = nullptr);
    // Starts a second copy of the started program, as the same user starts it again
    // on the same desktop (its home, its environment); null where it does not start.
    // variables ("NAME=value") are the copy's beyond the started program's: a launcher's
    // startup id (DESKTOP_STARTUP_ID), say.
    std::unique_ptr<QProcess> startAnotherCopy(const QStringList& variables = {});
    QString root() const { return mRoot; }
    QString home() const { return mRoot + QStringLiteral("/home"); }
    XDesktop& desktop() { return mDesktop; }
    qint64 pid() const { return mProgram.processId(); }
    bool running() const { return mProgram.state() == QProcess::Running; }
    // Ends the program however it stands, and answers its output.
    QString stop();
    // What the program has written to its output and error so far.
    QString output();
    // Waits until the program has ended by itself and answers its exit code; none
    // when it still runs at the limit or crashed.
    std::optional<int> waitEnded(int limitMs = kStepMs);

    // Waits until a window matching is shown and answers it; records a failure
    // (what was waited for, and what was shown instead) when the limit passes.
    std::optional<XWindow> waitShown(const WindowMatch& match, int limitMs = kStepMs);
    // Waits until that window is no longer shown.
    bool waitGone(const XWindow& window, int limitMs = kStepMs);
    // Waits until no window matching is shown.
    bool waitNoneShown(const WindowMatch& match, int limitMs = kStepMs);
    // Clicks a point of a window that is shown (content coordinates).
    bool click(const XWindow& window, QPoint at);
    // Waits for the prompt, clicks its button and waits until it has gone.
    bool answer(const WindowMatch& prompt, QPoint button, int limitMs = kStepMs);
    // Opens the drop-down list of the control at a point of a window, waits for the
    // list, presses the keys in it (keysym names: "Down", "Return") and waits until
    // it has closed. The open list holds the pointer: a click sent before the
    // program has taken the keys and closed the list goes to the list, and is lost.
    bool choose(const XWindow& window, QPoint at, const QStringList& keys, int limitMs = kStepMs);

    // Every window the program showed that was not wholly on the screen, as the X
    // server reported it when it mapped the window or changed it while mapped.
    std::vector<std::string> offScreen() const;
    // How many windows the X server has mapped since the start.
    int maps() const;
    // Where the window's frame (the window itself where nothing frames it: its
    // ancestor among the root's children) lay as the server first mapped it;
    // none before that.
    std::optional<QRect> frameAtFirstMap(const XWindow& window) const;
    // What went wrong, for the test's failure message.
    const std::string& failure() const { return mFailure; }
    std::string describeShown();

    // What one of the user's steps waits for at most: the program's answer to it (a
    // window shown or closed), with what the program measures and writes on the
    // way. A step measures at most a uniformity cell's readings or a whole gamut run,
    // whose settle times come to a few seconds, and the report it then writes; the
    // longest answer took 11 s beside twice as many busy processes as cores.
    static constexpr int kStepMs = 60000;
    // What a window once shown takes to settle: the manager's frame, its place in
    // the stacking order and the keyboard focus, and the program's drawing in it.
    static constexpr int kWindowSettledMs = 30000;

private:
    std::vector<XWindow> look();
    // The checks before a start, and the watch of the server's maps.
    bool prepare();

    XDesktop mDesktop;
    std::unique_ptr<testsupport::XMapWatch> mWatch;
    // The program's process; as an ordinary user, it leaves root's file-mode
    // override behind at its start.
    class Process : public QProcess {
    public:
        bool ordinaryUser = false;

    protected:
        void setupChildProcess() override;
    };
    Process mProgram;
    QProcessEnvironment mExtraEnvironment;
    QString mOutput;
    QString mRoot;
    std::optional<QString> mCannot;
    std::string mFailure;
};

// The program's windows and the places of their controls (content coordinates).
namespace layout {
inline constexpr QSize kMain{985, 677};
inline constexpr QSize kPrompt{464, 180};
inline constexpr QSize kReview{435, 150};
// The six tiles' check boxes, top to bottom: gamut, tone response, brightness and
// contrast, white point at presets, uniformity, colour accuracy.
inline QPoint TileBox(int tile) { return {216, 165 + 70 * tile + 17}; }
inline constexpr QPoint kBeginTests{302, 603};
inline constexpr QPoint kCalibrate{844, 591};
inline constexpr QPoint kGamutStart{851, 591};
inline constexpr QPoint kUniformityStart{848, 591};
inline constexpr QPoint kToneNo{883, 591};
inline constexpr QPoint kContrastStart{837, 591};
inline constexpr QPoint kPresetsYes{759, 591};
inline constexpr QPoint kPresetName{674, 192};
inline constexpr QPoint kPresetAdd{674, 232};
inline constexpr QPoint kPresetsNext{862, 591};
inline constexpr QPoint kPlaceSensorOK{387, 146};
inline constexpr QPoint kPromptMeasure{252, 149};
// Cancel of the brightness and uniformity prompts and of the progress notice.
inline constexpr QPoint kPromptCancel{379, 149};
inline constexpr QPoint kReviewNext{350, 116};
inline constexpr QPoint kReferenceOK{379, 146};
inline constexpr QPoint kReferenceCancel{251, 146};
// The report window's buttons keep their distance to its bottom-right corner.
inline QPoint ReportButton(const QSize& window, int designLeft)
{
    return {designLeft + 50 + window.width() - 1230, 634 + 11 + window.height() - 677};
}
inline constexpr int kReportPrintLeft = 999;
inline constexpr int kReportCloseLeft = 1109;
} // namespace layout

} // namespace programtest
