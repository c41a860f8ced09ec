#include "engine/spectral/SpectralFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/ColourDifferences.h"
#include "engine/curves/Curves.h"
#include "engine/spectral/FunctionTables.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Number of values of a spectrum, or 0 when its frame is unusable (no step, a last
// wavelength below the first, or more values than the record holds). Every routine
// checks this before it indexes the values.
int countOf(const SPECTRUM& s)
{
    if (s.step <= 0 || s.end < s.start)
        return 0;
    const long n = (static_cast<long>(s.end) - s.start) / s.step + 1;
    return n > kSpectrumCapacity ? 0 : static_cast<int>(n);
}

int countOf(int start, int end, int step)
{
    if (step <= 0 || end < start)
        return 0;
    return (end - start) / step + 1;
}

// Index of wavelength w on a grid, or -1 when w is not one of its samples.
int gridIndex(int w, int start, int end, int step)
{
    if (step <= 0 || w < start || w > end || (w - start) % step != 0)
        return -1;
    return (w - start) / step;
}

bool halveStep(SPECTRUM* s, int fromStep)
{
    const int n = countOf(*s);
    if (s->step != fromStep || n < 1 || 2 * n - 1 > kSpectrumCapacity)
        return false;
    SPECTRUM out = *s;
    for (int i = 0; i < n; ++i) {
        out.values[2 * i] = s->values[i];
        if (i + 1 < n)
            out.values[2 * i + 1] = (s->values[i] + s->values[i + 1]) / 2.0;
    }
    out.step = fromStep / 2;
    *s = out;
    return true;
}

// The values a curve halving puts between the points of a spectrum. A halving
// builds a table of 65536 entries, a few milliseconds each; a set that holds the
// same spectrum more than once (a chart's repeated white and black patches, a
// file read again) gets its midpoints from the last few halvings of the thread.
struct HalvedSpectrum {
    std::vector<double> values;
    std::vector<double> midpoints;
};
constexpr int kRecalledHalvings = 8;

// Points *midpoints at the n - 1 values, held in the thread's recall until its
// next halvings push them out.
short curveMidpoints(const double* values, int n, const std::vector<double>** midpoints)
{
    thread_local HalvedSpectrum recent[kRecalledHalvings];
    thread_local int next = 0;
    for (const HalvedSpectrum& h : recent) {
        // Bit for bit: -0 and 0, or NaNs, are not taken for each other.
        if (h.values.size() == static_cast<size_t>(n) &&
            std::memcmp(values, h.values.data(), sizeof(double) * static_cast<size_t>(n)) == 0) {
            *midpoints = &h.midpoints;
            return 0;
        }
    }
    // A new curve computes its default table of 65536 entries first, which costs
    // about as much as the spectrum's own: each thread keeps one. Only the points
    // below are ever changed, and computing rewrites the whole table.
    thread_local std::unique_ptr<Curves> kept;
    if (!kept) {
        short status = 0;
        auto made = std::make_unique<Curves>(65536, &status);
        if (status != 0)
            return status;
        kept = std::move(made);
    }
    Curves& curve = *kept;
    curve.mNumPoints = static_cast<short>(n);
    for (int i = 0; i < n; ++i) {
        curve.mPointX[i] = static_cast<float>(i * 100.0 / (n - 1));
        curve.mPointY[i] = static_cast<float>(values[i] / 2.0);
    }
    curve.mCompute();
    HalvedSpectrum& slot = recent[next];
    next = (next + 1) % kRecalledHalvings;
    slot.values.assign(values, values + n);
    slot.midpoints.resize(n - 1);
    for (int i = 0; i + 1 < n; ++i) {
        const long upper = (static_cast<long>(i) * 65535 + 65535) / (n - 1);
        const long lower = static_cast<long>(i) * 65535 / (n - 1);
        const long j = (upper + lower) / 2;
        slot.midpoints[i] = 2.0 * curve.mTable[j] / 655.35;
    }
    *midpoints = &slot.midpoints;
    return 0;
}

short halveStepAlongCurve(SPECTRUM* s, int fromStep)
{
    const int n = countOf(*s);
    if (s->step != fromStep || n < 2)
        return 0;
    if (n > Curves::kMaxPoints || 2 * n - 1 > kSpectrumCapacity)
        return -1;
    const std::vector<double>* midpoints = nullptr;
    if (const short status = curveMidpoints(s->values, n, &midpoints))
        return status;
    SPECTRUM out = *s;
    for (int i = 0; i < n; ++i) {
        out.values[2 * i] = s->values[i];
        if (i + 1 < n)
            out.values[2 * i + 1] = (*midpoints)[i];
    }
    out.step = fromStep / 2;
    *s = out;
    return 0;
}

// The light of one integration: none (weight 1), a function-layer table (value / 100),
// or a spectrum scaled by a factor.
struct Light {
    enum Kind { None, Table, Spectrum } kind = None;
    const ILLUM_COEFFS* table = nullptr;
    const SPECTRUM* spectrum = nullptr;
    double scale = 1.0;

    int start() const { return kind == Table ? table->start : spectrum->start; }
    int end() const { return kind == Table ? table->end : spectrum->end; }
    int step() const { return kind == Table ? table->step : spectrum->step; }
    bool valueAt(int w, float* S) const
    {
        if (kind == None) {
            *S = 1.0f;
            return true;
        }
        const int i = gridIndex(w, start(), end(), step());
        if (i < 0)
            return false;
        *S = kind == Table ? table->values[i] / 100.0f : static_cast<float>(spectrum->values[i] * scale);
        return true;
    }
};

// The common core: the sample against the observer under the light, each channel
// normalised by the sum of its weights over the contributing wavelengths.
void integrate(const SPECTRUM& sample, const Light& light, const XYZ_COEFFS& obs, bool acceptDoubleStep,
               XYZCol* out)
{
    *out = {0.0f, 0.0f, 0.0f};
    const int n = countOf(sample);
    if (n == 0)
        return;
    const bool sameStep = sample.step == obs.step;
    const bool halfStep = sample.step * 2 == obs.step;
    const bool doubleStep = acceptDoubleStep && sample.step == obs.step * 2;
    if (!(sameStep || halfStep || doubleStep))
        return;

    int first = std::max(sample.start, obs.start);
    int last = std::min(sample.end, obs.end);
    if (light.kind != Light::None) {
        first = std::max(first, light.start());
        last = std::min(last, light.end());
    }
    if (last < first) {
        *out = {kNaN, kNaN, kNaN};
        return;
    }
    const int walk = std::max(sample.step, obs.step);
    int lowest = std::min(sample.start, obs.start);
    if (light.kind != Light::None)
        lowest = std::min(lowest, light.start());

    float X = 0.0f, Y = 0.0f, Z = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int w = lowest; w <= last; w += walk) {
        if (w < first)
            continue;
        const int is = gridIndex(w, sample.start, sample.end, sample.step);
        const int io = gridIndex(w, obs.start, obs.end, obs.step);
        float S;
        if (is < 0 || io < 0 || !light.valueAt(w, &S))
            continue;
        const float R = static_cast<float>(sample.values[is]);
        const float* wt = obs.weights + 3 * io;
        X += R * static_cast<float>(S * wt[0]);
        Y += R * static_cast<float>(S * wt[1]);
        Z += static_cast<float>(S * wt[2]) * R;
        sx += wt[0];
        sy += wt[1];
        sz += wt[2];
    }
    *out = {X / sx, Y / sy, Z / sz};
}

const XYZ_COEFFS* observerAt(XYZ_COEFFS** observers, short obs)
{
    if (observers == nullptr || obs < 0 || obs >= kObserverCount)
        return nullptr;
    return observers[obs];
}

const ILLUM_COEFFS* lightAt(ILLUM_COEFFS** lights, short light)
{
    if (lights == nullptr || light < 0 || light >= kIlluminantCount)
        return nullptr;
    return lights[light];
}

// Sample prepared for integration: 20 nm along the smooth curve to 10 nm, then 10 nm to
// 5 nm by midpoints when the form works at 5 nm.
SPECTRUM prepared(const SPECTRUM& s, bool toFive)
{
    SPECTRUM copy = s;
    if (copy.step == 20)
        halveStepAlongCurve(&copy, 20);
    if (toFive && copy.step == 10)
        halveStep(&copy, 10);
    return copy;
}

// White of a light spectrum integrated as a light (no normalisation to Y = 100).
void lightWhite(const SPECTRUM& light, const XYZ_COEFFS& obs, XYZCol* white)
{
    integrate(prepared(light, true), Light{}, obs, true, white);
}

void relativeXYZ(const SPECTRUM& sample, const SPECTRUM& lightSpectrum, const XYZ_COEFFS& obs, XYZCol* out)
{
    SPECTRUM light = lightSpectrum;
    if (light.step == 10)
        halveStep(&light, 10);
    XYZCol white;
    integrate(light, Light{}, obs, true, &white);
    Light l;
    l.kind = Light::Spectrum;
    l.spectrum = &light;
    l.scale = 1.0 / white.Y;
    integrate(prepared(sample, true), l, obs, true, out);
}

void scaledWhite(const SPECTRUM& light, const XYZ_COEFFS& obs, XYZCol* white)
{
    XYZCol w;
    lightWhite(light, obs, &w);
    *white = {w.X * 100.0f / w.Y, 100.0f, w.Z * 100.0f / w.Y};
}

// XYZ of the sample relative to the light and the light's white at Y = 100; the sample
// is first extended to the observer's range when the observer starts below it.
bool sampleAndWhite(SPECTRUM* s, SPECTRUM* light, XYZ_COEFFS** observers, short obs, XYZCol* xyz,
                    XYZCol* white)
{
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (o == nullptr || s == nullptr || light == nullptr)
        return false;
    SPECTRUM sample = *s;
    if (o->start < sample.start)
        SpectralExpand(&sample, static_cast<short>(std::min(o->start, sample.start)),
                       static_cast<short>(std::max(o->end, sample.end)), 0);
    relativeXYZ(sample, *light, *o, xyz);
    scaledWhite(*light, *o, white);
    return true;
}

// Filtered reflectance values of a spectrum on 400..700 nm at 10 nm.
void onDensityGrid(const SPECTRUM& s, double out[31])
{
    const int n = countOf(s);
    for (int k = 0; k < 31; ++k)
        out[k] = 0.0;
    if (n == 0)
        return;
    if (10 % s.step == 0) {
        // Every (10 / step)-th value from the first wavelength on.
        const int stride = 10 / s.step;
        for (int k = 0; k < 31; ++k) {
            const int i = k * stride;
            const int w = s.start + i * s.step;
            if (i < n && w >= s.start && w <= s.end)
                out[k] = s.values[i];
        }
        return;
    }
    // Other steps are interpolated linearly onto the density grid.
    for (int k = 0; k < 31; ++k) {
        const double w = 400.0 + 10.0 * k;
        if (w < s.start || w > s.end)
            continue;
        const double p = (w - s.start) / s.step;
        const int i = static_cast<int>(p);
        const double f = p - i;
        out[k] = i + 1 < n ? s.values[i] * (1.0 - f) + s.values[i + 1] * f : s.values[i];
    }
}

void statusDensities(SPECTRUM* s, const float (*table)[4], CMYKCol* out)
{
    double r[31];
    onDensityGrid(*s, r);
    double f[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 31; ++k)
        for (int c = 0; c < 4; ++c)
            f[c] += r[k] * table[k][c] / 1e7;
    float d[4];
    for (int c = 0; c < 4; ++c)
        d[c] = static_cast<float>(std::log10(1.0 / std::min(f[c], 1.0)));
    *out = {d[2], d[1], d[0], d[3]};
}

}  // namespace

// ---------------------------------------------------------------- resampling

void Spectral2Spectral(SPECTRUM* s, short first, short last, short step)
{
    const int oldN = countOf(*s);
    if (oldN == 0 || step <= 0)
        return;
    const int k = step / s->step;
    if (k <= 0)
        return;
    const int newN = countOf(first, last, step);
    if (newN <= 0 || newN > kSpectrumCapacity)
        return;
    SPECTRUM out{};
    out.start = first;
    out.end = last;
    out.step = step;
    const int walk = std::max<int>(step, s->step);
    int oldIndex = 0, newIndex = 0;
    for (int w = std::min<int>(first, s->start); w <= std::max<int>(last, s->end); w += walk) {
        const bool inNew = w >= first && w <= last && newIndex < newN;
        const bool inOld = w >= s->start && w <= s->end && oldIndex < oldN;
        if (inNew)
            out.values[newIndex] = inOld ? s->values[oldIndex] : 0.0;
        if (w >= s->start)
            oldIndex += k;
        if (w >= first)
            ++newIndex;
    }
    *s = out;
}

void SpectralExpand(SPECTRUM* s, short first, short last, short)
{
    const int oldN = countOf(*s);
    if (oldN == 0)
        return;
    const int start = std::min<int>(first, s->start);
    const int end = std::max<int>(last, s->end);
    // Whole steps below the old first wavelength, so that the old samples keep their place.
    const int before = (s->start - start) / s->step;
    const int after = (end - s->end) / s->step;
    const int n = before + oldN + after;
    if (n > kSpectrumCapacity)
        return;
    SPECTRUM out{};
    out.step = s->step;
    out.start = s->start - before * s->step;
    out.end = s->end + after * s->step;
    for (int i = 0; i < n; ++i) {
        const int j = std::clamp(i - before, 0, oldN - 1);
        out.values[i] = s->values[j];
    }
    *s = out;
}

void Spectral20toSpectral10(SPECTRUM* s)
{
    halveStep(s, 20);
}

void Spectral10toSpectral5(SPECTRUM* s)
{
    halveStep(s, 10);
}

short Spectral20toSpectral10c(SPECTRUM* s)
{
    return halveStepAlongCurve(s, 20);
}

short Spectral10toSpectral5c(SPECTRUM* s)
{
    return halveStepAlongCurve(s, 10);
}

void Illu2Spectral(ILLUM_COEFFS* light, SPECTRUM* out)
{
    const int n = countOf(light->start, light->end, light->step);
    if (n <= 0)
        return;
    out->start = light->start;
    out->end = light->end;
    out->step = light->step;
    for (int i = 0; i < std::min(n, kSpectrumCapacity); ++i)
        out->values[i] = light->values[i];
}

// ---------------------------------------------------------------- integration

void Spectral2XYZ(SPECTRUM* s, XYZCol* out, XYZ_COEFFS** observers, short obs)
{
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (o == nullptr || s == nullptr)
        return;
    integrate(prepared(*s, true), Light{}, *o, true, out);
}

void Spectral2XYZ(SPECTRUM* s, XYZCol* out, ILLUM_COEFFS** lights, short light, XYZ_COEFFS** observers,
                  short obs)
{
    const ILLUM_COEFFS* l = lightAt(lights, light);
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (l == nullptr || o == nullptr || s == nullptr)
        return;
    Light table;
    table.kind = Light::Table;
    table.table = l;
    integrate(prepared(*s, true), table, *o, false, out);
}

void Spectral2XYZ(SPECTRUM* s, XYZCol* out)
{
    Spectral2XYZ(s, out, Illuminants, 4, Observers, 0);
}

void Spectral2XYZ(SPECTRUM* s, XYZCol* out, ILLUM_COEFFS** lights, short light, XYZ_COEFFS** observers,
                  short obs, bool tableGrid)
{
    const ILLUM_COEFFS* l = lightAt(lights, light);
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (l == nullptr || o == nullptr || s == nullptr)
        return;
    if (!tableGrid) {
        SPECTRUM lightSpectrum{};
        Illu2Spectral(const_cast<ILLUM_COEFFS*>(l), &lightSpectrum);
        relativeXYZ(*s, lightSpectrum, *o, out);
        return;
    }
    *out = {0.0f, 0.0f, 0.0f};
    if (s->step != 5 && s->step != 10 && s->step != 20)
        return;
    // A 10 nm sample is walked at 10 nm over the 5 nm tables, not interpolated.
    const SPECTRUM sample = prepared(*s, false);
    Light table;
    table.kind = Light::Table;
    table.table = l;
    integrate(sample, table, *o, true, out);
}

void Spectral2XYZ(SPECTRUM* s, XYZCol* out, bool tableGrid)
{
    Spectral2XYZ(s, out, Illuminants, 4, Observers, 0, tableGrid);
}

void Spectral2XYZ(SPECTRUM* s, XYZCol* out, SPECTRUM* light, XYZ_COEFFS** observers, short obs)
{
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (o == nullptr || s == nullptr || light == nullptr)
        return;
    relativeXYZ(*s, *light, *o, out);
}

void Spectral2XYZ(float* values, XYZCol* out, short)
{
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 31; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] = static_cast<float>(sums[c] + values[i] * static_cast<double>(Ill_D50_2deg_400_700[i][c]) / 100000.0);
    *out = {sums[0], sums[1], sums[2]};
}

void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab, SPECTRUM* light, XYZ_COEFFS** observers, short obs)
{
    XYZCol white;
    if (!sampleAndWhite(s, light, observers, obs, xyz, &white))
        return;
    XYZ2Lab(xyz, lab, &white);
}

void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab, SPECTRUM* light)
{
    Spectral2XYZLAB(s, xyz, lab, light, Observers, 0);
}

void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab)
{
    SPECTRUM d50{};
    Illu2Spectral(&IlluminantD50, &d50);
    Spectral2XYZLAB(s, xyz, lab, &d50, Observers, 0);
}

void Spectral2XYZHunterLAB(SPECTRUM* s, XYZCol* xyz, LABCol* hunter, SPECTRUM* light, XYZ_COEFFS** observers,
                           short obs)
{
    XYZCol white;
    if (!sampleAndWhite(s, light, observers, obs, xyz, &white))
        return;
    XYZ2HunterLab(xyz, hunter, &white);
    hunter->L = 100.0f * std::sqrt(xyz->Y / 100.0f);
}

// ---------------------------------------------------------------- densities and others

void Spectral2StatusT(SPECTRUM* s, CMYKCol* out)
{
    statusDensities(s, StatusT_400_700, out);
}

void Spectral2StatusE(SPECTRUM* s, CMYKCol* out)
{
    statusDensities(s, StatusE_400_700, out);
}

void Spectral2StatusA(SPECTRUM* s, CMYKCol* out)
{
    statusDensities(s, StatusA_400_700, out);
}

void Spectral2StatusI(SPECTRUM* s, CMYKCol* out)
{
    // The narrow-band Status I weighting is not part of the library's data: the filter
    // densities are not a number, the visual density (common to all status tables) is
    // given.
    CMYKCol withVisual;
    statusDensities(s, StatusT_400_700, &withVisual);
    *out = {kNaN, kNaN, kNaN, withVisual.k};
}

void Spin2Spex(SPECTRUM* in, SPECTRUM* out)
{
    *out = *in;
    const int n = countOf(*in);
    if (n == 0)
        return;
    const ILLUM_COEFFS& c = *Spin2Spex_tbl;
    const int walk = std::max(5, in->step);
    for (int w = std::min(in->start, c.start); w <= std::max(in->end, c.end); w += walk) {
        const int i = gridIndex(w, in->start, in->end, in->step);
        const int k = gridIndex(w, c.start, c.end, c.step);
        if (i < 0 || k < 0)
            continue;
        out->values[i] = (100.0 - c.values[k]) * in->values[i] / 100.0;
    }
}

float DeltaSp(SPECTRUM* a, SPECTRUM* b)
{
    const int n = countOf(*a);
    if (n == 0)
        return kNaN;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += static_cast<float>(std::fabs(a->values[i] - b->values[i]));
    return sum / static_cast<float>(n);
}

int XYZ2Spectral_iterate(XYZCol* target, SPECTRUM* out, SPECTRUM* light, XYZ_COEFFS** observers, short obs)
{
    const XYZ_COEFFS* o = observerAt(observers, obs);
    if (o == nullptr || target == nullptr || out == nullptr || light == nullptr)
        return 0;
    XYZCol white;
    scaledWhite(*light, *o, &white);
    LABCol targetLab;
    XYZ2Lab(target, &targetLab, &white);

    SPECTRUM work{};
    work.start = 400;
    work.end = 700;
    work.step = 10;
    XYZCol xyz{};
    LABCol lab{};
    auto evaluate = [&] { Spectral2XYZLAB(&work, &xyz, &lab, light, observers, obs); };

    // Raise a flat spectrum until it is at least as light as the target; a flat 100 %
    // reflector is already as light as the white, so the bound only guards odd lights.
    for (int level = 0; level <= 1000; ++level) {
        std::fill(work.values, work.values + 31, static_cast<double>(level));
        evaluate();
        if (lab.L >= targetLab.L)
            break;
    }
    SPECTRUM best = work;
    float bestDE = DeltaE2000(targetLab, lab, nullptr, false);

    struct Band {
        int first, last;   // indices into the 31 values
        float XYZCol::*channel;
    };
    const Band bands[3] = {{0, 9, &XYZCol::Z}, {20, 30, &XYZCol::X}, {10, 19, &XYZCol::Y}};
    for (int pass = 0; pass < 11; ++pass) {
        for (const Band& band : bands) {
            const float goal = target->*band.channel;
            const double step = goal > xyz.*band.channel ? 1.0 : -1.0;
            auto anyAboveZero = [&] {
                for (int i = band.first; i <= band.last; ++i)
                    if (work.values[i] > 0.0)
                        return true;
                return false;
            };
            // The working value moves by at least a little per step; the cap only
            // protects against lights that do not reach the band at all.
            for (int guard = 0; guard < 10000 && anyAboveZero(); ++guard) {
                for (int i = band.first; i <= band.last; ++i)
                    work.values[i] = std::max(0.0, work.values[i] + step);
                evaluate();
                const float v = xyz.*band.channel;
                if (!(v >= 0.0f && v < 150.0f) || std::fabs(v - goal) <= 1.0f)
                    break;
            }
            const float de = DeltaE2000(targetLab, lab, nullptr, false);
            if (de < bestDE) {
                bestDE = de;
                best = work;
            }
        }
        if (bestDE <= 3.0f)
            break;
    }
    *out = best;
    return 0;
}
