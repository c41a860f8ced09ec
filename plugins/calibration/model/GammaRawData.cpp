/*
 * Moves measured ramps between the Gamma object and the fixed-point arrays used outside it, and
 * derives gamma values from them. Corrected and uncorrected data share one export, one import and
 * one fit routine. Import refreshes the black, grey, white and primary colours from the ramps,
 * while export can go the other way and fill an empty ramp from those colours. Target curves
 * travel separately as 256 bytes per channel.
 */
#include "plugins/calibration/model/Gamma.h"

#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/MacTime.h"
#include "plugins/calibration/model/Services.h"

#include <cmath>
#include <cstring>

namespace curvant {

namespace {

// Stamps are packed without terminators, so a names buffer must hold 4 * 12 = 48 characters.
constexpr int kStampChars = 12;

// The marker is looked for in Y alone; X and Z have no say.
bool measured(const xyzColor& c)
{
    return c.Y != kNotMeasured;   // NaN counts as measured
}

} // namespace

// The caller provides 48 characters for names, four counts and room for kRampEntries colours in
// each ramp. The stored ramps go out first, and the single colours then fill in for ramps that are
// empty.
void Gamma::exportRaw(const RawRampSet& set, bool corrected, char* names, int* counts, CMFixedXYZColor* red,
                      CMFixedXYZColor* green, CMFixedXYZColor* blue, CMFixedXYZColor* grey) const
{
    const std::string now = TimeStampText(CurrentTime());
    CMFixedXYZColor* out[4] = {red, green, blue, grey};
    for (int k = 0; k < 4; ++k) {
        const std::string name = TimeStampText(set.mTime[k]);
        // Copies exactly 12 characters, so TimeStampText must deliver at least that many.
        std::memcpy(names + k * kStampChars, name.data(), kStampChars);
        counts[k] = set.mCount[k];
        const xyzColor* ramp = set.ramp(k);
        for (int i = 0; i < counts[k] && i < kRampEntries; ++i)
            out[k][i] = X2FixedXYZ(ramp[i]);
    }

    const xyzColor primaries[3] = {corrected ? mCorrectedRed : mUncorrectedRed,
                                   corrected ? mCorrectedGreen : mUncorrectedGreen,
                                   corrected ? mCorrectedBlue : mUncorrectedBlue};
    for (int k = 0; k < 3; ++k) {
        // A primary known without a ramp is written as a ramp of one entry, stamped with the
        // current time. importRaw reads a primary from the last entry, so it gets the same colour
        // back.
        if (counts[k] == 0 && measured(primaries[k])) {
            counts[k] = 1;
            std::memcpy(names + k * kStampChars, now.data(), kStampChars);
            out[k][0] = X2FixedXYZ(primaries[k]);
        }
    }
    const xyzColor black = corrected ? mCorrectedBlack : mUncorrectedBlack;
    const xyzColor gray = corrected ? mCorrectedGray : mUncorrectedGray;
    const xyzColor white = corrected ? mCorrectedWhite : mUncorrectedWhite;
    // All three colours are needed, because importRaw takes black from entry 0, grey from entry 3
    // / 2 = 1 and white from entry 2.
    if (counts[3] == 0 && measured(black) && measured(gray) && measured(white)) {
        counts[3] = 3;
        std::memcpy(names + 3 * kStampChars, now.data(), kStampChars);
        grey[0] = X2FixedXYZ(black);
        grey[1] = X2FixedXYZ(gray);
        grey[2] = X2FixedXYZ(white);
    }
}

void Gamma::GetRawUncorrected(char* names, int* counts, CMFixedXYZColor* red, CMFixedXYZColor* green,
                              CMFixedXYZColor* blue, CMFixedXYZColor* grey) const
{
    exportRaw(mUncorrectedRamps, false, names, counts, red, green, blue, grey);
}

void Gamma::GetRawCorrected(char* names, int* counts, CMFixedXYZColor* red, CMFixedXYZColor* green,
                            CMFixedXYZColor* blue, CMFixedXYZColor* grey) const
{
    exportRaw(mCorrectedRamps, true, names, counts, red, green, blue, grey);
}

// The counts come from outside (a profile's private block): a count outside 0..64
// refuses the whole import, and a ramp of count 0 gives no derived colour.
int16_t Gamma::importRaw(RawRampSet& set, bool corrected, const char* names, const int* counts,
                         const CMFixedXYZColor* red, const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                         const CMFixedXYZColor* grey)
{
    // The counts are all checked before the first write, so a refused import leaves the object
    // unchanged.
    for (int k = 0; k < 4; ++k)
        if (counts[k] < 0 || counts[k] > kRampEntries)
            return kCurvantParamErr;

    const CMFixedXYZColor* in[4] = {red, green, blue, grey};
    for (int k = 0; k < 4; ++k) {
        const char* name = names + k * kStampChars;
        // A blank stamp is stored as 0, which GetRawTimeStamp passes on as no time.
        set.mTime[k] = std::memcmp(name, "            ", kStampChars) == 0 ? 0 : TimeStampFromText(name);
        set.mCount[k] = counts[k];
        xyzColor* ramp = set.ramp(k);
        for (int i = 0; i < counts[k]; ++i)
            ramp[i] = FixedXYZ2X(in[k][i]);
    }

    const int n = set.mCount[kGA_Gra];
    if (n > 0) {
        const xyzColor black = set.mGraRaw[0];
        const xyzColor white = set.mGraRaw[n - 1];
        // Takes the middle entry, or the upper of the two middle ones: index 2 for both 5 and 4
        // entries. With one entry, black, grey and white are the same colour.
        const xyzColor gray = set.mGraRaw[n / 2];
        if (corrected) {
            SetCorrectedBlack(black);
            SetCorrectedWhite(white);
            SetCorrectedGray(gray);
        } else {
            SetUncorrectedBlack(black);
            SetUncorrectedWhite(white);
            SetUncorrectedGray(gray);
        }
    }
    // Starting from the present primaries lets a channel without measurements keep its colour,
    // although the setter takes all three at once.
    xyzColor primaries[3] = {corrected ? mCorrectedRed : mUncorrectedRed,
                             corrected ? mCorrectedGreen : mUncorrectedGreen,
                             corrected ? mCorrectedBlue : mUncorrectedBlue};
    for (int k = 0; k < 3; ++k)
        if (set.mCount[k] > 0)
            primaries[k] = set.ramp(k)[set.mCount[k] - 1];
    if (corrected)
        SetCorrectedPhosphors(primaries[0], primaries[1], primaries[2]);
    else
        SetPhosphors(primaries[0], primaries[1], primaries[2]);
    return 0;
}

int16_t Gamma::SetRawUncorrected(const char* names, const int* counts, const CMFixedXYZColor* red,
                                 const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                                 const CMFixedXYZColor* grey)
{
    return importRaw(mUncorrectedRamps, false, names, counts, red, green, blue, grey);
}

int16_t Gamma::SetRawCorrected(const char* names, const int* counts, const CMFixedXYZColor* red,
                               const CMFixedXYZColor* green, const CMFixedXYZColor* blue,
                               const CMFixedXYZColor* grey)
{
    return importRaw(mCorrectedRamps, true, names, counts, red, green, blue, grey);
}

void Gamma::GetTargetCurves(unsigned char* red, unsigned char* green, unsigned char* blue) const
{
    unsigned char* out[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        const CSpline* curve = targetCurve(c);
        for (int i = 0; i < 256; ++i) {
            const double y = curve ? curve->GetYValX(static_cast<double>(i) / 255.0) : 0.0;
            // The cast drops the fraction, so 0.5 gives 127. The curve must stay between 0 and 1
            // for the value to fit a byte, and a channel without a curve is exported as zeros.
            out[c][i] = static_cast<unsigned char>(static_cast<int>(255.0 * y));
        }
    }
}

void Gamma::SetTargetCurves(const unsigned char* red, const unsigned char* green, const unsigned char* blue)
{
    const unsigned char* in[3] = {red, green, blue};
    // These splines are not deleted here; they are handed over to the target setters at the end.
    CSpline* built[3];
    for (int c = 0; c < 3; ++c) {
        built[c] = new CSpline();
        built[c]->InitSpline(kSplineData, 256, 0.0, 1.0);
        // Point i keeps the x it got from InitSpline, and byte 255 becomes 1.0.
        for (int i = 0; i < 256; ++i)
            built[c]->SetY(i, in[c][i] / 255.0);
    }
    SetRedTarget(built[0]);
    SetGreenTarget(built[1]);
    SetBlueTarget(built[2]);
}

// Returns 0 in every case, so a ramp that is too short shows only as gamma and fit both being 0.
// Three entries are the minimum because the first and last are normalised to 0 and 1 and tell
// nothing about the gamma.
int Gamma::gammaFit(const RawRampSet& set, double* gamma, double* fit) const
{
    *gamma = 0.0;
    *fit = 0.0;
    const int n = set.mCount[kGA_Gra];
    if (n < 3 || n > kRampEntries)
        return 0;
    const double Y0 = set.mGraRaw[0].Y;
    const double Yn = set.mGraRaw[n - 1].Y;
    CSpline curve;
    curve.InitSpline(kSplineLinear, n, 0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        // Measures luminance from black upwards as a share of the full range: Y values of 1, 26
        // and 101 become 0, 0.25 and 1. A value of 0.25 at the halfway position is what a gamma of
        // 2 gives.
        double y = (set.mGraRaw[i].Y - Y0) / (Yn - Y0);
        if (y < 0.0)
            y = 0.0;
        else if (y > 1.0)
            y = 1.0;
        curve.SetXY(i, static_cast<double>(i) / (n - 1), y);
    }
    curve.GetSplineGamma(gamma, fit);
    return 0;
}

int Gamma::GammaCalibrated(double* gamma, double* fit)
{
    return gammaFit(mCorrectedRamps, gamma, fit);
}

int Gamma::GammaUncalibrated(double* gamma, double* fit)
{
    return gammaFit(mUncorrectedRamps, gamma, fit);
}

// Estimates the uncorrected response from a single grey, taken as the output at half drive.
// Solving rgb = 0.5 ^ g gives g = log(rgb) / log(0.5), so a channel value of 0.25 means a gamma of
// 2. The channel values must be above zero for the logarithm to be finite.
int Gamma::CalcUncalibratedFromGray()
{
    const int16_t result = SetupGamma();
    if (result != 0)
        return result;
    const rgbColor rgb = XYZ2RGB(mUncorrectedGray);
    const double gr = std::log(rgb.R) / std::log(0.5);
    const double gg = std::log(rgb.G) / std::log(0.5);
    const double gb = std::log(rgb.B) / std::log(0.5);
    // The red curve stands for all three here: if it exists, the curves keep their size and just
    // get new values.
    if (!uncRed) {
        const int16_t allocated = ResizeUncorrected(11);
        if (allocated != 0)
            return allocated;
    }
    uncRed->SetSplineGamma(gr);
    uncGrn->SetSplineGamma(gg);
    uncBlu->SetSplineGamma(gb);
    return 0;
}

// Only the four uncorrected ramps have time stamps; other indexes answer 0.
uint32_t Gamma::GetRawTimeStamp(int i) const
{
    if (i < 0 || i > 3)
        return 0;
    const auto v = static_cast<uint32_t>(mUncorrectedRamps.mTime[i]);
    // Zero means no stamp was recorded, so it skips the conversion and stays recognisable to the
    // caller.
    return v == 0 ? 0 : unix2mac(v);
}

void Gamma::GetRawValCounts(int* red, int* grn, int* blu, int* gra) const
{
    *red = mUncorrectedRamps.mCount[kGA_Red];
    *grn = mUncorrectedRamps.mCount[kGA_Grn];
    *blu = mUncorrectedRamps.mCount[kGA_Blu];
    *gra = mUncorrectedRamps.mCount[kGA_Gra];
}

uint32_t Gamma::GetCalibrationDateTime() const
{
    const auto v = static_cast<uint32_t>(mCalibrationDateTime);
    // As with the ramp stamps, zero means no date and is returned unconverted.
    return v == 0 ? 0 : unix2mac(v);
}

} // namespace curvant
