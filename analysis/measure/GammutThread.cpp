/*
 * Measures five colour patches with the curves off and writes them as one record. Body runs on the
 * worker and posts numbered stages; Step handles them on the UI side, changes the windows and
 * resumes the worker through globals::gammut. The worker waits after stages 11 and 1, so any new
 * stage it waits on needs its own Resume.
 */
#include "analysis/measure/GammutThread.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/state/globals.h"

using measure::Dictionary;
using measure::StageOf;
using measure::Windows;

const std::array<std::array<double, 4>, 5>& GammutThread::Patches()
{
    static const std::array<std::array<double, 4>, 5> patches = {{
        {0.0, 0.0, 0.0, 1.0},
        {1.0, 0.0, 0.0, 1.0},
        {0.0, 1.0, 0.0, 1.0},
        {0.0, 0.0, 1.0, 1.0},
        {1.0, 1.0, 1.0, 1.0},
    }};
    return patches;
}

void GammutThread::Body()
{
    UpdateUI({measure::Where(0)});
    measure::CurvesGuard curves(Gamma(), Run_(), true);
    curves.SwitchOff();
    UpdateUI({measure::Where(11)});
    Suspend(); // the placement window's OK
    Suspend(); // stage 11: patch and progress windows up

    // Shares its index with Patches(), and Report takes the readings by position, so reordering
    // the table would put, say, the red reading under black.
    std::array<XYZColor, 5> readings{};
    for (std::size_t i = 0; i < Patches().size(); ++i) {
        const auto& c = Patches()[i];
        patchNSColor = measure::colorWithColorSpace(Windows().Patch().m_colorspace(), c[0], c[1], c[2], c[3]);
        UpdateUI({measure::Where(1)});
        Suspend();
        readings[i] = Measure();
    }
    // The element goes in before the last step is posted: once the UI side has
    // handled it, the next test may write into the same document.
    if (!Stopped())
        Report(readings[0], readings[1], readings[2], readings[3], readings[4]);
    // Clears the guard's hold before stage 2 is posted, so its destructor does not restore the
    // curves a second time.
    curves.HandOver(); // the last step puts the curves back
    UpdateUI({measure::Where(2)});
}

void GammutThread::Step(const Dictionary& arguments)
{
    std::int64_t stage = 0;
    // After a stop even stage 2 is dropped here, so a late stage changes neither windows nor
    // curves.
    if (!StageOf(arguments, stage) || Stopped())
        return;
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    switch (stage) {
    case 0:
        windows.TargetShow();
        windows.MainHide();
        windows.PlaceSensorShowModal();
        break;
    case 11:
        patch.Show();
        windows.TargetHide();
        patch.checkboard = false;
        patch.uniformity = false;
        windows.ProgressShow();
        windows.ProgressRefresh();
        if (globals::gammut)
            globals::gammut->Resume();
        break;
    case 1:
        patch.patchcolorNS = patchNSColor;
        patch.Refresh(true);
        if (globals::gammut)
            globals::gammut->Resume();
        break;
    case 2:
        windows.ProgressHide();
        // Comes before NextTest, so the next test does not start on the linear ramp.
        measure::SwitchCurvesOn(*Gamma());
        windows.NextTest(1);
        break;
    default:
        break;
    }
}

void GammutThread::DropRunningTest()
{
    globals::gammut.reset();
}

void GammutThread::Report(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white)
{
    TarselResultsDocument::WriteGamut(Document(), black, red, green, blue, white);
}
