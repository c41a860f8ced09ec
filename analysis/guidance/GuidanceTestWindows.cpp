#include "analysis/guidance/GuidanceTestWindows.h"

#include "analysis/guidance/GuidanceSupport.h"
#include "analysis/guidance/wndCalibrationAccuracy.h"
#include "analysis/guidance/wndCalibrationProgress.h"
#include "analysis/guidance/wndNext.h"
#include "analysis/guidance/wndNextUniformityResult.h"
#include "analysis/guidance/wndOSDSettings.h"
#include "analysis/guidance/wndPatch.h"
#include "analysis/guidance/wndPlaceSensor.h"
#include "analysis/guidance/wndPlaceSensorToMeasureUniformity.h"
#include "analysis/guidance/wndProgress.h"
#include "analysis/guidance/wndTarget.h"
#include "analysis/measure/ContrastThread.h"
#include "analysis/measure/OSDThread.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestActions.h"
#include "analysis/measure/UncoveredReading.h"
#include "analysis/state/globals.h"
#include "shared/ui/MessageBox.h"
#include "platform/timer/TimerService.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <optional>
#include <utility>


namespace guidance {

namespace {

// How long a window that comes up over the measured patch waits for the reading
// under way.
constexpr std::int64_t kReadingFinishMs = 10000;

// Raised before a window of the program comes up where it may stand over the
// measured patch, for as long as the window stands: no reading starts meanwhile,
// and the one under way is let finish first, events running meanwhile. Past the
// limit the window comes up all the same; the reading, found covered when it
// ends, is taken again once the window has gone.
class PatchCover {
public:
    explicit PatchCover(const QString& what) : mHold(what)
    {
        qtimer::TimerService& timers = qtimer::TimerService::instance();
        const std::int64_t start = timers.nowMs();
        while (measure::ReadingUnderWay()) {
            if (timers.nowMs() - start >= kReadingFinishMs) {
                qWarning("%s comes up over a reading under way: the reading did not end within %d ms.",
                         qPrintable(what), int(kReadingFinishMs));
                return;
            }
            timers.allowEventsFor(10);
        }
    }
    // The window has gone: the part of the patch it lay over is painted anew before
    // the hold ends, for a test that measures on the main thread and lets no events
    // run (the patch's expose among them) until its next reading.
    ~PatchCover()
    {
        if (wndPatch* patch = wndPatch::Existing(); patch != nullptr && patch->isVisible())
            patch->repaint();
    }
    PatchCover(const PatchCover&) = delete;
    PatchCover& operator=(const PatchCover&) = delete;

private:
    measure::ReadingHold mHold;
};

} // namespace

void MessageBox(const QString& text)
{
    qui::MsgBox(text);
}

GuidanceTestWindows::GuidanceTestWindows(std::shared_ptr<MainWindowSide> main) : mMain(std::move(main)) {}

measure::PatchWindow& GuidanceTestWindows::Patch()
{
    return PatchProperties();
}

void GuidanceTestWindows::TargetShow()
{
    wndTarget& target = wndTarget::Instance();
    const QPointer<wndTarget> alive(&target);
    const bool there = ShowOverWholeDisplay(target, target.Placed());
    if (!alive)
        return; // closed while it was shown: the program is ending
    KeepGuidanceInFront();
    if (!there) {
        // The user would hang the sensor where the program does not measure.
        StopForMisplacedWindow(MisplacedWindowText(ShownRect(target, target.Placed()), target.Placed()));
    }
}

void GuidanceTestWindows::TargetHide()
{
    if (wndTarget* target = wndTarget::Existing())
        target->hide();
}

void GuidanceTestWindows::TargetClose()
{
    wndTarget::CloseInstance();
}

void GuidanceTestWindows::PlaceSensorShowModal()
{
    // A run stopped meanwhile (its target could not lie over the display) asks
    // nothing more of the user: a prompt shown now would outlive the test.
    if (measure::StopThread())
        return;
    wndPlaceSensor::Instance().ShowModal();
}

void GuidanceTestWindows::ProgressShow()
{
    wndProgress& progress = wndProgress::Instance();
    progress.show();
    progress.raise();
    progress.UpdateCancel();
}

void GuidanceTestWindows::ProgressHide()
{
    if (wndProgress* progress = wndProgress::Existing())
        progress->hide();
}

void GuidanceTestWindows::ProgressClose()
{
    wndProgress::CloseInstance();
}

void GuidanceTestWindows::ProgressRefresh()
{
    if (wndProgress* progress = wndProgress::Existing())
        progress->repaint();
}

void GuidanceTestWindows::ProgressSetText(const QString& text)
{
    wndProgress::Instance().StaticText1->setText(text);
}

namespace {

// What the open brightness or preset prompt asks the user to do to the display,
// done by its Measure in the virtual world.
std::function<void()>& PendingPromptAct()
{
    static std::function<void()> act;
    return act;
}

// The display the user is asked to change: the measured one, else the main one.
std::optional<qdisplay::DisplayInfo> DisplayUnderTest()
{
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    std::optional<qdisplay::DisplayInfo> display;
    if (globals::gGamma)
        display = services.displayById(MeasuredDisplayId());
    if (!display)
        display = services.mainDisplay();
    return display;
}

} // namespace

void GuidanceTestWindows::OSDSettingsSetText(const QString& text)
{
    wndOSDSettings::Instance().lbText->setText(text);
    PendingPromptAct() = {};
    for (int setting = 0; setting < ContrastThread::kSettings; ++setting) {
        if (text == ContrastThread::BrightnessPrompt(setting)) {
            const double percent = setting * 100.0 / (ContrastThread::kSettings - 1);
            PendingPromptAct() = [percent] { SetVirtualBrightness(percent); };
            return;
        }
    }
    for (int row = 0; row < OSDRowCount(); ++row) {
        const QString name = OSDRowText(row);
        if (text == OSDThread::PresetPrompt(name)) {
            PendingPromptAct() = [name, row] { SetVirtualPreset(name, row); };
            return;
        }
    }
}

void GuidanceTestWindows::OSDSettingsShowModal(bool)
{
    // Whether Cancel is offered follows the running test (4: brightness and
    // contrast), also for a window kept from an earlier test.
    if (measure::StopThread())
        return;
    wndOSDSettings& prompt = wndOSDSettings::Instance();
    prompt.UpdateCancel();
    prompt.ShowModal();
}

qdisplay::Rect GuidanceTestWindows::UniformityPromptBounds()
{
    return wndPlaceSensorToMeasureUniformity::Instance().FrameBounds();
}

void GuidanceTestWindows::UniformityPromptMove(int left, int top)
{
    wndPlaceSensorToMeasureUniformity::Instance().MoveTo(left, top);
}

void GuidanceTestWindows::UniformityPromptShowModal()
{
    if (measure::StopThread())
        return;
    wndPlaceSensorToMeasureUniformity::Instance().ShowModal();
}

void GuidanceTestWindows::UniformityResultShowModal(const QString& text)
{
    auto* review = new wndNextUniformityResult();
    review->UniformityText->setText(text);
    // The frame's place, near the top-left corner, would hide the first cells'
    // results the window asks the user to review: it stands between them instead.
    if (const wndPatch* patch = wndPatch::Existing(); patch != nullptr && patch->isVisible())
        review->move(patch->PlaceBesideResults(review->size()));
    review->ShowModal();
}

void GuidanceTestWindows::CalibrationProgressShow()
{
    wndCalibrationProgress& notice = wndCalibrationProgress::Instance();
    notice.show();
    notice.repaint();
}

void GuidanceTestWindows::CalibrationProgressClose()
{
    wndCalibrationProgress::CloseInstance();
}

bool GuidanceTestWindows::DoAlert(const QString& text, bool, bool)
{
    // A box that ends a test comes after the main window is back, and stands over
    // it until the user answers; a worker of the stopped test takes no reading
    // behind it.
    const PatchCover cover(QStringLiteral("the box that says why the test stopped"));
    qui::MsgBoxOver(mMain->MainWindow(), text);
    return false;
}

void GuidanceTestWindows::Beep()
{
    QApplication::beep();
}

namespace {

void CloseFirstFour()
{
    wndPlaceSensor::CloseInstance();
    wndCalibrationProgress::CloseInstance();
    wndNext::CloseInstance();
    wndTarget::CloseInstance();
}

} // namespace

void CloseGuidanceAfterRun()
{
    CloseFirstFour();
    wndPlaceSensorToMeasureUniformity::CloseInstance();
    wndOSDSettings::CloseInstance();
    wndProgress::CloseInstance();
}

void CloseGuidanceOnMainClose()
{
    CloseFirstFour();
    PatchProperties().Close();
    wndPlaceSensorToMeasureUniformity::CloseInstance();
    wndOSDSettings::CloseInstance();
    wndProgress::CloseInstance();
}

QString StopTestsQuestion()
{
    return QStringLiteral("Do you want to stop the tests? The display gets its calibration back and no report "
                          "is made.");
}

namespace {

// The question whether to stop the tests, one at a time: Yes and No (4) with the
// question icon (32) and No the default (256), so that Return, like Escape and a
// close, goes on with the tests. A second request while it is open answers No.
bool AskToStop()
{
    static bool asking = false;
    if (asking)
        return false;
    asking = true;
    int answer = qui::kMsgNo;
    {
        // The test waits for the answer: nothing is shown or measured meanwhile, and
        // the reading under way ends before the question stands over the patch.
        measure::StepHold hold;
        const PatchCover cover(QStringLiteral("the question whether to stop the tests"));
        answer = qui::MsgBox(StopTestsQuestion(), 4 + 32 + 256, GuidanceTitle());
    }
    asking = false;
    return answer == qui::kMsgYes;
}

} // namespace

bool LeaveTests()
{
    if (!AskToStop())
        return false;
    measure::StopTests();
    DropPromptAct();
    wndPlaceSensor::CloseInstance();
    wndOSDSettings::CloseInstance();
    wndPlaceSensorToMeasureUniformity::CloseInstance();
    return true;
}

bool MayCancelRun()
{
    return !measure::FinishedTestsAtStake() || AskToStop();
}

void PostLeaveTests()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { LeaveTests(); }, Qt::QueuedConnection);
}

bool MayQuit()
{
    return (!measure::TestRunning() && !measure::FinishedTestsAtStake()) || LeaveTests();
}

namespace {

QPointer<QAction>& QuitItem()
{
    static QPointer<QAction> item;
    return item;
}

} // namespace

void SetQuitItem(QAction* item)
{
    QuitItem() = item;
}

void AddQuitItem(QWidget& window)
{
    if (QAction* item = QuitItem())
        window.addAction(item);
}

void ShowColorAccuracyChoice()
{
    wndCalibrationAccuracy& choice = wndCalibrationAccuracy::Instance();
    if (wndCalibrationAccuracy::Existing() == &choice) // Open may have closed it
        choice.show();
}

void AbortForUnreadableProfile()
{
    AbortTestWith(QStringLiteral("The colour profile of the measured display cannot be read, so its patches cannot "
                                 "be shown in its own colours. The test was stopped."));
}

namespace {

// A run already stopped has said why: the patch window its stop closed, made again
// by the test's next step or found gone by its own wait, would say it a second
// time, or give a reason that is not the one. Such a window goes unsaid, so that
// the next run makes its own and checks it anew. Whether the run had stopped.
bool LeaveStoppedRun()
{
    if (!measure::StopThread())
        return false;
    PatchProperties().Close();
    wndTarget::CloseInstance();
    return true;
}

// Ends the running test as by the progress window's Cancel and says why.
void EndRunAndSay(const QString& text)
{
    // The prompts a test may have up go too; the test's own step sees the abort
    // flag when they return.
    if (wndOSDSettings* prompt = wndOSDSettings::Existing())
        prompt->hide();
    if (wndPlaceSensorToMeasureUniformity* prompt = wndPlaceSensorToMeasureUniformity::Existing())
        prompt->hide();
    if (wndPlaceSensor* prompt = wndPlaceSensor::Existing())
        prompt->hide();
    measure::CancelFromProgress();
    measure::Windows().DoAlert(text, false, false);
}

} // namespace

void AbortTestWith(const QString& text)
{
    if (!LeaveStoppedRun())
        EndRunAndSay(text);
}

void StopForMisplacedWindow(const QString& text)
{
    // The stop is said once the step that showed the window has run; a run that had
    // stopped before is only left.
    const bool stoppedBefore = measure::StopThread();
    measure::SetStopThread();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [text, stoppedBefore] {
            if (stoppedBefore)
                LeaveStoppedRun();
            else
                EndRunAndSay(text);
        },
        Qt::QueuedConnection);
}

void PlaceVirtualSensorOnTarget()
{
    qdisplay::VirtualWorld* world = VirtualWorldOrNull();
    if (world == nullptr)
        return;
    qdisplay::DisplayServices& services = qdisplay::DisplayServices::instance();
    std::optional<qdisplay::DisplayInfo> display = services.displayById(MeasuredDisplayId());
    if (!display)
        display = services.mainDisplay();
    if (!display)
        return;
    const qdisplay::Rect& b = display->bounds;
    world->setSensorPosition({display->id, b.x + b.width / 2.0, b.y + b.height / 2.0});
}

void SetVirtualBrightness(double percent)
{
    qdisplay::VirtualWorld* world = VirtualWorldOrNull();
    if (world == nullptr)
        return;
    if (const std::optional<qdisplay::DisplayInfo> display = DisplayUnderTest())
        world->setBrightness(display->id, percent);
}

int VirtualPresetFor(const std::vector<qdisplay::DisplayPreset>& presets, const QString& name, int row)
{
    if (presets.empty())
        return -1;
    const QString wanted = name.trimmed();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (QString::fromStdString(presets[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return std::max(0, row) % static_cast<int>(presets.size());
}

void SetVirtualPreset(const QString& name, int row)
{
    qdisplay::VirtualWorld* world = VirtualWorldOrNull();
    if (world == nullptr)
        return;
    const std::optional<qdisplay::DisplayInfo> display = DisplayUnderTest();
    if (!display)
        return;
    const qdisplay::PanelModel* panel = world->panel(display->id);
    if (panel == nullptr)
        return;
    const int preset = VirtualPresetFor(panel->presets, name, row);
    if (preset >= 0)
        world->setCurrentPreset(display->id, preset);
}

void ApplyPromptToVirtualDisplay()
{
    const std::function<void()> act = std::exchange(PendingPromptAct(), {});
    if (act)
        act();
}

void DropPromptAct()
{
    PendingPromptAct() = {};
}

void PlaceVirtualSensorOnLitCell()
{
    qdisplay::VirtualWorld* world = VirtualWorldOrNull();
    wndPatch* patch = wndPatch::Existing();
    if (world == nullptr || patch == nullptr)
        return;
    const measure::PatchWindow& p = PatchProperties();
    const qdisplay::Rect& b = patch->Placed();
    const int n = std::max(1, p.patchline);
    const double cw = b.width / n;
    const double ch = b.height / n;
    const std::vector<std::uint32_t> under =
        qdisplay::DisplayServices::instance().displaysAtPoint(b.x + b.width / 2.0, b.y + b.height / 2.0);
    if (under.empty())
        return;
    world->setSensorPosition(
        {under.front(), b.x + (p.patchnumber % n + 0.5) * cw, b.y + (p.patchnumber / n + 0.5) * ch});
}

} // namespace guidance
