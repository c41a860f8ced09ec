#pragma once
// The analysis tests' windows (measure::TestWindows) made of the real patch,
// target and guidance windows. The main window's side is the wizard's; it comes in
// through MainWindowSide, so that the guidance windows stand without it.

#include "analysis/measure/TestWindows.h"
#include "platform/display/DisplayServices.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

namespace guidance {

// What the tests and the guidance windows need of the main window and its
// sequencer.
class MainWindowSide {
public:
    virtual ~MainWindowSide() = default;
    virtual void MainShow() = 0;
    virtual void MainHide() = 0;
    virtual void MainSetPage(int page) = 0;
    virtual void NextTest(int n) = 0;
    virtual QString GammaPresetText() = 0;
    virtual void SetGammaPresetText(const QString& text) = 0;
    virtual void FocusNewMeasurement() = 0;
    virtual int OSDRowCount() = 0;
    virtual QString OSDRowText(int row) = 0;
    virtual void ClearOSDRows() = 0;
    // The main window, which the boxes that end a test stand over; null: none.
    virtual QWidget* MainWindow() { return nullptr; }
};

class GuidanceTestWindows final : public measure::TestWindows {
public:
    explicit GuidanceTestWindows(std::shared_ptr<MainWindowSide> main);

    measure::PatchWindow& Patch() override;

    void MainShow() override { mMain->MainShow(); }
    // The frame the manager drew round the main window stands for the prompts' until
    // it has framed one of them.
    void MainHide() override;
    void MainSetPage(int page) override { mMain->MainSetPage(page); }
    void NextTest(int n) override { mMain->NextTest(n); }
    QString GammaPresetText() override { return mMain->GammaPresetText(); }
    void SetGammaPresetText(const QString& text) override { mMain->SetGammaPresetText(text); }
    void FocusNewMeasurement() override { mMain->FocusNewMeasurement(); }
    int OSDRowCount() override { return mMain->OSDRowCount(); }
    QString OSDRowText(int row) override { return mMain->OSDRowText(row); }
    void ClearOSDRows() override { mMain->ClearOSDRows(); }

    void TargetShow() override;
    void TargetHide() override;
    void TargetClose() override;
    void PlaceSensorShowModal() override;
    void ProgressShow() override;
    void ProgressHide() override;
    void ProgressClose() override;
    void ProgressRefresh() override;
    void ProgressSetText(const QString& text) override;
    void OSDSettingsSetText(const QString& text) override;
    void OSDSettingsShowModal(bool offerCancel) override;
    qdisplay::Rect UniformityPromptBounds() override;
    void UniformityPromptMove(int left, int top) override;
    void UniformityPromptShowModal() override;
    void UniformityResultShowModal(const QString& text) override;
    void CalibrationProgressShow() override;
    void CalibrationProgressClose() override;
    bool DoAlert(const QString& text, bool withCancel, bool flag) override;
    void Beep() override;

    MainWindowSide& Main() { return *mMain; }

private:
    std::shared_ptr<MainWindowSide> mMain;
};

// The framework's plain message box with one OK button (qui::MsgBox).
void MessageBox(const QString& text);

// The closes of the end of a run and of the main window's close, in this order:
// wndPlaceSensor, wndCalibrationProgress, wndNext, wndTarget, then (at the end of
// a run) wndPlaceSensorToMeasureUniformity, wndOSDSettings, wndProgress and the
// patch window. Windows that are not open stay closed.
void CloseGuidanceAfterRun();
void CloseGuidanceOnMainClose();

// The way out of a test where no Cancel is offered (a prompt without Cancel, the
// patch window, Quit): asks whether to stop the tests and, on Yes, stops them
// (measure::StopTests) and closes the prompts. Answers whether the tests stopped.
// While the question is open a second request asks nothing and answers false.
bool LeaveTests();
QString StopTestsQuestion();
// A Cancel that ends the run (the progress notice's, the brightness and the
// uniformity prompts'): straight on while no test of the run has finished; once
// one has, only after the same question answered Yes. The caller then cancels.
bool MayCancelRun();
// Leaves the tests after the event that asked for it has been handled.
void PostLeaveTests();
// The menu's Quit and the main window's close: during a test, or with finished
// tests of the run not yet in the report, only once the user agreed to stop.
bool MayQuit();
// The menu's Quit item, which the guidance and patch windows carry too, so that its
// key works while the main window is hidden for a test.
void SetQuitItem(QAction* item);
void AddQuitItem(QWidget& window);

// The colour-accuracy start: shows the target window and wndCalibrationAccuracy.
void ShowColorAccuracyChoice();

// The display's profile could not be read when the patch window opened: the
// running test ends as by the progress window's Cancel, and the user is told.
void AbortForUnreadableProfile();
// The running test ends as by the progress window's Cancel, and the user is told why,
// over the main window; a run that has stopped already is left as it is.
void AbortTestWith(const QString& text);
// A window to be measured cannot lie where it must, or the display went: the run
// stops now, so that no later step of the test shows a prompt or measures, and the
// test ends with the reason once the step under way has run (AbortTestWith).
void StopTestAndSay(const QString& text);

// In the virtual world, the user's acts that the windows stand for: the sensor
// hung on the target (the centre of the measured display) and put on the lit cell
// of the uniformity grid. Nothing on a real desktop.
void PlaceVirtualSensorOnTarget();
void PlaceVirtualSensorOnLitCell();

// The brightness and preset prompts (wndOSDSettings): the user sets the display's
// brightness (percent) or picks its preset with the display's own buttons. In the
// virtual world the prompt's Measure does it to the display under test: the
// brightness level, or the panel preset of that name (letter case aside), else the
// row's preset counted round the panel's presets. Nothing on a real desktop.
void SetVirtualBrightness(double percent);
void SetVirtualPreset(const QString& name, int row);
// The panel preset index for a row's name; -1 for a panel without presets.
int VirtualPresetFor(const std::vector<qdisplay::DisplayPreset>& presets, const QString& name, int row);
// Does what the prompt on screen asked (set with its text), once; Cancel drops it.
void ApplyPromptToVirtualDisplay();
void DropPromptAct();

} // namespace guidance
