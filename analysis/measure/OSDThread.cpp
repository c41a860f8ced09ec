/*
 * Measures black and white for each on-screen-display preset listed in the window and writes all
 * pairs together. Body sends stages to Step and waits after each but the last; the placement
 * window's OK answers stage 0, and Step or the preset prompt answers the others. The vectors
 * titles, blacks and whites share one row index: Step sizes them and fills the titles, and the
 * worker fills the readings.
 */
#include "analysis/measure/OSDThread.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <algorithm>

using measure::Dictionary;
using measure::Where;
using measure::Windows;

QString OSDThread::PresetPrompt(const QString& name)
{
    return Tarsel_Strings1::kSetOSDTo() + QStringLiteral(" '") + name + QLatin1Char('\'');
}

void OSDThread::Body()
{
    UpdateUI({Where(0)});
    Suspend(); // the placement window's OK
    // Created after the placement wait, so the display keeps its normal curves while the user
    // positions the sensor.
    measure::CurvesGuard curves(Gamma(), Run_(), true);
    curves.SwitchOff();
    UpdateUI({Where(1)});
    Suspend();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        UpdateUI({Where(2), {QStringLiteral("i"), QVariant::fromValue<qulonglong>(i)}});
        Suspend();
        const measure::PatchColorSpace space = Windows().Patch().m_colorspace();
        patchNSColor = measure::colorWithColorSpace(space, 0, 0, 0, 1);
        UpdateUI({Where(3)});
        Suspend();
        blacks[i] = Measure();
        patchNSColor = measure::colorWithColorSpace(space, 1, 1, 1, 1);
        // Stage 3 serves both readings: it shows whatever patchNSColor holds, so the colour must
        // be set before each post.
        UpdateUI({Where(3)});
        Suspend();
        whites[i] = Measure();
        UpdateUI({Where(4)});
        Suspend();
    }
    curves.Restore();
    UpdateUI({Where(5)});
}

void OSDThread::Step(const Dictionary& arguments)
{
    std::int64_t stage = 0;
    if (!measure::StageOf(arguments, stage))
        return;
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    auto resume = [] {
        if (globals::osd)
            globals::osd->Resume();
    };
    // Stands before the stop test so that a stopped run still hides the patch and gets the main
    // window back.
    if (stage == 5) {
        patch.Hide();
        if (Stopped()) {
            windows.MainSetPage(0);
            windows.MainShow();
        } else {
            Report(titles, blacks, whites);
            windows.NextTest(5);
        }
        return;
    }
    if (Stopped())
        return;
    switch (stage) {
    case 0:
        windows.TargetShow();
        windows.MainHide();
        windows.PlaceSensorShowModal();
        break;
    case 1: {
        patch.Show();
        windows.TargetClose();
        patch.checkboard = false;
        patch.uniformity = false;
        // A negative count becomes 0 rows; cast directly, -1 would turn into a huge size. With 0
        // rows the worker skips its loop.
        const auto rows = static_cast<std::size_t>(std::max(0, windows.OSDRowCount()));
        blacks.resize(rows);
        whites.resize(rows);
        titles.resize(rows);
        // Only after the three resizes, since the worker takes its loop count from titles and
        // writes blacks[i] and whites[i] without a range check.
        resume();
        break;
    }
    case 2: {
        const auto i = static_cast<std::size_t>(arguments.Lookup(QStringLiteral("i")).toULongLong());
        titles.at(i) = windows.OSDRowText(static_cast<int>(i));
        if (!globals::MeasureOSDonce) {
            windows.OSDSettingsSetText(PresetPrompt(titles[i]));
            windows.OSDSettingsShowModal(false); // its Measure resumes the worker
            if (Stopped())
                return; // the user left the test at the prompt
        }
        windows.ProgressShow();
        windows.ProgressRefresh();
        // Without MeasureOSDonce the prompt has already resumed the worker, so resuming here as
        // well would answer one wait twice.
        if (globals::MeasureOSDonce)
            resume();
        break;
    }
    case 3:
        patch.patchcolorNS = patchNSColor;
        patch.Refresh(true);
        resume();
        break;
    case 4:
        windows.ProgressHide();
        resume();
        break;
    default:
        break;
    }
}

void OSDThread::DropRunningTest()
{
    globals::osd.reset();
}

void OSDThread::Report(const std::vector<QString>& names, const std::vector<XYZColor>& blackReadings,
                       const std::vector<XYZColor>& whiteReadings)
{
    TarselResultsDocument::WriteOSD(Document(), names, blackReadings, whiteReadings);
}
