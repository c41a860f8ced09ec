/*
 * Evens out the measurements of a chart, on the spectra where the set has them and otherwise on
 * Lab (smoothing) or XYZ (averaging). sampleCount makes that choice: above 0 selects the spectral
 * path. Both passes overwrite the entries in place, so a value still needed later is saved before
 * it is replaced.
 */
#include "engine/data/WedgeSmoothing.h"

#include <algorithm>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

namespace {

// Read from the first entry and then applied to all, so the entries must share one sample count.
int sampleCount(const CollectData& set)
{
    if (!set.mHasSpectrum || set.mCount <= 0)
        return 0;
    return SpectralCount(set.mEntries[0].spectrum);
}

bool sameDevice(const G_COLOR& a, const G_COLOR& b, int nch)
{
    for (int c = 0; c < nch; ++c)
        if (a.device[c] != b.device[c])
            return false;
    return true;
}

}  // namespace

short NumberOfChannels(int signature)
{
    return short(chart::ChannelsOfSpace(uint32_t(signature)));
}

short Smooth1DWedges(CollectData* set, float f, SPECTRUM* illuminant)
{
    const int nch = chart::ChannelsOfSpace(set->mDataSpace);
    const int E = sampleCount(*set);
    for (int o = 0; o < nch; ++o) {
        std::vector<int> wedge, duplicates;
        for (int i = 0; i < set->mCount; ++i) {
            const float* d = set->mEntries[i].device;
            bool onWedge = true;
            // An entry with all channels at 0 passes for each channel and so belongs to every
            // wedge.
            for (int c = 0; c < nch && onWedge; ++c)
                onWedge = c == o || d[c] == 0;
            if (!onWedge)
                continue;
            auto position = wedge.begin();
            bool duplicate = false;
            for (; position != wedge.end(); ++position) {
                const float step = set->mEntries[*position].device[o];
                if (step == d[o]) {
                    duplicate = true;
                    break;
                }
                if (step > d[o])
                    break;
            }
            // The wedge holds one entry per level, ascending. Further entries at the same level do
            // not shape the curve; they receive its result below.
            if (duplicate)
                duplicates.push_back(i);
            else
                wedge.insert(position, i);
        }
        const int w = int(wedge.size());
        // The two end steps keep their values, so a shorter wedge has nothing to smooth.
        if (w <= 2)
            continue;
        const int values = E > 0 ? E : 3;
        auto valuesOf = [&](G_COLOR& e, int k) -> float {
            if (E > 0)
                return float(e.spectrum.values[k]);
            return k == 0 ? e.lab.L : k == 1 ? e.lab.a : e.lab.b;
        };
        auto setValue = [&](G_COLOR& e, int k, double v) {
            if (E > 0)
                e.spectrum.values[k] = v;
            else
                (k == 0 ? e.lab.L : k == 1 ? e.lab.a : e.lab.b) = float(v);
        };
        // Holds the previous step's values from before smoothing. Read back from the set they
        // would already be smoothed, and each correction would carry on along the wedge.
        std::vector<float> u(static_cast<size_t>(values));
        for (int k = 0; k < values; ++k)
            u[size_t(k)] = valuesOf(set->mEntries[wedge[0]], k);
        for (int k = 1; k + 1 < w; ++k) {
            G_COLOR& step = set->mEntries[wedge[size_t(k)]];
            G_COLOR& next = set->mEntries[wedge[size_t(k + 1)]];
            const float xPrev = set->mEntries[wedge[size_t(k - 1)]].device[o];
            const float x = step.device[o], xNext = next.device[o];
            // The nearer neighbour weighs more: steps at 0, 10 and 40 give t = 30 / 40 = 0.75 for
            // the previous one and 0.25 for the next. Levels in a wedge differ, so the divisor is
            // not 0.
            const float t = (xNext - x) / ((x - xPrev) + (xNext - x));
            for (int s = 0; s < values; ++s) {
                const float v = valuesOf(step, s);
                // Even f = 1 keeps half of the measurement. With t = 0.75, neighbours of 40 and 60
                // and v = 50, the interpolated value is 45, which gives 47.5 at f = 1 and 48.75 at
                // f = 0.5.
                const double smoothed = (1 - f) * v + f * (t * u[size_t(s)] + (1 - t) * valuesOf(next, s) + v) / 2;
                setValue(step, s, smoothed);
                u[size_t(s)] = v;
            }
            if (E == 0)
                Lab2XYZ(&step.lab, &step.xyz);
            step.flags |= kWedgeSmoothed;
            for (int i : duplicates) {
                G_COLOR& dup = set->mEntries[i];
                if (dup.device[o] == step.device[o]) {
                    if (E > 0) {
                        std::copy(step.spectrum.values, step.spectrum.values + E, dup.spectrum.values);
                    } else {
                        dup.lab = step.lab;
                        Lab2XYZ(&dup.lab, &dup.xyz);
                    }
                }
                dup.flags |= kWedgeSmoothed;
            }
        }
    }
    if (set->mCount > 0 && set->mHasSpectrum)
        chart::RefreshFromSpectra(*set, illuminant);
    return kOK;
}

short AverageDoublettes(CollectData* set, SPECTRUM* illuminant)
{
    const int nch = chart::ChannelsOfSpace(set->mDataSpace);
    const int E = sampleCount(*set);
    // Finished groups need no marking. Three patches with Y of 10, 20 and 30 all become 20; when i
    // reaches the second, it averages 20 and 20 and changes nothing.
    for (int i = 0; i + 1 < set->mCount; ++i) {
        std::vector<int> group{i};
        for (int j = i + 1; j < set->mCount; ++j)
            if (sameDevice(set->mEntries[i], set->mEntries[j], nch))
                group.push_back(j);
        if (group.size() < 2)
            continue;
        if (E == 0) {
            // The mean is taken in XYZ, which is linear in light, and Lab is derived from it
            // afterwards.
            float X = 0, Y = 0, Z = 0;
            for (int k : group) {
                X += set->mEntries[k].xyz.X;
                Y += set->mEntries[k].xyz.Y;
                Z += set->mEntries[k].xyz.Z;
            }
            const float n = float(group.size());
            for (int k : group)
                set->mEntries[k].xyz = {X / n, Y / n, Z / n};
        } else {
            for (int s = 0; s < E; ++s) {
                double sum = 0;
                for (int k : group)
                    sum += set->mEntries[k].spectrum.values[s];
                const double mean = sum / double(group.size());
                for (int k : group)
                    set->mEntries[k].spectrum.values[s] = mean;
            }
        }
    }
    if (E == 0 && !set->mHasSpectrum) {
        // An X of -1 in the first entry leaves the Lab values of the whole set as they are.
        if (set->mCount > 0 && set->mEntries[0].xyz.X != -1)
            for (int i = 0; i < set->mCount; ++i)
                XYZ2Lab(&set->mEntries[i].xyz, &set->mEntries[i].lab);
    } else if (set->mCount > 0 && set->mHasSpectrum) {
        chart::RefreshFromSpectra(*set, illuminant);
    }
    return kOK;
}
