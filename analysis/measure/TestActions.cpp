/*
 * Turns the presses of the main and guidance windows into starts, resumes and stops of the
 * analysis tests. A start refuses while that test is busy, then runs the object held in the test's
 * global; globals::currentthread tells a later resume or cancel which test is meant. A stop
 * cancels the whole run, not just one test, and drops the object, so BeginRun has to put a live
 * run in force before further tests can measure.
 */
#include "analysis/measure/TestActions.h"

#include "analysis/measure/CalibrationAccuracyThread.h"
#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/GammutThread.h"
#include "analysis/measure/LuminanceThread.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/measure/TestWindows.h"
#include "analysis/measure/UniformityThread.h"
#include "analysis/state/globals.h"

namespace measure {

namespace {

std::mutex gWindowsMutex;
std::shared_ptr<TestWindows> gWindows;
// The run whose document the report took (main thread).
std::weak_ptr<TestRun> gReportedRun;

// Starts a new test object in its global, unless the one held there still runs.
template <class Test>
bool StartIn(std::shared_ptr<Test>& slot)
{
    if (slot && slot->Busy())
        return false;
    // Made at the press and not reused, because a task joins the run in force when it is
    // constructed; an old object would still belong to its former run.
    slot = std::make_shared<Test>();
    return slot->Run();
}

void CloseTestWindows(TestWindows& windows)
{
    windows.Patch().Close();
    windows.TargetClose();
}

} // namespace

void SetTestWindows(std::shared_ptr<TestWindows> windows)
{
    std::lock_guard lock(gWindowsMutex);
    gWindows = std::move(windows);
}

TestWindows& Windows()
{
    std::lock_guard lock(gWindowsMutex);
    if (!gWindows)
        throw std::logic_error("the analysis tests have no windows");
    return *gWindows;
}

bool StartGamutTest()
{
    // Asked before the number is written, although StartIn asks again: a refused press must leave
    // globals::currentthread naming the test that a resume or cancel is meant for.
    if (globals::gammut && globals::gammut->Busy())
        return false;
    globals::currentthread = 1;
    return StartIn(globals::gammut);
}

bool StartUniformityTest()
{
    // globals::currentthread keeps its former value here, so RunningTest finds the uniformity test
    // through Busy, not by number.
    return StartIn(globals::uniformity);
}

bool StartContrastTest()
{
    if (globals::contrast && globals::contrast->Busy())
        return false;
    globals::currentthread = 4;
    return StartIn(globals::contrast);
}

bool StartOSDTest()
{
    if (globals::osd && globals::osd->Busy())
        return false;
    globals::currentthread = 5;
    return StartIn(globals::osd);
}

bool StartColorAccuracyTest(const QString& referenceFile)
{
    if (globals::calibrationAccuracy && globals::calibrationAccuracy->Busy())
        return false;
    globals::mCalibrationAccuracyFile = referenceFile;
    globals::currentthread = 6;
    return StartIn(globals::calibrationAccuracy);
}

bool AnswerToneNo()
{
    if (gLuminanceThread && gLuminanceThread->Busy())
        return false;
    globals::currentthread = 3;
    Windows().SetGammaPresetText(QString());
    globals::MeasureLuminanceOnlyOnce = true;
    // A new object drops the sets an earlier one gathered; MeasureToneSet keeps the object and
    // starts its worker again, so that ToneNext can report the sets together.
    gLuminanceThread = std::make_shared<LuminanceThread>();
    return gLuminanceThread->Run();
}

bool MeasureToneSet()
{
    if (gLuminanceThread && gLuminanceThread->Busy())
        return false;
    globals::currentthread = 3;
    if (!gLuminanceThread)
        gLuminanceThread = std::make_shared<LuminanceThread>();
    return gLuminanceThread->Run();
}

void ToneNext()
{
    if (gLuminanceThread) {
        // The global is emptied before the report, so a second press finds no test and only moves
        // on; the local pointer keeps the object alive until Report returns.
        std::shared_ptr<LuminanceThread> test = std::exchange(gLuminanceThread, nullptr);
        test->Report();
    }
    Windows().NextTest(3);
}

void ResumeRunningTest()
{
    // The number is not cleared when a test is dropped, hence the null checks. A press that comes
    // before the worker waits is not lost, as Resume leaves a permit for the next Suspend.
    switch (globals::currentthread) {
    case 1:
        if (globals::gammut)
            globals::gammut->Resume();
        break;
    case 4:
        if (globals::contrast)
            globals::contrast->Resume();
        break;
    case 5:
        if (globals::osd)
            globals::osd->Resume();
        break;
    case 6:
        if (globals::calibrationAccuracy)
            globals::calibrationAccuracy->Resume();
        break;
    default:
        break;
    }
}

namespace {

// The test whose worker or steps are under way, numbered as globals.currentthread
// (2: the uniformity test, which does not set it); 0 for none.
int RunningTest()
{
    if (globals::gammut && globals::gammut->Busy())
        return 1;
    if (globals::uniformity && globals::uniformity->Busy())
        return 2;
    if (gLuminanceThread && gLuminanceThread->Busy())
        return 3;
    if (globals::contrast && globals::contrast->Busy())
        return 4;
    if (globals::osd && globals::osd->Busy())
        return 5;
    if (globals::calibrationAccuracy && globals::calibrationAccuracy->Busy())
        return 6;
    return 0;
}

// The abort shared by the progress window's Cancel and StopTests: the flag, the
// curves back, the test dropped, its windows closed, the start page.
void Abort(int test)
{
    TestWindows& windows = Windows();
    // The flag goes first: it wakes the run's suspended workers, which then end, and bars their
    // late steps before the objects and windows go.
    SetStopThread();
    if (globals::gGamma)
        SwitchCurvesOn(*globals::gGamma);
    switch (test) {
    case 1:
        globals::gammut.reset();
        break;
    case 2:
        globals::uniformity.reset();
        break;
    case 3:
        gLuminanceThread.reset();
        if (globals::MeasureLuminanceOnlyOnce)
            windows.SetGammaPresetText(QString());
        break;
    case 4:
        globals::contrast.reset();
        break;
    case 5:
        globals::osd.reset();
        if (globals::MeasureOSDonce)
            windows.ClearOSDRows();
        break;
    case 6:
        globals::calibrationAccuracy.reset();
        break;
    default:
        break;
    }
    CloseTestWindows(windows);
    windows.ProgressClose();
    windows.MainSetPage(0);
    windows.MainShow();
}

} // namespace

void CancelFromProgress()
{
    SetStopThread();
    Windows().ProgressSetText(QStringLiteral("Closing"));
    Abort(static_cast<int>(globals::currentthread));
}

void StopTests()
{
    Abort(RunningTest());
}

bool TestRunning()
{
    // The report of a run stands within the last test's final step; the tests are
    // over once the run has gone to it.
    return RunningTest() != 0 && gReportedRun.lock() != CurrentRun();
}

bool FinishedTestsAtStake()
{
    // A reported run that no longer exists locks to null, which never equals the run in force, so
    // the two cannot be confused.
    const std::shared_ptr<TestRun> run = CurrentRun();
    if (run->Cancelled() || gReportedRun.lock() == run)
        return false;
    const std::shared_ptr<QDomDocument> document = run->Document();
    return document && TarselResultsDocument::HoldsTestResults(*document);
}

void RunReported()
{
    gReportedRun = CurrentRun();
}

void CancelFromOSDSettings()
{
    if (globals::currentthread != 4)
        return;
    TestWindows& windows = Windows();
    SetStopThread();
    globals::contrast.reset();
    CloseTestWindows(windows);
    windows.MainSetPage(0);
    windows.MainShow();
}

void CancelFromUniformityPrompt()
{
    // Runs while Step is inside the modal prompt: when that returns, MeasureCells sees the flag
    // and Step puts the curves back, so they are not touched here.
    TestWindows& windows = Windows();
    SetStopThread();
    globals::uniformity.reset();
    CloseTestWindows(windows);
    windows.MainSetPage(0);
    windows.MainShow();
}

} // namespace measure
