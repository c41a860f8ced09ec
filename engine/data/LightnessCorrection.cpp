/*
 * Compares the colours of two sets that share device values, and bends the L* of a set through a
 * tone curve. The four corrections differ only in the curve they hand to correct, which rewrites
 * L* in place, keeps a* and b*, and then rebuilds XYZ. Since the input is overwritten, a second
 * call applies the curve again.
 */
#include "engine/data/LightnessCorrection.h"

#include <cmath>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/ColourDifferences.h"
#include "engine/curves/Spline.h"
#include "engine/data/ChartCommon.h"
#include "engine/data/CollectData.h"

using namespace DataStatus;

// Every reference entry meets every set entry, so a device colour found twice in both sets counts
// as four pairs. On equal differences the earliest reference index stays.
short CompareToRef(CollectData* set, CollectData* reference, float* mean, int* count, float* largest,
                   int* largestIndex)
{
    const int nch = chart::ChannelsOfSpace(reference->mDataSpace);
    float sum = 0, worst = 0;
    int pairs = 0, worstIndex = 0;
    for (int i = 0; i < reference->mCount; ++i) {
        const G_COLOR& r = reference->mEntries[i];
        for (int j = 0; j < set->mCount; ++j) {
            const G_COLOR& e = set->mEntries[j];
            bool match = true;
            for (int c = 0; c < nch && match; ++c)
                match = r.device[c] == e.device[c];
            if (!match)
                continue;
            const float dE = DeltaE(r.lab, e.lab, static_cast<LCHCol*>(nullptr));
            sum += dE;
            ++pairs;
            if (dE > worst) {
                worst = dE;
                worstIndex = i;
            }
        }
    }
    // With nothing to compare there is no mean; 0 rather than 0 / 0.
    *mean = pairs > 0 ? sum / float(pairs) : 0.0f;
    *count = pairs;
    *largest = worst;
    *largestIndex = worstIndex;
    return kOK;
}

namespace {

template <typename Curve>
short correct(CollectData* set, Curve curve)
{
    for (int i = 0; i < set->mCount; ++i)
        set->mEntries[i].lab.L = curve(set->mEntries[i].lab.L);
    // A new L* of exactly -1 in the first entry leaves the XYZ of the whole set as it was.
    if (set->mCount > 0 && set->mEntries[0].lab.L != -1)
        for (int i = 0; i < set->mCount; ++i)
            Lab2XYZ(&set->mEntries[i].lab, &set->mEntries[i].xyz);
    return kOK;
}

}  // namespace

short ACRCorrectLightnes(CollectData* set)
{
    // The middle support point lifts L* 49.8 to 58.8.
    const std::vector<xyPair> points = {{0, 0}, {float(100.0 * 127 / 255), float(100.0 * 150 / 255)}, {100, 100}};
    return correct(set, [&points](float L) { return spline1(points, 1.0f, L); });
}

short C1CorrectLightness(CollectData* set)
{
    static const float outputs[21] = {0.0,  5.8,  13.3, 19.6, 26.5, 34.5, 42.5, 50.0, 56.5, 62.5, 69.3,
                                      75.7, 82.2, 87.4, 91.3, 93.3, 94.8, 96.4, 97.4, 98.7, 100.0};
    std::vector<xyPair> points;
    // Support points lie 5 apart: k = 10 pairs L* 50 with 69.3.
    for (int k = 0; k <= 20; ++k)
        points.push_back({float(k) * 100 / 20, outputs[k]});
    return correct(set, [&points](float L) { return spline1(points, 1.0f, L); });
}

short BiasCorrectLightness(CollectData* set, float f)
{
    // f is the fraction that L* 50 is sent to: f = 0.25 gives k = 2 and 0.5 / (0.5 x 2 + 1) =
    // 0.25, so L* 25.
    const double k = 1.0 / double(f) - 2;
    return correct(set, [k](float L) {
        const double t = double(L) / 100;
        const double biased = t / ((1 - t) * k + 1);
        if (biased > 0 && biased < 1)
            return float(100 * biased);
        return biased <= 0 ? 0.0f : 100.0f;
    });
}

short GammaCorrectLightness(CollectData* set, double g)
{
    // g = 2 takes L* 50 to 25, while 0 and 100 stay fixed for a positive g.
    return correct(set, [g](float L) { return float(100 * std::pow(double(L) / 100, g)); });
}
