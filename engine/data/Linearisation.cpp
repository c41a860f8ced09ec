/*
 * Finds the white and black patches of a chart and rescales the measurements from them. LinData
 * picks one of several modes through an if-else chain, so the first flag set in that order wins.
 * The LinData functions run findWhiteBlack first, because the factors are derived from the patches
 * as measured, then change the sets in place and write the white and black to the flags last. An
 * error therefore leaves those two outputs untouched, though entries may already have changed.
 * ShadeData stands apart and fits a two-dimensional spline.
 */
#include "engine/data/Linearisation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/colour/ColourConversions.h"
#include "engine/curves/Spline.h"
#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

constexpr float kD50[3] = {kD50WhiteX, kD50WhiteY, kD50WhiteZ};

// The defaults are what remains when no patch qualifies: entry 0, a white of L* 0 and a black of
// L* 100.
struct WhiteBlack {
    int white = 0, black = 0, lightest = 0;
    LABCol whiteLab{0, 0, 0}, blackLab{100, 0, 0}, lightestLab{0, 0, 0};
    XYZCol whiteXYZ{}, blackXYZ{};
};

// Lightness picks the lightest or darkest patch by L*; InkSum takes a patch without ink as white
// and the one with the most ink as black.
enum class Rule { Lightness, InkSum };

int inkSum(const G_COLOR& e, int channels)
{
    int sum = 0;
    // The running sum is cut to a whole number after every channel, so 0.9, 0.9, 0.9 sums to 0 and
    // counts as no ink. The clamp keeps the conversion inside the range of int.
    for (int c = 0; c < channels; ++c)
        sum = int(std::clamp(float(sum) + e.device[c], -2e9f, 2e9f));
    return sum;
}

// White, black and lightest entry. The device entries decide the ink sums and the
// ignored patches (twoSets), the measurement entries the L*a*b*.
short findWhiteBlack(const CollectData& device, const CollectData& measured, bool twoSets, Rule whiteRule,
                     Rule blackRule, WhiteBlack& out)
{
    const int channels = device.mDataSpace == kSigCMYK ? 4 : 3;
    bool whiteFound = false, blackFound = false;
    float whiteL = 0, blackL = 100, lightestL = -1e30f;
    int largestInk = 0;
    const int count = std::min(device.mCount, measured.mCount);
    for (int i = 0; i < count; ++i) {
        const G_COLOR& d = device.mEntries[i];
        LABCol lab;
        if (short s = measured.labOf(measured.mEntries[i], &lab); s != kOK)
            return s;
        // Taken before the control test, so an ignored patch can still be the lightest;
        // scaleFactors corrects for that case.
        if (lab.L > lightestL) {
            lightestL = lab.L;
            out.lightest = i;
            out.lightestLab = lab;
        }
        if (twoSets && ControlStarts(d, "I"))
            continue;
        const int ink = inkSum(d, channels);
        // With InkSum each further patch without ink replaces the previous one, so the last wins.
        // With Lightness the first of equals stays, and L* must exceed 0.
        if (whiteRule == Rule::Lightness ? lab.L > whiteL : ink == 0) {
            whiteL = lab.L;
            out.white = i;
            out.whiteLab = lab;
            whiteFound = true;
        }
        if (blackRule == Rule::Lightness ? lab.L < blackL : ink > largestInk) {
            blackL = lab.L;
            largestInk = ink;
            out.black = i;
            out.blackLab = lab;
            blackFound = true;
        }
    }
    if (!whiteFound) {
        out.white = 0;
        out.whiteLab = {0, 0, 0};
    }
    if (!blackFound)
        out.blackLab = {100, 0, 0};
    Lab2XYZ(&out.whiteLab, &out.whiteXYZ);
    Lab2XYZ(&out.blackLab, &out.blackXYZ);
    return kOK;
}

short twoSetRules(const CollectData& device, Rule* white, Rule* black)
{
    if (device.mDataSpace == kSigCMYK || device.mDataSpace == kSigCMY) {
        *white = *black = Rule::InkSum;
        return kOK;
    }
    if (device.mDataSpace == kSigRGB || device.mNumChannels > 3) {
        *white = *black = Rule::Lightness;
        return kOK;
    }
    return kWrongSpace;
}

// XYZ of a measurement entry for the rescaling modes: stored for spectral or 'XYZ '
// data, from L*a*b* for 'Lab ' data.
bool measuredXYZ(const CollectData& set, const G_COLOR& e, XYZCol* out)
{
    if (set.mHasSpectrum || set.hasSpace(kSigXYZ)) {
        *out = e.xyz;
        return true;
    }
    if (set.hasSpace(kSigLab)) {
        LABCol lab = e.lab;
        Lab2XYZ(&lab, out);
        return true;
    }
    return false;
}

// Zero, infinite and NaN components fail; negative ones pass. It guards divisors and factors.
bool allPositive(const float* v, int n)
{
    for (int k = 0; k < n; ++k)
        if (!(v[k] != 0) || !std::isfinite(v[k]))
            return false;
    return true;
}

// Y of a neutral with this L*, as a fraction of 100: L* 98 gives about 0.949.
float targetFactor(float targetL)
{
    float X, Y, Z;
    Lab2XYZ(targetL, 0, 0, &X, &Y, &Z);
    return Y / 100.0f;
}

// W is the white reference that belongs to the factors c; LinData hands it back through the flags.
struct Scale {
    float c[3];
    XYZCol W;
};

// Scale factors that take the white (minus the offset) to the target, corrected when the
// lightest entry is not the white; false when a divisor is 0.
bool scaleFactors(float t, const XYZCol& white, float offset, bool uniform, bool lightestIsWhite,
                  const LABCol& lightestLab, Scale& s)
{
    auto factors = [&](const float base[3], float r) {
        float d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = base[k] * r - offset;
        if (!allPositive(d, 3))
            return false;
        for (int k = 0; k < 3; ++k)
            s.c[k] = t * kD50[k] / d[k];
        // The smallest factor for all three keeps the ratios between X, Y and Z and pushes no
        // component of the white past the target.
        if (uniform)
            s.c[0] = s.c[1] = s.c[2] = std::min({s.c[0], s.c[1], s.c[2]});
        if (!allPositive(s.c, 3))
            return false;
        s.W = {r * kD50[0] / s.c[0], r * kD50[1] / s.c[1], r * kD50[2] / s.c[2]};
        return true;
    };
    const float w[3] = {white.X, white.Y, white.Z};
    if (!factors(w, 1))
        return false;
    // The first pass used the white patch; this one raises it to the lightest Y. With t = 1,
    // offset 0 and a D50 Y of 100, a white of Y 80 and a lightest of 90 give r = 90 / 80 = 1.125,
    // d = 90 and a Y factor of 1.11, so the lightest reaches 100 and the white stays below.
    if (!lightestIsWhite) {
        LABCol lab = lightestLab;
        XYZCol L;
        Lab2XYZ(&lab, &L);
        if (!(s.W.Y != 0))
            return false;
        const float r = L.Y / s.W.Y;
        const float scaled[3] = {s.W.X, s.W.Y, s.W.Z};
        if (!factors(scaled, r))
            return false;
    }
    return true;
}

// Rescales every measurement entry: (XYZ - offset) x c, bounded at 0 for 'XYZ ' data.
short rescale(CollectData& set, const float c[3], float offset)
{
    const bool xyzData = set.hasSpace(kSigXYZ);
    if (!xyzData && !set.hasSpace(kSigLab))
        return kNoColorimetry;
    for (int i = 0; i < set.mCount; ++i) {
        G_COLOR& e = set.mEntries[i];
        if (!xyzData)
            Lab2XYZ(&e.lab, &e.xyz);
        float* v[3] = {&e.xyz.X, &e.xyz.Y, &e.xyz.Z};
        for (int k = 0; k < 3; ++k) {
            *v[k] = (*v[k] - offset) * c[k];
            if (xyzData)
                *v[k] = std::max(0.0f, *v[k]);
        }
        XYZ2Lab(&e.xyz, &e.lab);
        if (set.mHasSpectrum) {
            const int n = SpectralCount(e.spectrum);
            // A spectrum gets a single factor, that of Y, and no offset is taken from it.
            for (int k = 0; k < n; ++k)
                e.spectrum.values[k] *= c[1];
        }
    }
    return kOK;
}

// Divides every measurement entry's XYZ component-wise by the relative white.
short divideByWhite(CollectData& set, const XYZCol& relative)
{
    const float r[3] = {relative.X, relative.Y, relative.Z};
    if (!allPositive(r, 3))
        return kFileError;
    for (int i = 0; i < set.mCount; ++i) {
        G_COLOR& e = set.mEntries[i];
        XYZCol x;
        // measuredXYZ decides by the set alone, so it fails on the first entry or not at all, and
        // a failure leaves the set unchanged.
        if (!measuredXYZ(set, e, &x))
            return kNoColorimetry;
        e.xyz = {x.X / r[0], x.Y / r[1], x.Z / r[2]};
        XYZ2Lab(&e.xyz, &e.lab);
    }
    return kOK;
}

// White as a ratio to D50; dividing by it takes the white onto D50. A Y of 80 gives 0.8, and 80 /
// 0.8 = 100.
XYZCol relativeWhite(const XYZCol& white)
{
    return {white.X / kD50[0], white.Y / kD50[1], white.Z / kD50[2]};
}

// Multiplies the first three device values of every entry by the factors and writes the
// products into both sets.
void mapDevice(CollectData& device, CollectData& measured, const double f[3])
{
    const int count = std::min(device.mCount, measured.mCount);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = float(device.mEntries[i].device[c] * f[c]);
            device.mEntries[i].device[c] = v;
            measured.mEntries[i].device[c] = v;
        }
}

// L* of every entry becomes (L* - black) x factor: stored with its XYZ for 'XYZ ' data,
// alone for 'Lab ' data.
short stretchLightness(CollectData& set, float black, float factor)
{
    const bool xyzData = set.hasSpace(kSigXYZ);
    if (!xyzData && !set.hasSpace(kSigLab))
        return kNoColorimetry;
    for (int i = 0; i < set.mCount; ++i) {
        LABCol lab;
        set.labOf(set.mEntries[i], &lab);
        // a* and b* stay. With black 15 and factor 1.25, L* 55 becomes 50.
        lab.L = (lab.L - black) * factor;
        if (xyzData)
            set.mPut_LAB_Entry(i, &lab);
        else
            set.mEntries[i].lab = lab;
    }
    return kOK;
}

// White and black of a device set and its measurement set.
short findTwoSetWhiteBlack(const CollectData& device, const CollectData& measured, WhiteBlack& wb)
{
    if (device.mCount != measured.mCount)
        return kCountMismatch;
    Rule whiteRule, blackRule;
    if (short s = twoSetRules(device, &whiteRule, &blackRule); s != kOK)
        return s;
    return findWhiteBlack(device, measured, true, whiteRule, blackRule, wb);
}

}  // namespace

short LinData(CollectData** devicePtr, CollectData** measuredPtr, DATA_FLAGS* flags)
{
    CollectData& device = **devicePtr;
    CollectData& measured = **measuredPtr;
    WhiteBlack wb;
    if (short s = findTwoSetWhiteBlack(device, measured, wb); s != kOK)
        return s;
    const float* wd = device.mCount > 0 ? device.mEntries[wb.white].device : nullptr;
    std::fprintf(stderr, "white RGB = %5.2f, %5.2f, %5.2f, Lab = %5.2f, %5.2f, %5.2f\n", wd ? wd[0] : 0.0f,
                 wd ? wd[1] : 0.0f, wd ? wd[2] : 0.0f, wb.whiteLab.L, wb.whiteLab.a, wb.whiteLab.b);
    if (device.mCount <= 0)
        return kNoData;

    XYZCol whiteRef{kD50[0], kD50[1], kD50[2]};
    if (flags->mAdaptChromaticity) {
        const XYZCol w = measured.mEntries[wb.white].xyz;
        float xw, yw, Yw;
        XYZ2xyY(w.X, w.Y, w.Z, &xw, &yw, &Yw);
        if (!(xw != 0) || !(yw != 0))
            return kFileError;
        // 0.3457 and 0.3585 are the x and y of D50. Each entry's x and y are multiplied and its Y
        // is kept, so the white gets the D50 chromaticity at its own lightness.
        const float fx = 0.3457f / xw, fy = 0.3585f / yw;
        for (int i = 0; i < measured.mCount; ++i) {
            G_COLOR& e = measured.mEntries[i];
            XYZCol x;
            if (!measuredXYZ(measured, e, &x))
                return kNoColorimetry;
            float cx, cy, cY;
            XYZ2xyY(x.X, x.Y, x.Z, &cx, &cy, &cY);
            cx *= fx;
            cy *= fy;
            // Going back from xyY divides by y, so an entry with y = 0 keeps its stored XYZ.
            if (cy != 0)
                xyY2XYZ(cx, cy, cY, &e.xyz.X, &e.xyz.Y, &e.xyz.Z);
            XYZ2Lab(&e.xyz, &e.lab);
        }
        whiteRef = w;
    } else if (flags->mDivideByWhite) {
        const XYZCol relative = relativeWhite(measured.mEntries[wb.white].xyz);
        if (short s = divideByWhite(measured, relative); s != kOK)
            return s;
        // A ratio to D50, not an XYZ on the scale of 100 as in the chromaticity mode.
        whiteRef = relative;
    } else if (flags->mScaleToTarget) {
        // One offset serves all three components. Being the largest of the black's X, Y and Z, it
        // takes each of them to 0 or below.
        const float offset =
            flags->mBlackPoint ? std::max({wb.blackXYZ.X, wb.blackXYZ.Y, wb.blackXYZ.Z}) : 0.0f;
        float target;
        // mAddWhitePatches decides the target even when mForceWhite is set as well; the white
        // patch is then not forced, though the device mapping below still looks at mForceWhite.
        if (flags->mAddWhitePatches) {
            target = 100;
        } else if (flags->mForceWhite) {
            target = 98;
            for (int c = 0; c < 3; ++c)
                device.mEntries[wb.white].device[c] = 249;
            // The scale factors are computed from wb, so the forced white must be entered there
            // before scaleFactors runs.
            wb.whiteLab = {98, 0, 0};
            measured.mEntries[wb.white].lab = wb.whiteLab;
            Lab2XYZ(&wb.whiteLab, &wb.whiteXYZ);
        } else {
            target = flags->mTargetL / 100.0f * 100.0f;
        }
        const float t = targetFactor(target);
        Scale scale;
        if (!scaleFactors(t, wb.whiteXYZ, offset, flags->mUniformScale, wb.lightest == wb.white,
                          wb.lightestLab, scale))
            return kFileError;
        if (flags->mMapDevice) {
            const float* d = device.mEntries[wb.white].device;
            double f[3];
            if (flags->mForceWhite) {
                // mWhiteDevice acts as a fraction of 255 here: with 1 and a white of 249 the
                // factor is 255 / 249 = 1.024.
                for (int c = 0; c < 3; ++c)
                    f[c] = d[c] != 0 ? double(flags->mWhiteDevice[c]) * 255 / d[c] : 0.0;
                if (d[0] == 0 || d[1] == 0 || d[2] == 0)
                    return kFileError;
            } else {
                // One factor, taken from the largest channel, keeps the ratios between the
                // channels.
                const double largest = std::max({d[0], d[1], d[2]});
                if (!(largest != 0))
                    return kFileError;
                f[0] = f[1] = f[2] = double(flags->mWhiteDevice[1]) * 255 / largest;
            }
            std::fprintf(stderr, "map RGB, whiteRGB = %f5.2,%f5.2,%f5.2\n", d[0], d[1], d[2]);
            mapDevice(device, measured, f);
        }
        // Done after mapDevice, so the copies carry the mapped white, and before rescale, so they
        // are scaled like the rest. A white of 94, 0, 4 adds 97, 0, 2 and 100, 0, 0.
        if (flags->mAddWhitePatches) {
            LABCol w;
            measured.labOf(measured.mEntries[wb.white], &w);
            const G_COLOR whiteDevice = device.mEntries[wb.white];
            const LABCol added[2] = {{(w.L + 100) * 0.5f, w.a * 0.5f, w.b * 0.5f}, {100, 0, 0}};
            for (LABCol lab : added) {
                // k serves both sets because their counts were found equal at the start.
                const int k = chart::AppendEntry(device);
                if (k < 0 || chart::AppendEntry(measured) < 0)
                    return kNoMemory;
                std::memcpy(device.mEntries[k].device, whiteDevice.device, sizeof whiteDevice.device);
                std::memcpy(measured.mEntries[k].device, whiteDevice.device, sizeof whiteDevice.device);
                measured.mPut_LAB_Entry(k, &lab);
            }
        }
        if (short s = rescale(measured, scale.c, offset); s != kOK)
            return s;
        whiteRef = scale.W;
    } else if (flags->mStretchLightness) {
        if (!(wb.whiteLab.L != 0))
            return kFileError;
        const float s = 100.0f / wb.whiteLab.L;
        if (short status = stretchLightness(measured, 0, s); status != kOK)
            return status;
        float X, Y, Z;
        Lab2XYZ(s, 0, 0, &X, &Y, &Z);
        whiteRef = {kD50[0] / (X + 1), kD50[1] / (Y + 1), kD50[2] / (Z + 1)};
    }
    flags->mWhiteXYZ = whiteRef;
    flags->mBlackXYZ = wb.blackXYZ;
    return kOK;
}

// Divides the measurements by the white and multiplies the device values onto mWhiteDevice, which
// is used without the factor 255 of LinData: 250 to 255 gives 1.02. The zero checks, the one in
// divideByWhite included, come before the first change to either set.
short LinData_neutral(CollectData** devicePtr, CollectData** measuredPtr, DATA_FLAGS* flags)
{
    CollectData& device = **devicePtr;
    CollectData& measured = **measuredPtr;
    WhiteBlack wb;
    if (short s = findTwoSetWhiteBlack(device, measured, wb); s != kOK)
        return s;
    if (device.mCount <= 0)
        return kNoData;
    const XYZCol relative = relativeWhite(measured.mEntries[wb.white].xyz);
    const float* d = device.mEntries[wb.white].device;
    if (d[0] == 0 || d[1] == 0 || d[2] == 0)
        return kFileError;
    const double v[3] = {double(flags->mWhiteDevice[0]) / d[0], double(flags->mWhiteDevice[1]) / d[1],
                         double(flags->mWhiteDevice[2]) / d[2]};
    if (v[0] == 0 || v[1] == 0 || v[2] == 0)
        return kFileError;
    if (short s = divideByWhite(measured, relative); s != kOK)
        return s;
    std::fprintf(stderr, "map RGB, whiteRGB = %f5.2,%f5.2,%f5.2\n", d[0], d[1], d[2]);
    mapDevice(device, measured, v);
    flags->mWhiteXYZ = {float(relative.X * 100.0 / v[0]), float(relative.Y * 100.0 / v[1]),
                        float(relative.Z * 100.0 / v[2])};
    flags->mBlackXYZ = wb.blackXYZ;
    return kOK;
}

// One set serves as device and measurement set at once, and no patch is skipped for its control
// field.
short LinData(CollectData** setPtr, DATA_FLAGS* flags)
{
    CollectData& set = **setPtr;
    Rule whiteRule, blackRule;
    if (set.mDataSpace == kSigRGB) {
        whiteRule = blackRule = Rule::Lightness;
    } else if (set.mDataSpace == kSigCMYK) {
        whiteRule = Rule::InkSum;
        // Unlike with two sets, the black of CMYK is the darkest patch and not the one with the
        // most ink.
        blackRule = Rule::Lightness;
    } else if (set.mDataSpace == kSigCMY) {
        whiteRule = blackRule = Rule::InkSum;
    } else {
        return kWrongSpace;
    }
    WhiteBlack wb;
    if (short s = findWhiteBlack(set, set, false, whiteRule, blackRule, wb); s != kOK)
        return s;
    set.mBlackLightness = 0;
    XYZCol whiteRef{kD50[0], kD50[1], kD50[2]};
    if (flags->mScaleToTarget) {
        const float t = targetFactor(flags->mTargetL / 100.0f * 100.0f);
        Scale scale;
        // No offset here: the black is taken out below, on the scaled values.
        if (!scaleFactors(t, wb.whiteXYZ, 0, flags->mUniformScale, wb.lightest == wb.white, wb.lightestLab,
                          scale))
            return kFileError;
        if (short s = rescale(set, scale.c, 0); s != kOK)
            return s;
        if (flags->mBlackPoint) {
            XYZCol black{wb.blackXYZ.X * scale.c[0], wb.blackXYZ.Y * scale.c[1], wb.blackXYZ.Z * scale.c[2]};
            LABCol blackLab;
            XYZ2Lab(&black, &blackLab);
            set.mBlackLightness = blackLab.L;
            const float Yb = black.Y;
            // Bn is a neutral with the Y of the scaled black. Each component is stretched so that
            // Bn goes to 0 and D50 stays: with Yb = 2, a Y of 51 becomes (51 - 2) x 100 / 98 = 50.
            const float Bn[3] = {kD50[0] * Yb / 100, Yb, kD50[2] * Yb / 100};
            const float span[3] = {kD50[0] - Bn[0], kD50[1] - Bn[1], kD50[2] - Bn[2]};
            if (!allPositive(span, 3))
                return kFileError;
            const bool labData = !set.hasSpace(kSigXYZ);
            for (int i = 0; i < set.mCount; ++i) {
                G_COLOR& e = set.mEntries[i];
                if (labData)
                    Lab2XYZ(&e.lab, &e.xyz);
                float* v[3] = {&e.xyz.X, &e.xyz.Y, &e.xyz.Z};
                for (int k = 0; k < 3; ++k)
                    *v[k] = (*v[k] - Bn[k]) * kD50[k] / span[k];
                if (labData)
                    XYZ2Lab(&e.xyz, &e.lab);
            }
        }
        whiteRef = scale.W;
    } else if (flags->mStretchLightness) {
        // White goes to 100 and black to 0; equal lightness would leave no range to divide by.
        const float range = wb.whiteLab.L - wb.blackLab.L;
        if (!(range != 0))
            return kFileError;
        if (short status = stretchLightness(set, wb.blackLab.L, 100.0f / range); status != kOK)
            return status;
        whiteRef = wb.whiteXYZ;
    }
    flags->mWhiteXYZ = whiteRef;
    set.mMediaWhite = whiteRef;
    flags->mBlackXYZ = wb.blackXYZ;
    set.mMediaBlack = wb.blackXYZ;
    return kOK;
}

// Strips the chart down to its LC patches for good, then fits a surface through them. A number of
// patches other than 20 ends with kOK and no shading values, because the spline grid needs 5 x 4
// points.
short ShadeData(CollectData* chart, CollectData* scan)
{
    if (chart->mCount <= 0)
        return kOK;
    for (int index : {43, 46, 49, 87, 90, 93})
        if (index < chart->mCount)
            CopyField(chart->mEntries[index].control, kControlSize, "LC");
    for (int j = 0; j < chart->mCount;) {
        G_COLOR& e = chart->mEntries[j];
        if (j < scan->mCount)
            e.device[3] = scan->mEntries[j].device[1];
        // After a deletion j stays, since the next entry has moved into its place.
        if (!std::strstr(e.control, "LC"))
            chart->mDeleteEntry(j);
        else
            ++j;
    }
    if (chart->mCount != 20)
        return kOK;
    const float x1[5] = {0, 3, 6, 9, 13}, x2[4] = {0, 3, 6, 9};
    float y[20], y2[20];
    for (int k = 0; k < 20; ++k)
        y[k] = chart->mEntries[k].device[1];
    spl2init(x1, x2, y, 5, 4, true, y2);
    // The scan is indexed in runs of 10, so c = 4, r = 3 is entry 43. The surface value goes into
    // the fourth device field, which the report below divides by.
    for (int c = 0; c <= 13; ++c)
        for (int r = 0; r <= 9; ++r) {
            float v;
            spl2inter(x1, x2, y, y2, 5, 4, true, float(c), float(r), &v);
            if (c * 10 + r < scan->mCount)
                scan->mEntries[c * 10 + r].device[3] = v;
        }
    for (int i = 1; i < scan->mCount; ++i)
        if (std::strstr(scan->mEntries[i].control, "LC"))
            std::fprintf(stderr, "Shading deviation %d = %5.2f\n", i,
                         scan->mEntries[i].device[1] / scan->mEntries[i].device[3]);
    return kOK;
}
