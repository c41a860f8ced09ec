#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "engine/colour/LabHue.h"
#include "engine/lut/ChromaReduction.h"
#include "engine/lut/GamutEstimate.h"
#include "tests/engine/icc/EngineTestSupport.h"

// Named: the engine's test files are compiled together, and GamutEstimateTest.cpp has its
// own profile helpers.
namespace chromareductiontest {

using trelmo::ChromaReduction;

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};

uint32_t bitsOf(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// A stand-in for the display's checker that answers from the colour's bits, so that the
// colours it holds lie scattered along every reduction.
bool scatteredHolds(const LABCol& w) {
    return (bitsOf(w.L) * 3u + bitsOf(w.a) * 5u + bitsOf(w.b) * 7u) % 11u < 2u;
}

// One point reduced on its own, step after step, as the export did before its points
// went side by side.
ChromaReduction::Reached reducedAlone(const ChromaReduction::Point& p, bool moveLightness,
                                      const trelmo::GamutEstimate* estimate, double outsideFrom,
                                      double insideBelow, const std::function<bool(const LABCol&)>& holds) {
    LABCol w = p.w;
    float C = p.C, h = p.h;
    auto reduce = [&] {
        C = float(C * 0.98);
        trelmo::abFromChromaHue(C, h, w.a, w.b);
        if (moveLightness)
            w.L = std::clamp(w.L + p.lStep, 0.0f, 100.0f);
        trelmo::chromaHue(w.a, w.b, C, h);
    };
    auto held = [&] {
        if (estimate) {
            const double e2 = estimate->squaredDeltaE(w.L, w.a, w.b);
            if (e2 >= outsideFrom)
                return false;
            if (e2 < insideBelow)
                return true;
        }
        return holds(w);
    };
    if (C >= ChromaReduction::kMinChroma) {
        trelmo::chromaHue(w.a, w.b, C, h);
        reduce();
        for (int m = 1; m < ChromaReduction::kMaxSteps && C >= ChromaReduction::kMinChroma && !held(); m++)
            reduce();
    }
    return {w, C, h};
}

bool sameBits(const ChromaReduction::Reached& x, const ChromaReduction::Reached& y) {
    const float xs[5] = {x.w.L, x.w.a, x.w.b, x.C, x.h}, ys[5] = {y.w.L, y.w.a, y.w.b, y.C, y.h};
    return std::memcmp(xs, ys, sizeof xs) == 0;
}

// Points of every kind: far outside (many steps), near the display's edge (a step or two),
// chroma too small to reduce or NaN, chroma so large that the step limit ends the
// reduction, and lightness steps that run past 0 and 100.
std::vector<ChromaReduction::Point> mixedPoints(unsigned seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ChromaReduction::Point> points;
    for (int i = 0; i < count; i++) {
        ChromaReduction::Point p;
        const int kind = int(random() % 10);
        float C = kind < 5 ? 20.0f + 180.0f * unit(random) : 2.0f + 30.0f * unit(random);
        if (kind == 7)
            C = 0.02f * unit(random);
        if (kind == 8)
            C = 1e12f;
        if (kind == 9 && i % 3 == 0)
            C = std::numeric_limits<float>::quiet_NaN();
        p.h = 359.99f * unit(random);
        p.w.L = 100.0f * unit(random);
        p.lStep = kind == 6 ? 60.0f * (unit(random) - 0.5f) : 2.0f * (unit(random) - 0.5f);
        trelmo::abFromChromaHue(C, p.h, p.w.a, p.w.b);
        p.C = C;
        points.push_back(p);
    }
    return points;
}

// However many points go side by side and however their step counts differ, each comes
// to the colour, chroma and hue it reaches alone, and the checker is asked exactly as
// often, about many colours at once where many points wait: with and without lightness
// steps, with the estimate deciding outside its band or without an estimate, and for
// fewer points than lanes, a lane's worth, a few and many sets of lanes' worth.
TEST(ChromaReduction, EachPointReachesTheColourItReachesAlone) {
    const QByteArray bytes = enginetest::builtin("sRGB Profile.icc");
    const std::unique_ptr<void, ProfileCloser> profile(
        cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
    ASSERT_TRUE(profile);
    const trelmo::GamutEstimate estimate(profile.get());
    ASSERT_TRUE(estimate.isValid());
    const double outsideFrom = 3.2 * 3.2, insideBelow = 1.8 * 1.8;

    int limitReached = 0, untouched = 0, askedInAll = 0;
    for (bool moveLightness : {true, false})
        for (const trelmo::GamutEstimate* e : {&estimate, static_cast<const trelmo::GamutEstimate*>(nullptr)})
            for (int count : {0, 1, 7, 8, 9, 25, 33, 61, 260}) {
                SCOPED_TRACE(testing::Message() << "lightness " << moveLightness << ", estimate "
                                                << (e != nullptr) << ", " << count << " points");
                const std::vector<ChromaReduction::Point> points = mixedPoints(unsigned(count) * 31u + 7u, count);
                int askedSideBySide = 0, askedAlone = 0, mostAtOnce = 0;
                const ChromaReduction reduction(moveLightness, e, outsideFrom, insideBelow,
                                                [&](const LABCol* w, int n, bool* held) {
                                                    askedSideBySide += n;
                                                    mostAtOnce = std::max(mostAtOnce, n);
                                                    for (int j = 0; j < n; j++)
                                                        held[j] = scatteredHolds(w[j]);
                                                });
                std::vector<ChromaReduction::Reached> out(points.size());
                reduction.run(points.data(), count, out.data());
                const std::function<bool(const LABCol&)> countedAlone = [&](const LABCol& w) {
                    askedAlone++;
                    return scatteredHolds(w);
                };
                for (int i = 0; i < count; i++) {
                    const ChromaReduction::Point& p = points[size_t(i)];
                    const ChromaReduction::Reached alone =
                        reducedAlone(p, moveLightness, e, outsideFrom, insideBelow, countedAlone);
                    ASSERT_TRUE(sameBits(out[size_t(i)], alone))
                        << "point " << i << " (L " << p.w.L << ", C " << p.C << ", h " << p.h
                        << "): C " << out[size_t(i)].C << " h " << out[size_t(i)].h << " L "
                        << out[size_t(i)].w.L << " against C " << alone.C << " h " << alone.h
                        << " L " << alone.w.L;
                    if (p.C == 1e12f)
                        limitReached += alone.C > 1000.0f ? 1 : 0;
                    if (!(p.C >= ChromaReduction::kMinChroma))
                        untouched += std::memcmp(&alone.w, &p.w, sizeof p.w) == 0 ? 1 : 0;
                }
                EXPECT_EQ(askedSideBySide, askedAlone);
                askedInAll += askedAlone;
                // Without an estimate every set of lanes asks about all its colours at once.
                if (!e && count >= 260) {
                    EXPECT_GT(mostAtOnce, 16);
                }
            }
    // The table of points took the ways that matter: the step limit, points left as they
    // are, and the checker's answers.
    EXPECT_GT(limitReached, 10);
    EXPECT_GT(untouched, 10);
    EXPECT_GT(askedInAll, 1000);
}

}   // namespace chromareductiontest
