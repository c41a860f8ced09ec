/*
 * Measures how evenly the display lights a 3 by 3 grid. The worker only queues one step; the whole
 * test then runs inside that step on the main thread, with the display's curves switched off.
 * MeasureCells lights each cell, asks for the sensor there and reads the grey levels; Review shows
 * the figures level by level, and Report writes the readings only once the review has been gone
 * through. Modal windows let a stop come in midway, so the run's flag is checked after each of
 * them.
 */
#include "analysis/measure/UniformityThread.h"

#include "analysis/measure/Curvant.h"
#include "analysis/measure/StepSleep.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "shared/settings/LocalizedText.h"
#include "shared/texts/LatinDigits.h"

#include <cmath>

using measure::Dictionary;
using measure::Windows;

namespace {

constexpr std::int64_t kCellShownMs = 200;
constexpr std::int64_t kSettleMs = 500;
constexpr int kPromptGap = 20;

double LevelGreyExact(int level)
{
    return 128.0 + level * 127.0 / 3.0;
}

} // namespace

// Drops the fraction: levels 0 to 3 give 128, 170 (from 170.33), 212 (from 212.67) and 255.
int UniformityThread::LevelGrey(int level)
{
    return static_cast<int>(LevelGreyExact(level));
}

std::int64_t UniformityThread::LevelPercentShown(int level)
{
    return static_cast<std::int64_t>(TarselResultsDocument::UniformityLevelPercent(level));
}

// Centres the prompt on the cell's column and keeps it off the cell: below it for the upper two
// rows, above it for the last, which has no row beneath. On a 1920 by 1080 patch at 0,0 a 400 by
// 200 prompt goes to 760,740 for cell 4 and to 760,500 for cell 7.
qdisplay::Rect UniformityThread::PromptPlacement(const qdisplay::Rect& patch, const qdisplay::Rect& prompt, int cell)
{
    const int cellWidth = static_cast<int>(patch.width / 3.0);
    const int cellHeight = static_cast<int>(patch.height / 3.0);
    const int column = cell % 3;
    const int row = cell / 3;
    const int cellLeft = patch.x + column * cellWidth;
    qdisplay::Rect placed = prompt;
    placed.x = static_cast<int>(cellLeft + cellWidth / 2.0 - prompt.width / 2.0);
    placed.y = row < 2 ? patch.y + (row + 1) * cellHeight + kPromptGap
                       : patch.y + row * cellHeight - prompt.height - kPromptGap;
    return placed;
}

std::array<double, UniformityThread::kCells> UniformityThread::Differences(const std::array<double, kCells>& luminance)
{
    std::array<double, kCells> differences{};
    const double centre = luminance[4];
    for (int i = 0; i < kCells; ++i) {
        // Percent off the centre cell: 190 against a centre of 200 gives -5. A centre of zero
        // leaves nothing to compare with, so every cell becomes NaN, which DifferenceText shows as
        // two dashes.
        const double d = (luminance[static_cast<std::size_t>(i)] - centre) * 100.0 / centre;
        differences[static_cast<std::size_t>(i)] = centre != 0.0 && std::isfinite(d) ? d : std::nan("");
    }
    return differences;
}

QString UniformityThread::DifferenceText(double difference)
{
    if (!std::isfinite(difference))
        return QStringLiteral("--");
    return quello::texts::FixedFigure(difference, 1) + QLatin1Char('%');
}

std::array<QString, 3> UniformityThread::CellFigures(double luminance, double difference, std::int64_t percent)
{
    // Tested first because llround has no defined result for NaN or infinity.
    const QString measured = std::isfinite(luminance) ? QString::number(std::llround(luminance)) : QStringLiteral("--");
    return {QStringLiteral("Measured Value: ") + measured,
            QStringLiteral("Difference Percentage: ") + DifferenceText(difference),
            QStringLiteral("Brightness: ") + QString::number(percent) + QLatin1Char('%')};
}

void UniformityThread::Body()
{
    // Step ignores the arguments. With the step queued the worker has nothing left to do, so an
    // early end comes from the step's own checks of Stopped, not from Kill.
    UpdateUI({{QString(), QVariant::fromValue<qlonglong>(0)}});
}

void UniformityThread::Step(const Dictionary&)
{
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    patch.Show();
    windows.MainHide();
    // The patch window looks at checkboard before uniformity, and at uniformity before
    // showuniformityresult, so an earlier mode must be cleared for a later one to show.
    patch.checkboard = false;
    patch.uniformity = true;
    measure::CurvesGuard curves(Gamma(), Run_(), false);
    curves.SwitchOff();

    TarselResultsDocument::UniformityReadings readings{};
    try {
        if (MeasureCells(readings)) {
            patch.uniformity = false;
            patch.showuniformityresult = true;
            if (Review(readings)) {
                Report(readings);
                patch.Hide();
            }
            patch.showuniformityresult = false;
        }
    } catch (const measure::RunFailure& failure) {
        patch.showuniformityresult = false;
        // A run stopped while a reading waited (a quit signal in the settle time
        // stops it without a Cancel to close anything) ends below, as a stop does.
        if (!Stopped()) {
            curves.HandOver(); // FailRun puts the curves back
            FailRun(failure.message());
            return;
        }
    }
    // Put back before the main window or the next test appears, not at the end of the scope.
    curves.Restore();
    if (Stopped()) {
        windows.MainSetPage(0);
        windows.MainShow();
    } else {
        windows.NextTest(2);
    }
}

// Answers false as soon as a stop is seen; the readings are then only partly filled, and Step
// passes them to neither Review nor Report.
bool UniformityThread::MeasureCells(TarselResultsDocument::UniformityReadings& readings)
{
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    const qdisplay::Rect grid = patch.Bounds();
    const measure::PatchColorSpace space = patch.m_colorspace();
    for (int n = 0; n < kCells; ++n) {
        if (Stopped())
            return false;
        patch.patchnumber = n;
        // Full white marks the cell while the sensor is being placed; the greys come with Measure
        // below.
        patch.patchcolorNS = measure::colorWithColorSpace(space, 1, 1, 1, 1);
        patch.Refresh(true);
        measure::SleepInStepMs(kCellShownMs);
        // The refresh finds the grid moved off the display and stops the test: no
        // prompt then, whose modal showing would outlive the test and hold the box
        // that says why it stopped.
        if (Stopped())
            return false;
        const qdisplay::Rect placed = PromptPlacement(grid, windows.UniformityPromptBounds(), n);
        windows.UniformityPromptMove(placed.x, placed.y);
        windows.UniformityPromptShowModal();
        if (Stopped())
            return false;
        for (int k = 0; k < kLevels; ++k) {
            // A quit signal during the cell's readings stops the run there.
            if (Stopped())
                return false;
            // The truncated 8-bit value is divided, not the exact level: level 1 is 170 / 255,
            // about 0.667.
            const double v = LevelGrey(k) / 255.0;
            readings[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)] =
                Measure(measure::colorWithColorSpace(space, v, v, v, 1), kSettleMs);
        }
        Task::YieldCurrentThread();
    }
    return true;
}

bool UniformityThread::Review(const TarselResultsDocument::UniformityReadings& readings)
{
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    for (int level = kLevels - 1; level >= 0; --level) {
        std::array<double, kCells> luminance{};
        for (int i = 0; i < kCells; ++i)
            luminance[static_cast<std::size_t>(i)] =
                readings[static_cast<std::size_t>(level)][static_cast<std::size_t>(i)].Y;
        const auto differences = Differences(luminance);
        ShowUniformityResults({luminance.begin(), luminance.end()}, {differences.begin(), differences.end()}, level);
        patch.IREpercentage = LevelPercentShown(level);
        patch.Refresh(true);
        const QString text = quello::FillFirst(Tarsel_Strings1::kMeasurementsScreenUniformity(), QStringLiteral("{IRE}"),
                                               QString::number(patch.IREpercentage) + QLatin1Char('%'));
        windows.UniformityResultShowModal(text);
        if (Stopped())
            return false; // the user stopped the tests at a review
    }
    return true;
}

void UniformityThread::ShowUniformityResults(const std::vector<double>& values, const std::vector<double>& differences,
                                             std::int64_t level)
{
    measure::PatchWindow& patch = Windows().Patch();
    // Stops at the shorter of the list and the window's nine places; a value without a difference
    // gets NaN rather than keeping the figure of the level shown before.
    for (std::size_t i = 0; i < values.size() && i < patch.measuredluminance.size(); ++i) {
        patch.measuredluminance[i] = values[i];
        patch.differencepercentage[i] = i < differences.size() ? differences[i] : std::nan("");
    }
    patch.IREStep = level;
}

void UniformityThread::DropRunningTest()
{
    globals::uniformity.reset();
}

void UniformityThread::Report(const TarselResultsDocument::UniformityReadings& readings)
{
    TarselResultsDocument::WriteUniformity(Document(), readings);
}
