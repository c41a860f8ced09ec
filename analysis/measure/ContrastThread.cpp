/*
 * Measures black and white at each brightness setting, all inside a single Step call on the main
 * thread. Step prepares the windows and switches the curves off, MeasureSettings prompts and fills
 * one black and one white per setting, and Report writes them if the set is complete. The modal
 * prompts let the user stop the run midway, so Stopped is checked after each of them.
 */
#include "analysis/measure/ContrastThread.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

using measure::Dictionary;
using measure::Windows;

namespace {

// The settle time between showing a patch and reading it.
constexpr std::int64_t kSettleMs = 500;

} // namespace

QString ContrastThread::BrightnessPrompt(int setting)
{
    // Five settings make four equal steps: setting 0 gives 0%, 1 gives 25% and 4 gives 100%.
    const double percent = setting * 100.0 / 4.0;
    return Tarsel_Strings1::kSetBrightnessTo() + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%');
}

void ContrastThread::Body()
{
    // Step ignores its argument, so this entry only triggers it.
    UpdateUI({{QString(), QVariant::fromValue<qlonglong>(0)}});
}

void ContrastThread::Step(const Dictionary&)
{
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    windows.TargetShow();
    windows.MainHide();
    windows.PlaceSensorShowModal();
    if (Stopped())
        return; // the user left the test at the prompt; the stop has put everything back

    measure::CurvesGuard curves(Gamma(), Run_(), false);
    // Contrast is read with the curves off, unlike the accuracy test, which switches them on.
    curves.SwitchOff();
    patchNSColor = measure::colorWithColorSpace(patch.m_colorspace(), 0.0, 0.0, 0.0, 1.0);
    patch.patchcolorNS = patchNSColor;
    patch.Show();
    windows.TargetHide();
    // Set before MeasureSettings, whose Measure calls repaint the patch.
    patch.checkboard = true;
    patch.uniformity = false;

    std::vector<XYZColor> blacks(kSettings);
    std::vector<XYZColor> whites(kSettings);
    // Stays false after a stop or a failed reading, so a partly filled set is never reported.
    bool complete = false;
    try {
        complete = MeasureSettings(blacks, whites);
    } catch (const measure::RunFailure& failure) {
        // A run stopped while a reading waited (a quit signal in the settle time
        // stops it without a Cancel to close anything) ends below, as a stop does.
        if (!Stopped()) {
            curves.HandOver(); // FailRun puts the curves back
            FailRun(failure.message());
            return;
        }
    }
    if (complete) {
        patch.Hide();
        Report(blacks, whites);
    }
    // Comes before NextTest and the main window, so neither starts with the curves still off.
    curves.Restore();
    if (Stopped()) {
        windows.MainSetPage(0);
        windows.MainShow();
    } else {
        windows.NextTest(4);
    }
}

bool ContrastThread::MeasureSettings(std::vector<XYZColor>& blacks, std::vector<XYZColor>& whites)
{
    measure::TestWindows& windows = Windows();
    for (int i = 0; i < kSettings; ++i) {
        if (Stopped())
            return false;
        windows.OSDSettingsSetText(BrightnessPrompt(i));
        windows.OSDSettingsShowModal(true);
        if (Stopped())
            return false;
        windows.ProgressShow();
        windows.ProgressRefresh();
        const measure::PatchColorSpace space = windows.Patch().m_colorspace();
        // Each colour is shown and left for 500 ms before its reading, so one setting takes at
        // least a second.
        blacks[static_cast<std::size_t>(i)] = Measure(measure::colorWithColorSpace(space, 0, 0, 0, 1), kSettleMs);
        whites[static_cast<std::size_t>(i)] = Measure(measure::colorWithColorSpace(space, 1, 1, 1, 1), kSettleMs);
        // A stop during the settle time makes Measure return NaN values; leaving here keeps them
        // out of a complete set.
        if (Stopped())
            return false;
        windows.ProgressHide();
        Task::YieldCurrentThread();
    }
    return true;
}

void ContrastThread::DropRunningTest()
{
    globals::contrast.reset();
}

void ContrastThread::Report(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites)
{
    TarselResultsDocument::WriteContrast(Document(), blacks, whites);
}
