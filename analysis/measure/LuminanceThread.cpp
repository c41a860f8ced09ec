/*
 * Measures a grey ramp once per start and keeps the sets until Report writes them together. Body
 * posts stages 1 to 5 and waits after 2, 3 and 5, which Step answers with Resume unless the run is
 * stopped; stages 1 and 4 are posted without a wait and must not resume. With
 * globals::MeasureLuminanceOnlyOnce set, stage 5 reports and moves to the next test, otherwise it
 * opens a page for another measurement.
 */
#include "analysis/measure/LuminanceThread.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/state/globals.h"

using measure::Dictionary;
using measure::Where;
using measure::Windows;

void LuminanceThread::Body()
{
    // Begins at -1, so the first start fills set 0 and the next one set 1.
    ++mSetIndex;
    UpdateUI({Where(1)});
    measure::CurvesGuard curves(Gamma(), Run_(), true);
    curves.SwitchOff();
    UpdateUI({Where(2)});
    Suspend();
    if (!Stopped()) {
        mLum.resize(static_cast<std::size_t>(mSetIndex + 1));
        for (int i = 0; i < kSteps; ++i) {
            // Step 0 gives 0.0, step 4 gives 0.5 and step 8 gives 1.0.
            const double v = i / 8.0;
            patchNSColor = measure::colorWithColorSpace(Windows().Patch().m_colorspace(), v, v, v, 1.0);
            UpdateUI({Where(3)});
            if (Stopped())
                break;
            Suspend();
            mLum[static_cast<std::size_t>(mSetIndex)][static_cast<std::size_t>(i)] = Measure();
            Task::YieldCurrentThread();
        }
    }
    UpdateUI({Where(4)});
    // Ahead of stage 5, because that stage can start the next test.
    curves.Restore();
    UpdateUI({Where(5)});
    Suspend();
}

void LuminanceThread::Step(const Dictionary& arguments)
{
    std::int64_t stage = 0;
    if (!measure::StageOf(arguments, stage) || stage < 1 || stage > 5)
        return;
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    // Handled ahead of the stop test below, because a stopped run still has to bring the main
    // window back.
    if (stage == 5) {
        if (Stopped()) {
            windows.MainSetPage(0);
            windows.MainShow();
        } else if (globals::MeasureLuminanceOnlyOnce) {
            Report();
            measure::gLuminanceThread.reset();
            windows.NextTest(3);
            Resume();
        } else {
            windows.MainSetPage(8);
            windows.MainShow();
            windows.FocusNewMeasurement();
            Resume();
        }
        return;
    }
    if (Stopped())
        return;
    switch (stage) {
    case 1:
        windows.TargetShow();
        windows.MainHide();
        windows.PlaceSensorShowModal(); // its OK resumes nothing for this test
        break;
    case 2:
        patch.Show();
        windows.ProgressShow();
        windows.ProgressRefresh();
        windows.TargetClose();
        patch.checkboard = false;
        patch.uniformity = false;
        patch.showuniformityresult = false;
        Resume();
        break;
    case 3:
        patch.patchcolorNS = patchNSColor;
        patch.Refresh(true);
        Resume();
        break;
    case 4:
        windows.ProgressHide();
        patch.Hide();
        mTitle.push_back(windows.GammaPresetText());
        break;
    default:
        break;
    }
}

void LuminanceThread::DropRunningTest()
{
    measure::gLuminanceThread.reset();
}

void LuminanceThread::Report()
{
    std::vector<TarselResultsDocument::ToneSet> sets;
    // Bounded by both counts, because a start stopped before its ramp raises mSetIndex without
    // growing mLum: with mSetIndex 1 and one stored set, only set 0 is written.
    for (std::int64_t s = 0; s <= mSetIndex && s < static_cast<std::int64_t>(mLum.size()); ++s) {
        TarselResultsDocument::ToneSet set;
        const auto index = static_cast<std::size_t>(s);
        set.title = index < mTitle.size() ? mTitle[index] : QString();
        set.lum = mLum[index];
        sets.push_back(set);
    }
    TarselResultsDocument::WriteTone(Document(), sets);
}
