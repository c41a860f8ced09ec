#pragma once
// The screen-uniformity test: a 3 x 3 grid over the patch window; each cell read
// at four grey levels with the user placing the sensor cell by cell; the results
// reviewed level by level as luminance and difference from the centre cell.
// The worker only posts one step; the test runs in that step's handler on the
// main thread. Writes the uniformity element.

#include "analysis/measure/AnalysisTask.h"
#include "analysis/measure/TarselResultsDocument.h"

#include <array>
#include <vector>

class UniformityThread : public measure::AnalysisTask {
public:
    static constexpr int kCells = 9;
    static constexpr int kLevels = 4;

    // The grey value shown for a level (128, 170, 212, 255) and the percentage the
    // review and the patch window show for it (50, 66, 83, 100).
    static int LevelGrey(int level);
    static std::int64_t LevelPercentShown(int level);

    // Where the placement window goes for a cell: centred under the cell (rows 0
    // and 1) or above it (row 2), 20 pixels from its edge.
    static qdisplay::Rect PromptPlacement(const qdisplay::Rect& patch, const qdisplay::Rect& prompt, int cell);

    // Differences from the centre cell in percent. The centre's own is 0; where the
    // centre read no light, or a result is not a finite number, the entry is NaN,
    // which the figures show as "--".
    static std::array<double, kCells> Differences(const std::array<double, kCells>& luminance);
    // The three lines the patch window draws in a cell in result mode.
    static std::array<QString, 3> CellFigures(double luminance, double difference, std::int64_t percent);
    static QString DifferenceText(double difference);

    void Report(const TarselResultsDocument::UniformityReadings& readings);
    void ShowUniformityResults(const std::vector<double>& values, const std::vector<double>& differences,
                               std::int64_t level);

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;

private:
    // Answers false when cancelled before all cells were read.
    bool MeasureCells(TarselResultsDocument::UniformityReadings& readings);
    // False when the user stopped the tests at one of the reviews.
    bool Review(const TarselResultsDocument::UniformityReadings& readings);
};
