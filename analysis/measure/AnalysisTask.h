#pragma once
// What the six analysis tests share on top of the thread base: their readings
// through the program's sensor front end, the display under test, the results
// document of their own run, and the way a run ends when a reading fails.

#include "analysis/colormath/XYZColor.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestWindows.h"

#include <QString>

#include <memory>
#include <stdexcept>

class Curvant;

namespace measure {

// A failure that ends a run with a message to the user (a reading the sensor
// could not take, a display that gave no light), not a program error.
class RunFailure : public std::runtime_error {
public:
    RunFailure(const std::string& what, QString message) : std::runtime_error(what), mMessage(std::move(message)) {}
    const QString& message() const { return mMessage; }

private:
    QString mMessage;
};

// The user's texts of those failures.
QString SensorFailedText(std::int64_t status);
QString NoWhiteLightText();

// The stage a worker posts when its run failed; its "message" holds the text.
inline constexpr std::int64_t kRunFailedStage = -1;

class AnalysisTask : public Task {
public:
    // While the worker lives, steps wait in the queue or a step's handler runs
    // (the tests that run on the main thread do all their work there).
    bool Busy() const { return IsAlive() || PendingEvents() > 0 || mStepDepth > 0; }

    // One reading of the program's sensor front end, taken while nothing of the
    // program covers the measured patch (ReadUncovered). Throws RunFailure when the
    // reading cannot be taken.
    static XYZColor Measure();
    // The patch colour shown at once, the calling thread asleep for the wait, then
    // one reading.
    static XYZColor Measure(Color color, std::int64_t waitMs);
    static XYZColor Measure(const NSColor& color, std::int64_t waitMs);

protected:
    // The worker sequence; a RunFailure ends it and the run (see FailRun).
    virtual void Body() = 0;
    // The UI side of one step; main thread.
    virtual void Step(const Dictionary& arguments) = 0;
    // Forgets the test in the global that holds the running test.
    virtual void DropRunningTest() = 0;

    // The display under test (globals.gGamma); std::logic_error when there is none.
    static std::shared_ptr<Curvant> Gamma();
    // The results document of this task's run.
    QDomDocument& Document() const;
    // Main thread: ends the run after a failure: the run's later steps do nothing,
    // the curves come back, the windows close, the user sees why, and the main
    // window shows its start page.
    void FailRun(const QString& message);

private:
    void Event_Run() final;
    void Event_UpdateUI(const Dictionary& arguments) final;

    int mStepDepth = 0; // main thread
};

} // namespace measure
