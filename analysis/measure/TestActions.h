#pragma once
// What the main window's buttons and the guidance windows' buttons do to the
// analysis tests (main thread). The windows call these; so do the tests of this
// module, in their place.

#include <QString>

namespace measure {

// Start buttons. Each answers false, and does nothing, while the same test's
// worker is still alive (a second press must not start a second thread on the
// same display).
bool StartGamutTest();
bool StartUniformityTest();
bool StartContrastTest();
bool StartOSDTest();
// The colour-accuracy start window's OK, with the chosen reference file.
bool StartColorAccuracyTest(const QString& referenceFile);
// The tone-response pages: "No" (one set), "Measure" (one more set of a multi-set
// run) and "Next" (report the sets and go on).
bool AnswerToneNo();
bool MeasureToneSet();
void ToneNext();

// The OK of wndPlaceSensor and the Measure of wndOSDSettings: resume the running
// test that globals.currentthread names (the tone test is never resumed here).
void ResumeRunningTest();

// Cancel of wndProgress: aborts the run, puts the curves back, drops the running
// test and returns to the main window's start page.
void CancelFromProgress();
// The user's way out of a test that offers no Cancel where the user is (a close or
// Escape of a prompt without Cancel, the patch window's close, Quit): stops the
// running test as the progress window's Cancel does, whichever test it is, and
// gives the display its curves back. With no test under way it ends the run all
// the same (start page, curves back).
void StopTests();
// Whether a test is under way: its worker alive, its steps queued or running, and
// its run not yet handed to the report.
bool TestRunning();
// Whether leaving now throws finished tests away: the run in force is neither
// stopped nor handed to the report, and a test of it has written its results.
bool FinishedTestsAtStake();
// The run's document went to the report: leaving is no longer a stop.
void RunReported();
// Cancel of wndOSDSettings (brightness-and-contrast test only).
void CancelFromOSDSettings();
// Cancel of wndPlaceSensorToMeasureUniformity.
void CancelFromUniformityPrompt();

} // namespace measure
