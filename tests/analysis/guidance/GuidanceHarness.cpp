/*
 * Sets up a fresh measuring world for each guidance test and presses the buttons a user would
 * press. Reset closes what is left over, then installs a new recording main window, a message box
 * handler and, once per process, a virtual timer service. AnswerEach queues answers, and a timer
 * on the main thread looks for the named windows and answers each showing once. Answers therefore
 * run only while the test lets the main thread process events.
 */
#include "tests/analysis/guidance/GuidanceHarness.h"

#include "analysis/guidance/GuidanceTestWindows.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/measure/Task.h"
#include "platform/clock/Clock.h"
#include "platform/timer/TimerService.h"
#include "shared/ui/MessageBox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>

#include <gtest/gtest.h>

namespace guidancetest {

namespace {

std::shared_ptr<RecordingMain> gMain;
std::vector<QString> gMessages;

} // namespace

void CloseAll()
{
    // Comes first, so that no waiting answer presses a button while the events below are
    // processed.
    ForgetAnswers();
    measure::KillAllTasks(); // a worker a failed test left behind
    guidance::CloseGuidanceOnMainClose();
    // Outside an event loop processEvents does not carry out deferred deletions, so they are sent
    // explicitly. Several passes catch deletions queued by the pass before.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

TestRun Reset()
{
    // The application must exist before any window or timer is made.
    testsupport::ensureApplication();
    measuretest::World& world = measuretest::World::Get();
    CloseAll();
    world.Reset();
    // The patch window's pauses pass on virtual timers of their own clock: the
    // engine's clock moves only with the engine's own waits.
    static qtimer::VirtualTimerService* timers = [] {
        static qclock::FakeClock pauseClock;
        auto* service = new qtimer::VirtualTimerService(pauseClock);
        qtimer::TimerService::setInstance(service);
        return service;
    }();
    (void)timers;
    gMain = std::make_shared<RecordingMain>();
    measure::SetTestWindows(std::make_shared<guidance::GuidanceTestWindows>(gMain));
    gMessages.clear();
    // Every message box counts as answered with OK at once, so no test blocks on one.
    qui::setMsgBoxHandler([](const QString& message, int, const QString&) {
        gMessages.push_back(message);
        return int(qui::kMsgOK);
    });
    return {world, *gMain, gMessages};
}

qdisplay::Rect DisplayBounds()
{
    return measuretest::World::Get().display().bounds;
}

namespace {

// Counts the showings of the windows it watches, so that a window shown again
// is answered again.
class ShowCounter final : public QObject {
public:
    // Returns false so that the watched window still receives its events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows[watched];
        return false;
    }
    std::map<QObject*, int> shows;
};

// One answer still to give; index is its place, from 0, within its AnswerEach call and is handed
// to check.
struct Pending {
    QString window;
    QString button;
    int index;
    std::function<void(testsupport::Window&, int)> check;
};

struct Answerer {
    ShowCounter counter;
    std::deque<Pending> pending;
    std::map<QString, std::pair<QObject*, int>> answered; // name -> window, showing
    QTimer timer;

    Answerer()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
    }

    void Poll()
    {
        // Gives at most one answer per tick and takes the first entry whose window is up in a
        // showing not yet answered.
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            // Only the first pending answer of each name may run.
            if (std::any_of(pending.begin(), it, [&](const Pending& p) { return p.window == it->window; }))
                continue;
            const auto found = testsupport::WindowDriver::tryFind(it->window);
            if (!found)
                continue;
            QWidget* w = found->widget();
            if (!counter.shows.count(w)) {
                w->installEventFilter(&counter);
                // The current showing counts as 0. Hidden and shown again, the window has 1, which
                // differs from the recorded pair and so asks for a new answer.
                counter.shows[w] = 0;
                // A new window may come at the address of a deleted one.
                QObject::connect(w, &QObject::destroyed, [this, w] {
                    counter.shows.erase(w);
                    for (auto& entry : answered)
                        if (entry.second.first == w)
                            entry.second.first = nullptr;
                });
            }
            const int showing = counter.shows[w];
            const auto last = answered.find(it->window);
            if (last != answered.end() && last->second == std::make_pair(static_cast<QObject*>(w), showing))
                continue; // the showing answered already is still up
            // The entry is copied, removed and recorded before check and press run: either may
            // process events, and a nested Poll must neither give the same answer again nor
            // disturb an iterator still in use.
            Pending current = *it;
            pending.erase(it);
            answered[current.window] = {w, showing};
            testsupport::Window window(w);
            // An exception must not escape into Qt's event handling, so it becomes a test failure,
            // and the window is hidden.
            try {
                if (current.check)
                    current.check(window, current.index);
                window.press(current.button);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "answering " << current.window.toStdString() << ": " << e.what();
                w->hide();
            }
            return;
        }
    }
};

Answerer& Answers()
{
    // Never deleted, so its timer is not destroyed after the application at exit.
    static Answerer* answerer = new Answerer();
    return *answerer;
}

} // namespace

void AnswerEach(testsupport::WindowDriver&, const QString& window, const QString& button, int n,
                std::function<void(testsupport::Window&, int)> check)
{
    Answerer& a = Answers();
    for (int i = 0; i < n; ++i)
        a.pending.push_back({window, button, i, check});
    a.timer.start();
}

bool AllAnswered()
{
    // An entry leaves the queue before its button is pressed, so this can be true while the last
    // answer is still running.
    return Answers().pending.empty();
}

void ForgetAnswers()
{
    Answers().pending.clear();
    // Forgets which showings were answered, so the next test's answers are not held back by them.
    // The show counts stay, since their event filters remain installed.
    Answers().answered.clear();
}

} // namespace guidancetest
