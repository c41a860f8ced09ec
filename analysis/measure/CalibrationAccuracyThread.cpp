/*
 * Rates how closely the calibrated display shows the reference colours, with the work split
 * between two threads. The worker in Body posts a stage and suspends; Step, on the main thread,
 * paints the patch and resumes the worker, which then takes the reading. The first five readings
 * build the display model in SetDeviceSpace, and both colour conversions depend on it. The vectors
 * pass between the threads by this hand-over alone: FillLabColors sizes them while the worker is
 * suspended, and Report reads them after the worker's last write.
 */
#include "analysis/measure/CalibrationAccuracyThread.h"

#include "analysis/colormath/CIE2000.h"
#include "analysis/colormath/LCMS.h"
#include "analysis/measure/Curvant.h"
#include "analysis/measure/ReferenceData.h"
#include "analysis/measure/TarselResultsDocument.h"
#include "analysis/state/globals.h"
#include "platform/folders/Folders.h"

#include <algorithm>
#include <cmath>

using measure::Dictionary;
using measure::Where;
using measure::Windows;

namespace {

// The characterisation grey.
constexpr double kGreyLevel = 192.0 / 255.0;

// A channel value from a linear value: negative or not a number gives 0; the
// colour type holds no more than 255.
int ChannelValue(double linear, double gamma)
{
    // The negated comparison also catches NaN, for which a plain "linear <= 0.0" would be false.
    if (!(linear > 0.0))
        return 0;
    // Undoes the display's power curve: linear 0.5 at gamma 2.2 gives 0.73, and times 255 that is
    // 186.
    const double value = std::pow(linear, 1.0 / gamma) * 255.0;
    if (!(value < 255.0))
        return std::isnan(value) ? 0 : 255;
    return static_cast<int>(std::lround(value));
}

// x and y depend on the ratios of X, Y and Z alone, so the normalised readings serve as well as
// raw ones: 0.95, 1, 1.05 gives x 0.317 and y 0.333.
LCMS::cmsCIExyY Chromaticity(double X, double Y, double Z)
{
    LCMS::cmsCIEXYZ xyz;
    LCMS::cmsCIEXYZinit(xyz, X, Y, Z);
    LCMS::cmsCIExyY xyY;
    LCMS::cmsXYZ2xyY(xyY, xyz);
    return xyY;
}

} // namespace

const std::array<measure::Color, 5>& CalibrationAccuracyThread::CharacterisationColors()
{
    // The order is fixed: SetDeviceSpace and the conversions find white at index 0, grey at 1 and
    // the primaries at 2 to 4. The grey must also stay equal to kGreyLevel, or the gamma comes out
    // wrong.
    static const std::array<measure::Color, 5> colors = {measure::RGB(255, 255, 255), measure::RGB(192, 192, 192),
                                                         measure::RGB(255, 0, 0), measure::RGB(0, 255, 0),
                                                         measure::RGB(0, 0, 255)};
    return colors;
}

void CalibrationAccuracyThread::Body()
{
    UpdateUI({Where(1)});
    Suspend(); // the placement window's OK
    Suspend(); // windows ready and the reference file read
    getDeviceSpace();
    measure::AwakeHold awake(Gamma()->runtime());
    const std::size_t n = originColorsLab.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Needs the model from getDeviceSpace. Every patch colour is ready before the first stage
        // 2 is posted, since Step reads this vector on the main thread.
        originColorsRGB[i] = ConvertLab2RGB(originColorsLab[i]);
        Task::YieldCurrentThread();
    }
    for (std::size_t i = 0; i < n; ++i) {
        UpdateUI({Where(2), {QStringLiteral("id"), QVariant::fromValue<qulonglong>(i)}});
        // Checked before suspending, because Step returns without resuming the worker once the run
        // is stopped.
        if (Stopped())
            return; // the awake hold goes with `awake`
        Suspend();
        measuredColorsXYZ[i] = Measure();
        measuredColorsLab[i] = ConvertXYZ2Lab(measuredColorsXYZ[i]);
        deltaE[i] = CountDeltaE(originColorsLab[i], measuredColorsLab[i]);
        // The measured colour goes through the same model as the reference, so the two RGB values
        // in the results can be compared.
        measuredColorsRGB[i] = ConvertLab2RGB(measuredColorsLab[i]);
        Task::YieldCurrentThread();
    }
    // The last reading is taken, so the hold ends here and does not last into the reporting.
    awake.Release();
    UpdateUI({Where(4)});
}

void CalibrationAccuracyThread::getDeviceSpace()
{
    std::array<XYZColor, 5> readings{};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // Set before the stage is posted: Step copies it to the patch window, and the worker does
        // not change it again until it has been resumed.
        patchColor = CharacterisationColors()[i];
        UpdateUI({Where(3)});
        Suspend();
        readings[i] = Measure();
        Task::YieldCurrentThread();
    }
    SetDeviceSpace(readings);
}

void CalibrationAccuracyThread::SetDeviceSpace(const std::array<XYZColor, 5>& readings)
{
    for (std::size_t i = 0; i < readings.size(); ++i) {
        deviceSpaceX[i] = readings[i].X;
        deviceSpaceY[i] = readings[i].Y;
        deviceSpaceZ[i] = readings[i].Z;
    }
    // Everything below divides by the white's luminance.
    if (!(deviceSpaceY[0] > 0.0) || !std::isfinite(deviceSpaceY[0]))
        throw measure::RunFailure("the white patch gave no light", measure::NoWhiteLightText());
    // Works on the ratio of grey to white, so it gives the same gamma before or after the division
    // below.
    deviceGamma = getDeviceGamma();
    // Kept apart because the first pass of the loop turns deviceSpaceY[0] into 1. With a white of
    // 120 and a grey of 60, the stored values become 1 and 0.5.
    deviceWhiteY = deviceSpaceY[0];
    for (std::size_t i = 0; i < readings.size(); ++i) {
        deviceSpaceX[i] /= deviceWhiteY;
        deviceSpaceY[i] /= deviceWhiteY;
        deviceSpaceZ[i] /= deviceWhiteY;
    }
}

double CalibrationAccuracyThread::getDeviceGamma() const
{
    // Solves grey / white = level ^ gamma for gamma. A grey of 53.56 against a white of 100 gives
    // log(0.5356) / log(0.7529), about 2.2.
    return std::log(deviceSpaceY[1] / deviceSpaceY[0]) / std::log(kGreyLevel);
}

// Goes from Lab to XYZ under D50, adapts that to the display's measured white, applies the inverse
// of the matrix built from the measured primaries, and encodes each channel with deviceGamma.
// Colours outside the display's range are clipped channel by channel in ChannelValue.
measure::Color CalibrationAccuracyThread::ConvertLab2RGB(const Types::LabColor& lab) const
{
    double wX = 0, wY = 0, wZ = 0;
    LCMS::cmsD50_XYZ(wX, wY, wZ);
    double X = 0, Y = 0, Z = 0;
    LCMS::cmsLab2XYZ(lab.L, lab.a, lab.b, X, Y, Z, wX, wY, wZ);
    double aX = 0, aY = 0, aZ = 0;
    LCMS::cmsAdaptToIlluminant(X, Y, Z, wX, wY, wZ, deviceSpaceX[0], deviceSpaceY[0], deviceSpaceZ[0], aX, aY, aZ);

    LCMS::cmsCIExyYTRIPLE primaries;
    primaries.Red = Chromaticity(deviceSpaceX[2], deviceSpaceY[2], deviceSpaceZ[2]);
    primaries.Green = Chromaticity(deviceSpaceX[3], deviceSpaceY[3], deviceSpaceZ[3]);
    primaries.Blue = Chromaticity(deviceSpaceX[4], deviceSpaceY[4], deviceSpaceZ[4]);
    const LCMS::cmsCIExyY white = Chromaticity(deviceSpaceX[0], deviceSpaceY[0], deviceSpaceZ[0]);
    LCMS::MAT3 toXYZ;
    LCMS::MAT3 toRGB;
    // Primaries that give no invertible matrix, such as three on one line, yield black here and no
    // exception.
    if (!LCMS::cmsBuildRGB2XYZtransferMatrix(toXYZ, white, primaries) || !LCMS::MAT3inverse(toXYZ, toRGB))
        return measure::RGB(0, 0, 0);
    LCMS::VEC3 xyz;
    LCMS::VEC3init(xyz, aX, aY, aZ);
    LCMS::VEC3 rgb;
    LCMS::MAT3eval(rgb, toRGB, xyz);
    return measure::RGB(ChannelValue(rgb.n[0], deviceGamma), ChannelValue(rgb.n[1], deviceGamma),
                        ChannelValue(rgb.n[2], deviceGamma));
}

// Runs the other way: scales the reading by the white's luminance, as the model's own values are,
// and adapts it from the display's white to D50. A reading equal to the white patch therefore
// gives L 100, a 0, b 0. SetDeviceSpace must have run, since deviceWhiteY starts at 0.
Types::LabColor CalibrationAccuracyThread::ConvertXYZ2Lab(const XYZColor& reading) const
{
    double wX = 0, wY = 0, wZ = 0;
    LCMS::cmsD50_XYZ(wX, wY, wZ);
    double aX = 0, aY = 0, aZ = 0;
    LCMS::cmsAdaptToIlluminant(reading.X / deviceWhiteY, reading.Y / deviceWhiteY, reading.Z / deviceWhiteY,
                               deviceSpaceX[0], deviceSpaceY[0], deviceSpaceZ[0], wX, wY, wZ, aX, aY, aZ);
    double L = 0, a = 0, b = 0;
    LCMS::cmsXYZ2Lab(aX, aY, aZ, L, a, b, wX, wY, wZ);
    return makeLabColor(L, a, b);
}

double CalibrationAccuracyThread::CountDeltaE(const Types::LabColor& reference, const Types::LabColor& measured)
{
    return CIE2000::DeltaE2000(reference.L, reference.a, reference.b, measured.L, measured.a, measured.b);
}

// Called from Step while the worker is suspended, so the vectors can be replaced without the
// worker indexing into them.
bool CalibrationAccuracyThread::FillLabColors()
{
    bool failure = false;
    bool wrongFormat = false;
    const qfolders::UserFile file =
        globals::mCalibrationAccuracyFile.isEmpty()
            ? qfolders::UserFile{}
            : qfolders::readUserFile(globals::mCalibrationAccuracyFile.toStdString(), ReferenceData::kMaxFileBytes);
    if (!file.ok()) {
        failure = true;
    } else {
        const ReferenceData::Entries entries = ReferenceData::Parse(QString::fromUtf8(file.bytes.data(), int(file.bytes.size())));
        names = entries.names;
        originColorsLab = entries.labs;
        if (entries.badLine) {
            failure = true;
            wrongFormat = true;
        }
    }
    // All result vectors get the length of the reference list, so the worker can write by index
    // and never has to grow them.
    const std::size_t n = originColorsLab.size();
    originColorsRGB.assign(n, 0);
    measuredColorsLab.assign(n, {});
    measuredColorsXYZ.assign(n, {});
    measuredColorsRGB.assign(n, 0);
    deltaE.assign(n, 0.0);
    if (!failure)
        return false;

    // Ends the run on the main thread much as FailRun does; the caller then kills the worker.
    measure::SwitchCurvesOn(*Gamma());
    measure::TestWindows& windows = Windows();
    windows.Patch().Close();
    windows.TargetClose();
    windows.ProgressClose();
    windows.MainSetPage(0);
    windows.MainShow();
    // Said once the main window is back, over it.
    if (wrongFormat)
        windows.DoAlert(QStringLiteral("Wrong file format"), false, false);
    return true;
}

void CalibrationAccuracyThread::PrepareWindow()
{
    measure::TestWindows& windows = Windows();
    windows.PlaceSensorShowModal();
    if (Stopped())
        return; // the user left the test at the prompt; the stop has put everything back
    // The test rates the calibrated state, so the curves must be on before the first patch is
    // read.
    measure::SwitchCurvesOn(*Gamma());
    measure::PatchWindow& patch = windows.Patch();
    patch.Show();
    windows.ProgressShow();
    windows.ProgressRefresh();
    windows.TargetClose();
    // The patch window is shared with other tests, and ContrastThread leaves checkboard set; these
    // readings need a plain patch.
    patch.checkboard = false;
    patch.uniformity = false;
    patch.showuniformityresult = false;
}

void CalibrationAccuracyThread::Step(const Dictionary& arguments)
{
    std::int64_t stage = 0;
    // Steps still queued when the run is stopped do nothing, so they cannot repaint or reopen
    // windows.
    if (!measure::StageOf(arguments, stage) || Stopped())
        return;
    measure::TestWindows& windows = Windows();
    measure::PatchWindow& patch = windows.Patch();
    // Goes through the global, which DropRunningTest empties, so a test already dropped is not
    // resumed.
    auto resume = [] {
        if (globals::calibrationAccuracy)
            globals::calibrationAccuracy->Resume();
    };
    switch (stage) {
    case 1:
        PrepareWindow();
        if (Stopped())
            return;
        if (FillLabColors()) {
            // Nothing will resume the worker now; end it.
            Kill();
            return;
        }
        resume();
        break;
    case 3:
        patch.patchcolor = patchColor;
        // Repainted before the resume, because the worker reads the sensor as soon as it wakes.
        patch.Refresh(true);
        resume();
        break;
    case 2: {
        const auto id = static_cast<std::size_t>(arguments.Lookup(QStringLiteral("id")).toULongLong());
        patch.patchcolor = originColorsRGB.at(id);
        patch.Refresh(true);
        resume();
        break;
    }
    case 4:
        windows.ProgressHide();
        patch.Hide();
        // Written before NextTest, so this test's results are in the document when the run moves
        // on.
        Report();
        measure::SwitchCurvesOn(*Gamma());
        windows.NextTest(6);
        break;
    default:
        break;
    }
}

void CalibrationAccuracyThread::DropRunningTest()
{
    globals::calibrationAccuracy.reset();
}

void CalibrationAccuracyThread::Report()
{
    std::vector<TarselResultsDocument::AccuracySample> samples;
    // Stops at the shorter of the two lists. The measured vectors have the length of
    // originColorsLab, so the same index is valid in them.
    for (std::size_t i = 0; i < names.size() && i < originColorsLab.size(); ++i)
        samples.push_back({names[i], originColorsLab[i], measuredColorsLab[i], deltaE[i], measuredColorsRGB[i]});
    TarselResultsDocument::WriteColorAccuracy(Document(), samples);
}
