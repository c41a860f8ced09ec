// Calibration half of the driver library: loading first- and second-level
// coefficients per hardware generation, the spectral fit, XYZ from counts and the
// EEPROM checksum.

#include "plugins/sensor/quelloe/vtcmtr/SpectralWeights.h"
#include "plugins/sensor/quelloe/vtcmtr/VtCmtr.h"
#include "plugins/sensor/quelloe/vtcmtr/VtMath.h"
#include "plugins/sensor/quelloe/vtcmtr/VtState.h"
#include "plugins/sensor/quelloe/vtcmtr/XyzBarTable.h"

#include <cmath>

namespace vtcmtr {

namespace {

// Reads a 3 x n table row by row at four bytes per value: with n = 9 and address 384 the rows
// start at 384, 420 and 456. A failure can leave earlier rows filled, so pass a temporary buffer.
bool ReadCoeffData(uint32_t address, int n, double* output)
{
    for (int row = 0; row < 3; ++row) {
        if (!readFloatsBE(address + uint32_t(4 * n * row), n, output + n * row))
            return false;
    }
    return true;
}

int LoadCoefficientsL2(uint32_t address)
{
    // The table is read into a local and moved into the state only when complete, so a failed read
    // leaves the former coeff2 in force.
    std::vector<double> coefficients(27);
    if (!ReadCoeffData(address, 9, coefficients.data()))
        return 0;
    state().coeff2 = std::move(coefficients);
    return 1;
}

int LoadCoefficients()
{
    VtState& s = state();
    if (s.hardwareVersion != 4 && s.hardwareVersion != 6)
        return fail(kVtNotSupported);
    std::vector<double> coefficients(27);
    if (!readFloatsBE(256, 27, coefficients.data()))
        return 0;
    // The second level is loaded before coeff1 is replaced, so that a failure of either read
    // changes neither table. The first block fills bytes 256 to 363, the second 384 to 491.
    if (!LoadCoefficientsL2(384))
        return 0;
    s.coeff1 = std::move(coefficients);
    return 1;
}

// Versions 4 and 6 need bits 2 and 4 of the flags, the later ones listed just bit 2: flags of 2
// suffice on version 7 but not on version 4. A missing bit sets no error code; that is left to the
// caller.
bool HasPerlmoor(int version, int flags)
{
    if (!(flags & 2))
        return false;
    switch (version) {
    case 4:
    case 6: return (flags & 4) != 0;
    case 5:
    case 7:
    case 8:
    case 10: return true;
    default: fail(kVtNotSupported); return false;
    }
}

int LoadPerlmoorBlueData()
{
    VtState& s = state();
    if (!HasPerlmoor(s.hardwareVersion, s.hardwareFlags))
        return 0;
    // The values lie on both sides of the first-level block at 256 to 363: four floats before it
    // and three after.
    static constexpr uint32_t kAddresses[7] = {240, 244, 248, 252, 364, 368, 372};
    // The seven values weigh channels 1 to 7 in the Y row; X and Z stay 0.
    std::vector<double> table(27, 0.0);
    for (int i = 0; i < 7; ++i)
        if (!readFloatsBE(kAddresses[i], 1, &table[10 + i]))
            return 0;
    s.coeffPerlmoor = std::move(table);
    return 1;
}

int LoadPerlmoorBlueCoeff(uint32_t address, int n)
{
    VtState& s = state();
    if (!HasPerlmoor(s.hardwareVersion, s.hardwareFlags))
        return fail(kVtNoCalibrationType3);
    // Filling only the second row leaves X and Z at 0. The width n must match what CalcXYZ expects
    // of coeff1: 7 columns for versions 7 and 10, 4 for versions 5 and 8.
    std::vector<double> table(std::size_t(3 * n), 0.0);
    if (!readFloatsBE(address, n, table.data() + n))
        return 0;
    s.coeff1 = std::move(table);
    return 1;
}

// The spectral fit: per output row, the channel coefficients that best map the
// weighted channel sensitivities to the weighted colour-matching function.
int calcCoefficients(int type, int channels, uint32_t address, bool bigEndian, double divisor)
{
    // The weight table is indexed by type - 2, so types 2 to 8 select entries 0 to 6.
    if (type < 2 || type > 8)
        return fail(kVtBadArgument);
    std::vector<uint8_t> bytes(std::size_t(channels) * kWavelengths * 2);
    if (!readEEPROM(address, static_cast<uint32_t>(bytes.size()), bytes.data()))
        return 0;
    const double* weights = weight_val_[type - 2];
    std::vector<std::vector<double>> regressors(channels, std::vector<double>(kWavelengths));
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < kWavelengths; ++k) {
            // Samples are stored channel after channel, two bytes each, so a channel's whole
            // spectrum precedes the next one.
            const uint8_t* p = bytes.data() + 2 * (c * kWavelengths + k);
            const uint16_t raw = bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
            // The same weight multiplies the target below, so it sets how much each wavelength
            // counts in the fit without shifting the solution of an exact match. Regress itself
            // therefore gets weights of one.
            regressors[c][k] = raw / divisor * weights[k];
        }
    }
    uint8_t scale[2];
    if (!readEEPROM(21, 2, scale))
        return 0;
    // The scale is a big-endian 16-bit number in units of 1/100000: bytes 0x27 0x10 are 10000,
    // hence 0.1.
    const double s = (scale[0] << 8 | scale[1]) / 100000.0;
    std::vector<double> table;
    const std::vector<double> ones(kWavelengths, 1.0);
    for (int row = 0; row < 3; ++row) {
        std::vector<double> target(kWavelengths);
        for (int k = 0; k < kWavelengths; ++k)
            target[k] = xyz_bar_[row][k] * weights[k] * s * 683.0;
        std::vector<double> coefficients;
        // A singular fit means the stored sensitivities are unusable: keep the
        // calibration in force rather than load a row of nothing.
        if (!Regress(target, regressors, ones, coefficients, channels, kWavelengths))
            return fail(kVtNotSupported);
        table.insert(table.end(), coefficients.begin(), coefficients.end());
    }
    // Only a table with all three rows fitted replaces coeff1; it holds 21 values for seven
    // channels or 12 for four.
    state().coeff1 = std::move(table);
    return 1;
}

int QJ_CalcCoefficients(int type)
{
    const bool version7 = state().hardwareVersion == 7;
    // Version 7 keeps its sensitivities at 170 in big-endian order; otherwise they are read from
    // 300 in little-endian order. Both are in hundredths.
    return calcCoefficients(type, 7, version7 ? 170 : 300, version7, 100.0);
}

int HV_CalcCoefficients(int type) { return calcCoefficients(type, 4, 200, true, 10.0); }

// Types 1 and 2 load the same tables and differ in coeffTab, which steers the later reading: 1
// makes VT_GetXYZEx compute fast channels differently, and 3 makes CalcXYZ use coeffPerlmoor. The
// tab is set last, so a refused type keeps the former choice.
int VT_UseCalibration_(int type)
{
    VtState& s = state();
    const int flags = s.hardwareFlags;
    int tab;
    switch (type) {
    case 1:
        if (!(flags & 1))
            return fail(kVtNoCalibrationType1);
        if (!LoadCoefficients())
            return 0;
        tab = 1;
        break;
    case 2:
        if (!(flags & 2))
            return fail(kVtNoCalibrationType2);
        if (!LoadCoefficients())
            return 0;
        tab = 2;
        break;
    case 3:
        if (!LoadPerlmoorBlueData())
            return fail(kVtNoCalibrationType3);
        tab = 3;
        break;
    case 4:
        if (!(flags & 8))
            return fail(kVtNoCalibrationType4);
        // Nothing is loaded for type 4: it uses the coeff1 already present, and CalcXYZ refuses to
        // compute if there is none.
        tab = 1;
        break;
    default: return fail(kVtBadArgument);
    }
    s.coeffTab = tab;
    return 1;
}

int HV_UseCalibration_(int type)
{
    // Type 1 takes a stored Y row, the other types are fitted from the spectra. The second level
    // is loaded in both cases, because VT_GetXYZ always applies it.
    const int loaded = type == 1 ? LoadPerlmoorBlueCoeff(25, 4) : HV_CalcCoefficients(type);
    return loaded ? LoadCoefficientsL2(60) : 0;
}

int QJ_UseCalibration_(int type)
{
    const int loaded = type == 1 ? LoadPerlmoorBlueCoeff(25, 7) : QJ_CalcCoefficients(type);
    return loaded ? LoadCoefficientsL2(60) : 0;
}

// Version 10 answers types 3 and 5 with the type 2 fit and passes other types on unchanged.
int QE_UseCalibration_(int type) { return QJ_UseCalibration_(type == 3 || type == 5 ? 2 : type); }

struct Level1 {
    double X = 0, Y = 0, Z = 0;
};

// Turns channel rates into XYZ with the table layout of the hardware version, then optionally
// applies the second level. The size tests catch a table that was never loaded or belongs to
// another layout before it is indexed.
bool CalcXYZ(const double* f, int first, int last, bool secondLevel, Level1& out)
{
    VtState& s = state();
    const int version = s.hardwareVersion;
    double X = 0, Y = 0, Z = 0;
    if (version == 7 || version == 10) {
        const std::vector<double>& c = s.coeff1;
        if (c.size() < 21)
            return false;
        for (int j = 0; j < 7; ++j) {
            X += c[j] * f[j + 1];
            Y += c[7 + j] * f[j + 1];
            Z += c[14 + j] * f[j + 1];
        }
    } else if (version == 5 || version == 8) {
        const std::vector<double>& c = s.coeff1;
        if (c.size() < 12)
            return false;
        // The table has four columns, so at most four channels are evaluated.
        for (int j = 0; j < 4 && first + j <= last; ++j) {
            const double fj = f[first + j];
            X += c[j] * fj;
            Y += c[4 + j] * fj;
            Z += c[8 + j] * fj;
        }
        uint8_t numerator[4];
        if (!readEEPROM(20, 4, numerator) || s.halvaneGain == 0)
            return false;
        // Byte 20 divided by the gain in use scales the result: with 16 stored and a gain of 64
        // the values are multiplied by 0.25. A gain of 0 was refused above because it is the
        // divisor.
        X = X * numerator[0] / s.halvaneGain;
        Y = Y * numerator[0] / s.halvaneGain;
        Z = Z * numerator[0] / s.halvaneGain;
    } else {
        const std::vector<double>& c = s.coeffTab == 3 ? s.coeffPerlmoor : s.coeff1;
        if (c.size() < 27)
            return false;
        // In this layout each nine-column row opens with a constant that is added whatever the
        // channels read.
        X = c[0];
        Y = c[9];
        Z = c[18];
        for (int a = 1; a <= 7; ++a) {
            X += c[a + 1] * f[a];
            Y += c[a + 10] * f[a];
            Z += c[a + 19] * f[a];
        }
    }
    if (secondLevel) {
        const std::vector<double>& d = s.coeff2;
        if (d.size() < 27)
            return false;
        // All nine terms are taken from the first-level values before any output is stored, so
        // correcting X cannot disturb the rows for Y and Z.
        const double terms[9] = {X, Y, Z, X * Y, X * Z, Y * Z, X * X, Y * Y, Z * Z};
        double out3[3] = {};
        for (int row = 0; row < 3; ++row)
            for (int t = 0; t < 9; ++t)
                out3[row] += d[9 * row + t] * terms[t];
        X = out3[0];
        Y = out3[1];
        Z = out3[2];
    }
    out = {X, Y, Z};
    return true;
}

} // namespace

int VT_UseCalibration(int type)
{
    VtState& s = state();
    if (!s.initialised)
        return fail(kVtNotInitialised);
    // Type 0 is the default and means type 2. Version 9 passes start-up but has no calibration
    // here, so it ends in kVtNotSupported.
    if (type == 0)
        type = 2;
    switch (s.hardwareVersion) {
    case 4:
    case 6: return VT_UseCalibration_(type);
    case 5:
    case 8: return HV_UseCalibration_(type);
    case 7: return QJ_UseCalibration_(type);
    case 10: return QE_UseCalibration_(type);
    default: return fail(kVtNotSupported);
    }
}

// Measures for n cycles, converts each channel to a rate and hands the rates to CalcXYZ. Results
// are thousandths cut towards zero: 12.3456 comes out as 12345. The outputs are written only on
// success.
int VT_GetXYZEx(uint32_t n, int64_t* X, int64_t* Y, int64_t* Z, bool secondLevel)
{
    VtState& s = state();
    if (!s.initialised)
        return fail(kVtNotInitialised);
    if (!X || !Y || !Z || n == 0)
        return fail(kVtBadArgument);
    uint32_t counts[8], times[8];
    if (!VT_GetReadings(n, counts, times, false))
        return 0;
    const bool version5 = s.hardwareVersion == 5;
    if (version5) {
        for (int ch = 0; ch < 4; ++ch)
            if (counts[ch] > 65534)
                return fail(kVtCountOverflow);
    }
    double f[8] = {};
    const int channels = version5 ? 4 : 8;
    for (int ch = 0; ch < channels; ++ch) {
        const float t = float(times[ch]) / 1000000.0f;
        // A channel without pulses or time stays at 0. Otherwise N pulses span N - 1 periods: 601
        // counts in 5 s give 120 per second. With coeffTab 1, rates above 90 are then replaced by
        // counts over the nominal window, here 601 / (300 / 60) = 120.2.
        double freq = 0.0;
        if (counts[ch] != 0 && t > 0.0f)
            freq = (double(counts[ch]) - 1.0) / t;
        // Computed in floating point: n / 60 in whole numbers is 0 below 60 cycles.
        if (s.coeffTab == 1 && freq / 60.0 > 1.5)
            freq = counts[ch] / (double(n) / 60.0);
        // The dark rates come from VT_SetGain and belong to the current gain. Subtracting them can
        // push a dim channel below zero.
        if (version5)
            freq -= s.darkCPS[ch];
        f[ch] = freq;
    }
    Level1 xyz;
    // Version 5 has its channels at 0 to 3; the others skip channel 0, the one VT_GetRawUnfiltered
    // returns.
    if (!CalcXYZ(f, version5 ? 0 : 1, version5 ? 3 : 7, secondLevel, xyz))
        return fail(kVtNotSupported);
    *X = static_cast<int64_t>(1000.0 * xyz.X);
    *Y = static_cast<int64_t>(1000.0 * xyz.Y);
    *Z = static_cast<int64_t>(1000.0 * xyz.Z);
    return 1;
}

int VT_GetXYZ(uint32_t n, int64_t* X, int64_t* Y, int64_t* Z) { return VT_GetXYZEx(n, X, Y, Z, true); }

int ValidateChecksum(int page, int hardwareVersion, int hardwareFlags)
{
    // A page is 1024 bytes: 1020 of data followed by their CRC-32, high byte first. Page 0
    // therefore keeps its checksum at 1020 to 1023.
    const uint32_t base = uint32_t(page) * 1024;
    uint8_t stored[4];
    if (!readEEPROM(base + 1020, 4, stored))
        return 0;
    const uint32_t value = uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 | uint32_t(stored[2]) << 8 | stored[3];
    const int checkBit = hardwareVersion == 7 || hardwareVersion == 10 ? 8 : 32;
    // Four 0xFF bytes count as no checksum and pass, but only if the flags do not announce one.
    // Any other stored value is compared even when the flag is clear.
    if (!(hardwareFlags & checkBit) && value == 0xFFFFFFFFu)
        return 1;
    std::vector<uint8_t> bytes(1020);
    if (!readEEPROM(base, 1020, bytes.data()))
        return 0;
    if (crc32(bytes.data(), bytes.size()) != value)
        return fail(kVtChecksumMismatch);
    return 1;
}

} // namespace vtcmtr
