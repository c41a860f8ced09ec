#include "analysis/measure/AnalysisTask.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/Measurements.h"
#include "analysis/measure/StepSleep.h"
#include "analysis/measure/UncoveredReading.h"
#include "analysis/state/globals.h"
#include "shared/settings/LocalizedText.h"

#include <QDomDocument>

#include <limits>

namespace measure {

QString SensorFailedText(std::int64_t status)
{
    return quello::FillEvery(QStringLiteral("The sensor could not take a reading (error #1). Check that the sensor is "
                                            "connected and run the tests again."),
                             QStringLiteral("#1"), QString::number(status));
}

QString NoWhiteLightText()
{
    return QStringLiteral("The sensor measured no light on the white patch. Place the sensor on the patch and run "
                          "the test again.");
}

namespace {

// What a run stopped while its patch was shown (the display went, the window
// could not lie over it) reads instead of a reading: nothing is measured once the
// test no longer shows its patch where it measures. Its readings are dropped.
XYZColor Unmeasured()
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    return {none, none, none};
}

// The run of the calling worker, else (a test measuring on the main thread) the run in force.
bool RunStopped()
{
    const Task* task = Task::Current();
    return task != nullptr ? task->Stopped() : StopThread();
}

} // namespace

XYZColor AnalysisTask::Measure()
{
    if (!globals::gmeasure)
        throw RunFailure("no sensor front end", SensorFailedText(0));
    ReadingSurroundings surroundings;
    surroundings.read = [] {
        try {
            return globals::gmeasure->Measure();
        } catch (const SensorError& e) {
            throw RunFailure(e.what(), SensorFailedText(e.status()));
        }
    };
    surroundings.coveredBy = [] { return Windows().Patch().CoveredBy(); };
    surroundings.repaint = [] { Windows().Patch().Refresh(true); };
    surroundings.stopped = RunStopped;
    return ReadUncovered(surroundings);
}

XYZColor AnalysisTask::Measure(Color color, std::int64_t waitMs)
{
    PatchWindow& patch = Windows().Patch();
    patch.patchcolor = color;
    patch.Refresh(true);
    SleepInStepMs(waitMs);
    if (RunStopped())
        return Unmeasured();
    return Measure();
}

XYZColor AnalysisTask::Measure(const NSColor& color, std::int64_t waitMs)
{
    PatchWindow& patch = Windows().Patch();
    patch.patchcolorNS = color;
    patch.Refresh(true);
    SleepInStepMs(waitMs);
    if (RunStopped())
        return Unmeasured();
    return Measure();
}

std::shared_ptr<Curvant> AnalysisTask::Gamma()
{
    if (!globals::gGamma)
        throw std::logic_error("no display under test");
    return globals::gGamma;
}

QDomDocument& AnalysisTask::Document() const
{
    std::shared_ptr<QDomDocument> document = Run_()->Document();
    if (!document)
        throw std::logic_error("the run has no results document");
    return *document;
}

void AnalysisTask::Event_Run()
{
    try {
        Body();
    } catch (const RunFailure& failure) {
        UpdateUI({Where(kRunFailedStage),
                  {QStringLiteral("message"), failure.message()}});
    }
}

void AnalysisTask::Event_UpdateUI(const Dictionary& arguments)
{
    std::int64_t stage = 0;
    if (StageOf(arguments, stage) && stage == kRunFailedStage) {
        FailRun(arguments.Lookup(QStringLiteral("message")).toString());
        return;
    }
    ++mStepDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{mStepDepth};
    Step(arguments);
}

void AnalysisTask::FailRun(const QString& message)
{
    if (Stopped())
        return; // cancelled meanwhile: the Cancel has closed everything
    Run_()->Cancel();
    TestWindows& windows = Windows();
    windows.ProgressClose();
    windows.Patch().Close();
    windows.TargetClose();
    if (globals::gGamma)
        SwitchCurvesOn(*globals::gGamma);
    DropRunningTest();
    // The main window first: the box that says why stands over it.
    windows.MainSetPage(0);
    windows.MainShow();
    windows.DoAlert(message, false, false);
}

} // namespace measure
