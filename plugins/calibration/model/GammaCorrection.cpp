/*
 * Builds the gamma table that is loaded into the display device, and keeps the spline curves that
 * describe the correction and its measured outcome. With a target gamma of zero the table is a
 * straight ramp scaled to the white point; otherwise target values are run through the inverse of
 * the measured response. A finished table is checked for darkness before it goes to the device,
 * and CalcCorrection copies it back into the correction splines. CalcCorrected works from the
 * measured side, turning the corrected grey ramp into normalised, smoothed curves. In a table
 * entry, columns 1 to 3 hold red, green and blue, and column 0 is written as zero.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/math/CurveFits.h"
#include "plugins/calibration/math/Numerics.h"
#include "plugins/calibration/model/Services.h"

#include <algorithm>

namespace curvant {

namespace {

constexpr const char* kUnit = "GammaCorrection";

// The fixed working arrays of the table builder and the corrected-curve fit.
constexpr int kMaxResponsePoints = 34;
// The local arrays sized by these limits get one extra element because they are filled from index
// 1.
constexpr int kMaxCorrectedEntries = 32;

// A table whose mean green is below a quarter of full scale is refused.
int16_t darknessCheck(const GammaTable& table, bool sixteenBit)
{
    // An empty table gets the same -2 as a dark one, and leaving here keeps the division below
    // away from zero.
    if (table.count <= 0)
        return -2;
    uint32_t sum = 0;
    for (int i = 0; i < table.count; ++i)
        sum += table.entries[i][2];
    // A linear table of 256 eight-bit entries sums to 32640, so its mean is 127 and passes the
    // limit of 64. Sixteen-bit words are held to 16384 instead.
    const uint32_t mean = sum / static_cast<uint32_t>(table.count);
    return mean < (sixteenBit ? 16384u : 64u) ? -2 : 0;
}

// SetGammaData returns silently when the response has an unusable number of points, which would
// leave a column unwritten, so callers test here first and report an error. The inverse and target
// need no count check because they are sampled by position and do not size an array.
bool responseFits(const CSpline* response, const CSpline* inverse, const CSpline* target)
{
    if (!response || !inverse || !target)
        return false;
    const int n = response->GetNumberOfPoints();
    return n >= 2 && n <= kMaxResponsePoints;
}

// Asks for the device's table size and stores it only when it is usable. At least two entries are
// needed because the builders divide by count - 1. The bit depth is fetched but plays no part in
// the result.
int16_t tableSize(GammaTable* table)
{
    int entries = 0, bits = 0;
    const int16_t result = GetGammaTableSize(&entries, &bits);
    if (result != 0)
        return result;
    if (entries < 2 || entries > GammaTable::kMaxEntries)
        return kCurvantParamErr;
    table->count = static_cast<int16_t>(entries);
    return 0;
}

} // namespace

// A return of 0 does not prove that a table was loaded, since it is also the answer when
// correction is off. A table that cannot be built, or that is too dark, is not sent to the device.
int64_t Gamma::ApplyCorrection(int reportErrors, int includeLuminance)
{
    if (mGammaOn == 0)
        return 0;
    if (!CanCreateCalibration())
        return 1;
    GammaTable table;
    const int64_t result = GetCorrection(&table, reportErrors, includeLuminance);
    if (result != 0) {
        if (reportErrors)
            DisplayStrError(24, static_cast<uint32_t>(result), kUnit, __LINE__, 0, 0);
        return result;
    }
    // The sixteen-bit flag must match the one the table was built with, as the builders choose
    // full scale from the same IsSixteenBit().
    const int16_t loaded = SetDevGammaTable(mDisplay.GetDeviceUUIDString(), table, mIsGBRGammaOrderDisplay,
                                            IsSixteenBit());
    if (loaded != 0) {
        if (reportErrors)
            DisplayStrError(7, static_cast<uint32_t>(loaded), kUnit, __LINE__, 0, 0);
        return loaded;
    }
    return 0;
}

// Loads the white point table whatever the target gamma is, and does not consult mGammaOn or
// CanCreateCalibration. The darkness check still applies because GetCorrectionWP runs it itself.
int64_t Gamma::ApplyCorrectionWP(int reportErrors, int includeLuminance)
{
    GammaTable table;
    const int64_t result = GetCorrectionWP(&table, reportErrors, includeLuminance);
    if (result != 0) {
        if (reportErrors)
            DisplayStrError(24, static_cast<uint32_t>(result), kUnit, __LINE__, 0, 0);
        return result;
    }
    const int16_t loaded = SetDevGammaTable(mDisplay.GetDeviceUUIDString(), table, mIsGBRGammaOrderDisplay,
                                            IsSixteenBit());
    if (loaded != 0) {
        if (reportErrors)
            DisplayStrError(7, static_cast<uint32_t>(loaded), kUnit, __LINE__, 0, 0);
        return loaded;
    }
    return 0;
}

int64_t Gamma::GetCorrection(GammaTable* table, int reportErrors, int includeLuminance)
{
    int64_t result;
    if (mTargetGamma == 0.0)
        result = GetCorrectionWP(table, reportErrors, includeLuminance);
    else
        result = CalcArbitrary(table, reportErrors, includeLuminance);
    // CalcArbitrary does not test for darkness, so the check is made here. A white point table has
    // already passed it once and gets the same answer again.
    if (result == 0)
        result = darknessCheck(*table, IsSixteenBit());
    return result;
}

int16_t Gamma::CalcArbitrary(GammaTable* table, int reportErrors, int includeLuminance)
{
    return CalcArbitraryRGB(table, reportErrors, includeLuminance);
}

// Each step stops the build at its first non-zero code. Entries are written only after the last
// check has passed, so a failed run changes at most the table's count.
int16_t Gamma::CalcArbitraryRGB(GammaTable* table, int reportErrors, int includeLuminance)
{
    int16_t result = SetupGamma();
    if (result != 0)
        return result;
    result = CalcSamples(nullptr);
    if (result != 0)
        return result;
    rgbColor scale;
    const int64_t scaled = CalcWhitepointScale(&scale, reportErrors, includeLuminance);
    if (scaled != 0)
        return static_cast<int16_t>(scaled);
    result = tableSize(table);
    if (result != 0)
        return result;
    if (!responseFits(uncRed.get(), invUncRed.get(), mRedTarget.get()) ||
        !responseFits(uncGrn.get(), invUncGrn.get(), mGreenTarget.get()) ||
        !responseFits(uncBlu.get(), invUncBlu.get(), mBlueTarget.get()))
        return kCurvantParamErr;
    // Zero tells SetGammaData to use count - 1 as full scale, which is 255 for a table of 256
    // entries.
    const int fullScale = IsSixteenBit() ? 65535 : 0;
    SetGammaData(1, mRedTarget.get(), uncRed.get(), invUncRed.get(), static_cast<float>(scale.R), table, fullScale);
    SetGammaData(2, mGreenTarget.get(), uncGrn.get(), invUncGrn.get(), static_cast<float>(scale.G), table,
                 fullScale);
    SetGammaData(3, mBlueTarget.get(), uncBlu.get(), invUncBlu.get(), static_cast<float>(scale.B), table, fullScale);
    // Passing the finished table matters: with a null one CalcCorrection would call GetCorrection
    // and come back into this method. The call only refreshes the correction splines, so its
    // result does not affect the table.
    CalcCorrection(table, reportErrors);
    return 0;
}

// Follows the same path as the RGB build, but one grey response and its inverse serve all three
// channels. Red, green and blue then differ only through their target curves and white point
// scales.
int16_t Gamma::CalcArbitraryGray(GammaTable* table)
{
    int16_t result = CalcSamples(nullptr);
    if (result != 0)
        return result;
    rgbColor scale;
    const int64_t scaled = CalcWhitepointScale(&scale, 1, 0);
    if (scaled != 0)
        return static_cast<int16_t>(scaled);
    result = tableSize(table);
    if (result != 0)
        return result;
    if (!responseFits(uncGra.get(), invUncGra.get(), mRedTarget.get()) ||
        !responseFits(uncGra.get(), invUncGra.get(), mGreenTarget.get()) ||
        !responseFits(uncGra.get(), invUncGra.get(), mBlueTarget.get()))
        return kCurvantParamErr;
    const int fullScale = IsSixteenBit() ? 65535 : 0;
    SetGammaData(1, mRedTarget.get(), uncGra.get(), invUncGra.get(), static_cast<float>(scale.R), table, fullScale);
    SetGammaData(2, mGreenTarget.get(), uncGra.get(), invUncGra.get(), static_cast<float>(scale.G), table,
                 fullScale);
    SetGammaData(3, mBlueTarget.get(), uncGra.get(), invUncGra.get(), static_cast<float>(scale.B), table, fullScale);
    CalcCorrection(table, 1);
    return 0;
}

// Fills one colour column in two stages. First, at n evenly spaced inputs, the target gives the
// wanted output and the inverse response gives the drive level that produces it. Then those n
// levels are interpolated over all table positions. With n = 3 the inputs are 0, 0.5 and 1; if the
// target gives 0.25 at 0.5 and the inverse gives 0.5 at 0.25, the middle level is 0.5.
void Gamma::SetGammaData(int channel, const CSpline* target, const CSpline* response, const CSpline* inverse,
                         float scale, GammaTable* table, int fullScale)
{
    const int n = response->GetNumberOfPoints();
    if (n < 2 || n > kMaxResponsePoints || table->count < 2 || table->count > GammaTable::kMaxEntries)
        return;
    double x[kMaxResponsePoints + 1];
    double c[kMaxResponsePoints + 1];
    const float d = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i) {
        const float xi = static_cast<float>(i) / d;
        float t = static_cast<float>(target->GetYValX(static_cast<double>(xi)));
        // Keeps the lookup in the inverse between 0 and 1 even where the target spline overshoots.
        t = std::clamp(t, 0.0f, 1.0f);
        const float ci = static_cast<float>(inverse->GetYValX(static_cast<double>(t)));
        // The points start at index 1 because that is how linint is handed them; element 0 stays
        // unset.
        x[i + 1] = xi;
        c[i + 1] = ci;
    }
    const int E = table->count;
    const int F = fullScale > 0 ? fullScale : E - 1;
    for (int j = 0; j < E; ++j) {
        const float position = static_cast<float>(j) / static_cast<float>(E - 1);
        const double v = linint(x, c, n, static_cast<double>(position));
        // Adding 0.5 before the cast rounds to the nearest word: v = 1, scale 0.5 and F = 255 give
        // 127.5 + 0.5, so 128. At a full scale of 65535, v * scale must stay between 0 and 1 for
        // the result to fit the word.
        const auto word = static_cast<uint16_t>(static_cast<int>(v * scale * F + 0.5));
        // Apart from clearing column 0, a call writes just its own channel, so the three calls can
        // fill one table in any order.
        table->entries[j][0] = 0;
        table->entries[j][channel] = word;
    }
}

// Needs no measured response curves: the ramp is straight and each channel is multiplied by its
// white point scale.
int64_t Gamma::GetCorrectionWP(GammaTable* table, int /*reportErrors*/, int includeLuminance)
{
    rgbColor scale;
    const int64_t scaled = CalcWhitepointScaleWP(&scale, includeLuminance);
    if (scaled != 0)
        return scaled;
    const int16_t result = tableSize(table);
    if (result != 0)
        return result;
    const int E = table->count;
    const double F = IsSixteenBit() ? 65535.0 : static_cast<double>(E - 1);
    for (int i = 0; i < E; ++i) {
        // Spreads full scale evenly over the entries. With 256 entries and sixteen-bit words,
        // entry 128 is 128 * 65535 / 255 = 32896, and a channel scale of 0.5 turns that into
        // 16448.
        const double v = i * F / (E - 1);
        table->entries[i][0] = 0;
        table->entries[i][1] = static_cast<uint16_t>(static_cast<int>(v * scale.R + 0.5));
        table->entries[i][2] = static_cast<uint16_t>(static_cast<int>(v * scale.G + 0.5));
        table->entries[i][3] = static_cast<uint16_t>(static_cast<int>(v * scale.B + 0.5));
    }
    return darknessCheck(*table, IsSixteenBit());
}

// Stores a table in the correction splines as fractions of full scale. A null table makes it build
// one through GetCorrection, and that build may call this method again with a real table, so the
// nesting ends there.
int64_t Gamma::CalcCorrection(GammaTable* table, int reportErrors)
{
    if (!CanCreateCalibration())
        return 1;
    GammaTable local;
    if (!table) {
        const int64_t result = GetCorrection(&local, reportErrors, 0);
        if (result != 0) {
            if (reportErrors)
                DisplayStrError(24, static_cast<uint32_t>(result), kUnit, __LINE__, 0, 0);
            return result;
        }
        table = &local;
    }
    const int E = table->count;
    if (!mRedCorrection || !mGreenCorrection || !mBlueCorrection || E < 2 || E > GammaTable::kMaxEntries)
        return kCurvantParamErr;
    // Red's point count is used for all three splines, so they must be the same size.
    const int n = mRedCorrection->GetNumberOfPoints();
    if (n < 2)
        return kCurvantParamErr;
    const uint16_t* last = table->entries[E - 1];
    // Full scale is read from the table itself: a word above 255 in the last entry means
    // sixteen-bit data, otherwise count - 1 is the divisor.
    const uint16_t peak = std::max({last[1], last[2], last[3]});
    const float full = peak > 255 ? 65535.0f : static_cast<float>(E - 1);
    for (int i = 0; i < n; ++i) {
        // Integer division picks the entry at or just below the point's position. With 256 entries
        // and 11 points, point 5 reads entry 127 and point 10 reads entry 255, so both ends are
        // hit exactly.
        const int j = i * (E - 1) / (n - 1);
        mRedCorrection->SetY(i, table->entries[j][1] / full);
        mGreenCorrection->SetY(i, table->entries[j][2] / full);
        mBlueCorrection->SetY(i, table->entries[j][3] / full);
    }
    return 0;
}

// An empty grey ramp counts as success and leaves the curves as they are, while a single entry is
// refused because it gives no span between black and white.
int16_t Gamma::CalcCorrected()
{
    const int n = mCorrectedRamps.mCount[kGA_Gra];
    if (n == 0)
        return 0;
    if (n < 2 || n > kMaxCorrectedEntries)
        return kCurvantParamErr;
    // Takes the corrected primaries and white, which XYZ2RGB is not given, so it has to run before
    // the conversions here and in SetCorrectedData.
    int16_t result = InitRGB2XYZ(&mCorrectedRed, &mCorrectedGreen, &mCorrectedBlue, &mCorrectedWhite);
    if (result != 0)
        return result;
    // A channel whose black and white coincide has no response to normalise.
    const rgbColor k = XYZ2RGB(mCorrectedRamps.mGraRaw[0]);
    const rgbColor w = XYZ2RGB(mCorrectedRamps.mGraRaw[n - 1]);
    if (k.R == w.R || k.G == w.G || k.B == w.B)
        return kCurvantParamErr;
    // FitCorrectedCurve writes points 0 to 255 and skips a smaller curve, so the resize comes
    // first.
    result = ResizeCorrected(256);
    if (result != 0)
        return result;
    SetCorrectedData(mRedCorrectedCurve.get(), mCorrectedRamps.mGraRaw, n, kGA_Red);
    SetCorrectedData(mGreenCorrectedCurve.get(), mCorrectedRamps.mGraRaw, n, kGA_Grn);
    SetCorrectedData(mBlueCorrectedCurve.get(), mCorrectedRamps.mGraRaw, n, kGA_Blu);
    return 0;
}

namespace {

// An index other than red or green answers with blue.
double channelOf(const rgbColor& c, int channel)
{
    return channel == kGA_Red ? c.R : channel == kGA_Grn ? c.G : c.B;
}

} // namespace

// Rescales one channel so that the first ramp entry becomes 0 and the last becomes 1: values 0.02,
// 0.42 and 0.82 turn into 0, 0.5 and 1. The caller must make sure that black and white differ in
// this channel, as CalcCorrected does, or the division has a zero divisor.
void Gamma::SetCorrectedData(CSpline* curve, const xyzColor* ramp, int n, int channel)
{
    if (!curve || n < 2 || n > kMaxCorrectedEntries)
        return;
    const rgbColor k = XYZ2RGB(ramp[0]);
    const rgbColor w = XYZ2RGB(ramp[n - 1]);
    double x[kMaxCorrectedEntries + 1], y[kMaxCorrectedEntries + 1];
    for (int i = 0; i < n; ++i) {
        x[i + 1] = static_cast<double>(i) / (n - 1);
        y[i + 1] = (channelOf(XYZ2RGB(ramp[i]), channel) - channelOf(k, channel)) /
                   (channelOf(w, channel) - channelOf(k, channel));
    }
    FitCorrectedCurve(curve, x, y, n);
}

// Smooths the points with a fourth-degree least squares polynomial, then interpolates through the
// smoothed values at 256 even positions. Both x and y are read from index 1 to n, and x should run
// from 0 to 1.
void FitCorrectedCurve(CSpline* curve, const double* x, const double* y, int n)
{
    if (!curve || n < 2 || n > kLsqrMaxPoints - 1 || curve->GetNumberOfPoints() < 256)
        return;
    double c[kLsqrMaxPoints + 2] = {};
    lsqrpoly(n, x, y, 4, 0.0f, c);
    double p[kLsqrMaxPoints + 1];
    for (int i = 1; i <= n; ++i) {
        const double xi = x[i];
        p[i] = c[4] * xi * xi * xi * xi + c[3] * xi * xi * xi + c[2] * xi * xi + c[1] * xi + c[0];
    }
    // A least squares fit need not pass through its end points, so black and white are put back to
    // exactly 0 and 1.
    p[1] = 0.0;
    p[n] = 1.0;
    double dy = 0.0;
    // The interpolated end values serve as the new zero and one, so the finished curve starts at 0
    // and ends at 1 despite rounding in polint.
    const double lo = polint(x, p, n, 0.0, &dy);
    const double hi = polint(x, p, n, 1.0, &dy);
    for (int j = 0; j < 256; ++j) {
        const double xj = static_cast<float>(j) / 255.0f;
        double v = (polint(x, p, n, xj, &dy) - lo) / (hi - lo);
        // A polynomial through many points can swing outside their range between them.
        v = std::clamp(v, 0.0, 1.0);
        curve->SetXY(j, xj, v);
    }
}

// Loads a plain ramp without white point scaling, whether or not correction is switched on, and
// reports failures without being asked.
int64_t Gamma::SetLinear()
{
    GammaTable table;
    int16_t result = tableSize(&table);
    if (result == 0) {
        // 255 * 257 is 65535, so the last of 256 entries reaches sixteen-bit full scale. Otherwise
        // a word equals its index.
        const int step = IsSixteenBit() ? 257 : 1;
        for (int i = 0; i < table.count; ++i) {
            table.entries[i][0] = 0;
            table.entries[i][1] = table.entries[i][2] = table.entries[i][3] = static_cast<uint16_t>(i * step);
        }
        result = SetDevGammaTable(mDisplay.GetDeviceUUIDString(), table, mIsGBRGammaOrderDisplay, IsSixteenBit());
    }
    if (result != 0)
        DisplayStrError(26, static_cast<uint32_t>(result), kUnit, __LINE__, 0, 0);
    return result;
}

// Recalculates the red, green and blue correction splines from the current settings before
// sampling, so points written into them by hand are replaced. A channel outside 0 to 2 yields
// zeros and still returns true.
bool Gamma::GetCorrection(int64_t chan, int64_t numPoints, double* points)
{
    if (!mRedCorrection || mRedCorrection->GetNumberOfPoints() <= 1 || numPoints < 2)
        return false;
    if (CalcCorrection(nullptr, 0) != 0)
        return false;
    const CSpline* curve = (chan >= 0 && chan <= 2) ? GetCorrectionCurve(static_cast<int>(chan)) : nullptr;
    for (int64_t i = 0; i < numPoints; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(numPoints - 1);
        points[i] = curve ? curve->GetYValX(x) : 0.0;
    }
    return true;
}

// Accepts at most as many points as the spline has. An unknown channel returns true with nothing
// changed.
bool Gamma::SetCorrection(int64_t chan, int64_t numPoints, const double* points)
{
    if (!mRedCorrection || mRedCorrection->GetNumberOfPoints() <= 1 || numPoints < 2)
        return false;
    const int n = mRedCorrection->GetNumberOfPoints();
    if (numPoints > n)
        return false;
    CSpline* curve = (chan >= 0 && chan <= 2) ? GetCorrectionCurve(static_cast<int>(chan)) : nullptr;
    if (!curve)
        return true;
    if (numPoints < n) {
        // A shorter list is stretched over the spline through a temporary linear curve. Given 0,
        // 0.4 and 1 for an 11-point spline, point 5 lies at 0.5 and receives 0.4.
        CSpline temporary;
        const int m = static_cast<int>(numPoints);
        temporary.InitSpline(kSplineLinear, m, 0.0, 1.0);
        for (int i = 0; i < m; ++i)
            temporary.SetXY(i, static_cast<double>(i) / (m - 1), points[i]);
        for (int i = 0; i < n; ++i)
            curve->SetY(i, temporary.GetYValX(static_cast<double>(i) / (n - 1)));
    } else {
        for (int i = 0; i < n; ++i)
            curve->SetY(i, points[i]);
    }
    return true;
}

namespace {

// The red curve alone decides whether the set exists; another missing curve, or a channel outside
// 0 to 2, gives zeros and true. Requiring two points keeps the divisor above zero and puts the
// last sample at exactly 1.
bool sampleCurves(const CSpline* first, const CSpline* const* curves, int64_t chan, int64_t numPoints,
                  double* points)
{
    if (!first || first->GetNumberOfPoints() <= 1 || numPoints < 2)
        return false;
    const CSpline* curve = (chan >= 0 && chan <= 2) ? curves[chan] : nullptr;
    for (int64_t i = 0; i < numPoints; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(numPoints - 1);
        points[i] = curve ? curve->GetYValX(x) : 0.0;
    }
    return true;
}

} // namespace

// Samples the curves as they stand and recalculates nothing, so CalcCorrected must have filled
// them beforehand.
bool Gamma::GetCalibrated(int64_t chan, int64_t numPoints, double* points) const
{
    const CSpline* curves[3] = {mRedCorrectedCurve.get(), mGreenCorrectedCurve.get(), mBlueCorrectedCurve.get()};
    return sampleCurves(mRedCorrectedCurve.get(), curves, chan, numPoints, points);
}

bool Gamma::GetUncalibrated(int64_t chan, int64_t numPoints, double* points) const
{
    const CSpline* curves[3] = {uncRed.get(), uncGrn.get(), uncBlu.get()};
    return sampleCurves(uncRed.get(), curves, chan, numPoints, points);
}

} // namespace curvant
