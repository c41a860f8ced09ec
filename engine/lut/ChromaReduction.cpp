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

bool ChromaReduction::holdsReached(const LABCol& w, double e2) const {
    if (mEstimate) {
        if (e2 >= mOutsideFrom)
            return false;
        if (e2 < mInsideBelow)
            return true;
    }
    return mHolds(w);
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

    Lanes s;
    int next = 0;
    // The lanes without a point, one bit each.
    unsigned idle = 0;
    constexpr unsigned kAllIdle = (1u << kLanes) - 1;
    // Without an estimate every colour is asked about.
    const double outsideFrom = mEstimate ? mOutsideFrom : HUGE_VAL;
    auto take = [&](int lane) {
        const int q = next++;
        const int i = waiting[size_t(q)];
        s.L[lane] = points[i].w.L;
        s.a[lane] = points[i].w.a;
        s.b[lane] = points[i].w.b;
        s.C[lane] = startC[size_t(q)];
        s.h[lane] = startH[size_t(q)];
        s.lStep[lane] = points[i].lStep;
        s.steps[lane] = 0;
        s.point[lane] = i;
    };
    for (int lane = 0; lane < kLanes; lane++) {
        if (next < queued) {
            take(lane);
        } else {
            // A lane without a point goes on with a copy of the first's colour, whose
            // steps are thrown away.
            s.L[lane] = s.L[0];
            s.a[lane] = s.a[0];
            s.b[lane] = s.b[0];
            s.C[lane] = s.C[0];
            s.h[lane] = s.h[0];
            s.lStep[lane] = s.lStep[0];
            s.steps[lane] = 0;
            s.point[lane] = -1;
            idle |= 1u << lane;
        }
    }

    while (idle != kAllIdle) {
        // One step in every lane: 2 % less chroma, the hue kept, lightness moved on; the
        // chroma and hue kept are those of the colour the step reached.
        chromaStepLanes(0.98, mMoveLightness, s.lStep, s.L, s.a, s.b, s.C, s.h);
        static_assert(kLanes == 8, "the estimate takes eight colours at once");
        if (mEstimate)
            mEstimate->squaredDeltaE8(mSides, s.L, s.a, s.b, s.e2);
        // Step m stands while m is below the limit, chroma is left and the display does
        // not hold the colour; otherwise the point is done and its lane takes the next.
        // Most lanes go on because the estimate puts their colour clearly outside: only
        // the others are looked at one by one.
        unsigned look = ~reductionlanes::goingOn(s, outsideFrom) & ~idle & kAllIdle;
        for (; look != 0; look &= look - 1) {
            const int lane = __builtin_ctz(look);
            const LABCol w{s.L[lane], s.a[lane], s.b[lane]};
            if (s.steps[lane] < kMaxSteps && s.C[lane] >= kMinChroma && !holdsReached(w, s.e2[lane]))
                continue;
            out[s.point[lane]] = Reached{w, s.C[lane], s.h[lane]};
            if (next < queued) {
                take(lane);
            } else {
                idle |= 1u << lane;
            }
        }
    }
}

}   // namespace trelmo
