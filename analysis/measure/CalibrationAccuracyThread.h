#pragma once
// The colour-accuracy test: characterises the calibrated display with five
// readings (white, grey 192, red, green, blue), turns each reference colour of
// the chosen reference file into display RGB through that simple model, shows
// and reads it, and rates it by CIEDE2000 against the reference. Writes the
// coloraccuracy element.

#include "analysis/colormath/Types.h"
#include "analysis/measure/AnalysisTask.h"

#include <array>
#include <memory>
#include <vector>

class CalibrationAccuracyThread : public measure::AnalysisTask {
public:
    // The characterisation colours in measuring order: white, grey, red, green, blue.
    static const std::array<measure::Color, 5>& CharacterisationColors();

    // The display model: the five readings (X, Y, Z) as measured. Sets
    // deviceGamma and deviceWhiteY and normalises the readings to the white's
    // luminance. Throws RunFailure when the white has no luminance.
    void SetDeviceSpace(const std::array<XYZColor, 5>& readings);

    measure::Color ConvertLab2RGB(const Types::LabColor& lab) const;
    Types::LabColor ConvertXYZ2Lab(const XYZColor& reading) const;
    static double CountDeltaE(const Types::LabColor& reference, const Types::LabColor& measured);
    static Types::LabColor makeLabColor(double L, double a, double b) { return {L, a, b}; }
    double getDeviceGamma() const;

    // Reads globals.mCalibrationAccuracyFile; true when the file cannot be used
    // (after its failure path has run).
    bool FillLabColors();
    void PrepareWindow();
    void Report();

    std::vector<QString> names;
    std::vector<Types::LabColor> originColorsLab;
    std::vector<measure::Color> originColorsRGB;
    std::vector<XYZColor> measuredColorsXYZ;
    std::vector<Types::LabColor> measuredColorsLab;
    std::vector<measure::Color> measuredColorsRGB;
    std::vector<double> deltaE;
    std::array<double, 5> deviceSpaceX{};
    std::array<double, 5> deviceSpaceY{};
    std::array<double, 5> deviceSpaceZ{};
    double deviceWhiteY = 0.0;
    double deviceGamma = 1.0;
    measure::Color patchColor = 0;

protected:
    void Body() override;
    void Step(const measure::Dictionary& arguments) override;
    void DropRunningTest() override;

private:
    void getDeviceSpace();
};
