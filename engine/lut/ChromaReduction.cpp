#include "engine/lut/ChromaReduction.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/colour/LabHueLanes.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace trelmo {
// Named, not anonymous: the engine's sources are compiled in batches, and other files have
// lanes of their own.
namespace reductionlanes {

constexpr int kLanes = kLabHueLanes;

// Each lane's point and where its reduction stands: the colour its last step reached,
// that colour's chroma and hue, and the steps taken.
struct Lanes {
    alignas(32) float L[kLanes], a[kLanes], b[kLanes], C[kLanes], h[kLanes], lStep[kLanes];
    alignas(32) double e2[kLanes] = {};
    alignas(32) int steps[kLanes];
    int point[kLanes];
};

// Counts each lane's step and gives the lanes (a bit each) whose colour can go on at
// once: below the step limit, with chroma left, and at least outsideFrom by the estimate.
// A NaN goes on in no lane.
unsigned goingOn(Lanes& s, double outsideFrom) {
#if defined(__x86_64__)
    static_assert(kLanes == 8);
    const __m128i one = _mm_set1_epi32(1), limit = _mm_set1_epi32(ChromaReduction::kMaxSteps);
    const __m128 minChroma = _mm_set1_ps(ChromaReduction::kMinChroma);
    const __m128d bound = _mm_set1_pd(outsideFrom);
    unsigned on = 0;
    for (int j = 0; j < kLanes; j += 4) {
        auto* steps = reinterpret_cast<__m128i*>(s.steps + j);
        const __m128i m = _mm_add_epi32(_mm_load_si128(steps), one);
        _mm_store_si128(steps, m);
        const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(m, limit));
        const __m128 left = _mm_cmpge_ps(_mm_load_ps(s.C + j), minChroma);
        const unsigned far = unsigned(_mm_movemask_pd(_mm_cmpge_pd(_mm_load_pd(s.e2 + j), bound))) |
                             unsigned(_mm_movemask_pd(_mm_cmpge_pd(_mm_load_pd(s.e2 + j + 2), bound))) << 2;
        on |= (unsigned(_mm_movemask_ps(_mm_and_ps(below, left))) & far) << j;
    }
    return on;
#else
    unsigned on = 0;
    for (int j = 0; j < kLanes; j++) {
        s.steps[j]++;
        const bool onward = s.steps[j] < ChromaReduction::kMaxSteps &&
                            s.C[j] >= ChromaReduction::kMinChroma && s.e2[j] >= outsideFrom;
        on |= unsigned(onward) << j;
    }
    return on;
#endif
}

}   // namespace reductionlanes

ChromaReduction::ChromaReduction(bool moveLightness, const GamutEstimate* estimate,
                                 double outsideFrom, double insideBelow, Holds holds)
    : mMoveLightness(moveLightness), mEstimate(estimate), mOutsideFrom(outsideFrom),
      mInsideBelow(insideBelow), mHolds(std::move(holds)) {
    if (estimate)
        mSides = estimate->sidesOf(outsideFrom, insideBelow);
}

void ChromaReduction::run(const Point* points, int count, Reached* out) const {
    using reductionlanes::kLanes;
    using reductionlanes::Lanes;
    // The points with chroma to lose, and the chroma and hue of each one's colour as it
    // stands, which its first step starts from.
    std::vector<int> waiting;
    waiting.reserve(size_t(count));
    for (int i = 0; i < count; i++) {
        const Point& p = points[i];
        out[i] = Reached{p.w, p.C, p.h};
        if (p.C >= kMinChroma)
            waiting.push_back(i);
    }
    const int queued = int(waiting.size());
    if (queued == 0)
        return;
    std::vector<float> startC(size_t(queued + kLanes)), startH(size_t(queued + kLanes));
    for (int q = 0; q < queued; q += kLanes) {
        float a[kLanes], b[kLanes];
        for (int j = 0; j < kLanes; j++) {
            const LABCol& w = points[waiting[size_t(std::min(q + j, queued - 1))]].w;
            a[j] = w.a;
            b[j] = w.b;
        }
        chromaHueLanes(a, b, &startC[size_t(q)], &startH[size_t(q)]);
    }

    // As many sets of lanes as the points fill, each starting with a point in its first.
    constexpr int kMostSets = 4;
    const int sets = std::min(kMostSets, (queued + kLanes - 1) / kLanes);
    Lanes s[kMostSets];
    int next = 0;
    // Each set's lanes without a point, one bit each.
    unsigned idle[kMostSets] = {};
    constexpr unsigned kAllIdle = (1u << kLanes) - 1;
    // Without an estimate every colour is asked about.
    const double outsideFrom = mEstimate ? mOutsideFrom : HUGE_VAL;
    auto take = [&](Lanes& l, int lane) {
        const int q = next++;
        const int i = waiting[size_t(q)];
        l.L[lane] = points[i].w.L;
        l.a[lane] = points[i].w.a;
        l.b[lane] = points[i].w.b;
        l.C[lane] = startC[size_t(q)];
        l.h[lane] = startH[size_t(q)];
        l.lStep[lane] = points[i].lStep;
        l.steps[lane] = 0;
        l.point[lane] = i;
    };
    for (int lane = 0; lane < kLanes; lane++)
        for (int set = 0; set < sets; set++) {
            Lanes& l = s[set];
            if (next < queued) {
                take(l, lane);
            } else {
                // A lane without a point goes on with a copy of its set's first colour,
                // whose steps are thrown away.
                l.L[lane] = l.L[0];
                l.a[lane] = l.a[0];
                l.b[lane] = l.b[0];
                l.C[lane] = l.C[0];
                l.h[lane] = l.h[0];
                l.lStep[lane] = l.lStep[0];
                l.steps[lane] = 0;
                l.point[lane] = -1;
                idle[set] |= 1u << lane;
            }
        }

    // The lanes a step leaves to be looked at, each set's, and of those the colours the
    // checker is asked about.
    unsigned look[kMostSets];
    LABCol asked[kMostSets * kLanes];
    bool held[kMostSets * kLanes];
    bool any = true;
    while (any) {
        int askedCount = 0;
        for (int set = 0; set < sets; set++) {
            look[set] = 0;
            if (idle[set] == kAllIdle)
                continue;
            Lanes& l = s[set];
            // One step in every lane: 2 % less chroma, the hue kept, lightness moved on;
            // the chroma and hue kept are those of the colour the step reached.
            chromaStepLanes(0.98, mMoveLightness, l.lStep, l.L, l.a, l.b, l.C, l.h);
            static_assert(kLanes == 8, "the estimate takes eight colours at once");
            if (mEstimate)
                mEstimate->squaredDeltaE8(mSides, l.L, l.a, l.b, l.e2);
            // Step m stands while m is below the limit, chroma is left and the display
            // does not hold the colour; otherwise the point is done and its lane takes the
            // next. Most lanes go on because the estimate puts their colour clearly
            // outside: only the others are looked at one by one. Where the estimate
            // leaves a colour's side open, the checker answers.
            look[set] = ~reductionlanes::goingOn(l, outsideFrom) & ~idle[set] & kAllIdle;
            for (unsigned rest = look[set]; rest != 0; rest &= rest - 1) {
                const int lane = __builtin_ctz(rest);
                if (!(l.steps[lane] < kMaxSteps && l.C[lane] >= kMinChroma))
                    continue;
                if (mEstimate && (l.e2[lane] >= mOutsideFrom || l.e2[lane] < mInsideBelow))
                    continue;
                asked[askedCount++] = LABCol{l.L[lane], l.a[lane], l.b[lane]};
            }
        }
        if (askedCount > 0)
            mHolds(asked, askedCount, held);
        // The answers in the order they were asked for.
        int answer = 0;
        any = false;
        for (int set = 0; set < sets; set++) {
            Lanes& l = s[set];
            for (unsigned rest = look[set]; rest != 0; rest &= rest - 1) {
                const int lane = __builtin_ctz(rest);
                bool done = true;
                if (l.steps[lane] < kMaxSteps && l.C[lane] >= kMinChroma) {
                    if (mEstimate && l.e2[lane] >= mOutsideFrom)
                        done = false;
                    else if (!(mEstimate && l.e2[lane] < mInsideBelow))
                        done = held[answer++];
                }
                if (!done)
                    continue;
                out[l.point[lane]] = Reached{LABCol{l.L[lane], l.a[lane], l.b[lane]}, l.C[lane], l.h[lane]};
                if (next < queued) {
                    take(l, lane);
                } else {
                    idle[set] |= 1u << lane;
                }
            }
            any = any || idle[set] != kAllIdle;
        }
    }
}

}   // namespace trelmo
