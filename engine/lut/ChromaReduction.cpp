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

// Counts each lane's step and gives the lanes (a bit each) whose step stands: below the
// step limit, with chroma left (a NaN has none); and of those in *far, the lanes whose
// colour is at least outsideFrom by the estimate, which go on at once.
unsigned stepStands(Lanes& s, double outsideFrom, unsigned* far) {
#if defined(__x86_64__)
    static_assert(kLanes == 8);
    const __m128i one = _mm_set1_epi32(1), limit = _mm_set1_epi32(ChromaReduction::kMaxSteps);
    const __m128 minChroma = _mm_set1_ps(ChromaReduction::kMinChroma);
    const __m128d bound = _mm_set1_pd(outsideFrom);
    unsigned stands = 0, outside = 0;
    for (int j = 0; j < kLanes; j += 4) {
        auto* steps = reinterpret_cast<__m128i*>(s.steps + j);
        const __m128i m = _mm_add_epi32(_mm_load_si128(steps), one);
        _mm_store_si128(steps, m);
        const __m128 below = _mm_castsi128_ps(_mm_cmplt_epi32(m, limit));
        const __m128 left = _mm_cmpge_ps(_mm_load_ps(s.C + j), minChroma);
        outside |= (unsigned(_mm_movemask_pd(_mm_cmpge_pd(_mm_load_pd(s.e2 + j), bound))) |
                    unsigned(_mm_movemask_pd(_mm_cmpge_pd(_mm_load_pd(s.e2 + j + 2), bound))) << 2)
                   << j;
        stands |= unsigned(_mm_movemask_ps(_mm_and_ps(below, left))) << j;
    }
    *far = stands & outside;
    return stands;
#else
    unsigned stands = 0, outside = 0;
    for (int j = 0; j < kLanes; j++) {
        s.steps[j]++;
        stands |= unsigned(s.steps[j] < ChromaReduction::kMaxSteps && s.C[j] >= ChromaReduction::kMinChroma) << j;
        outside |= unsigned(s.e2[j] >= outsideFrom) << j;
    }
    *far = stands & outside;
    return stands;
#endif
}

// The lanes (a bit each) whose squared difference is below the bound.
unsigned below(const Lanes& s, double bound) {
    unsigned lanes = 0;
#if defined(__x86_64__)
    const __m128d b = _mm_set1_pd(bound);
    for (int j = 0; j < kLanes; j += 2)
        lanes |= unsigned(_mm_movemask_pd(_mm_cmplt_pd(_mm_load_pd(s.e2 + j), b))) << j;
#else
    for (int j = 0; j < kLanes; j++)
        lanes |= unsigned(s.e2[j] < bound) << j;
#endif
    return lanes;
}

// The kLanes answers from held on (bit j for held[j]).
unsigned bitsOf(const bool* held) {
#if defined(__x86_64__)
    static_assert(kLanes == 8);
    const __m128i answers = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(held));
    return unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(answers, _mm_setzero_si128()))) & 0xffu;
#else
    unsigned bits = 0;
    for (int j = 0; j < kLanes; j++)
        bits |= unsigned(held[j]) << j;
    return bits;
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

    // Each set's lanes a step leaves to be looked at, the lanes of those whose step
    // stands, and of those the lanes whose colour the checker is asked about, and (with
    // an estimate) held by the estimate; the colours asked about, channel by channel.
    unsigned look[kMostSets], stands[kMostSets], asking[kMostSets], inside[kMostSets];
    alignas(32) float askedL[kMostSets * kLanes], askedA[kMostSets * kLanes], askedB[kMostSets * kLanes];
    bool held[kMostSets * kLanes];
    bool any = true;
    while (any) {
        int askedCount = 0;
        for (int set = 0; set < sets; set++) {
            look[set] = stands[set] = asking[set] = inside[set] = 0;
            if (idle[set] == kAllIdle)
                continue;
            Lanes& l = s[set];
            // One step in every lane: 2 % less chroma, the hue kept, lightness moved on;
            // the chroma and hue kept are those of the colour the step reached.
            chromaStepLanes(0.98, mMoveLightness, l.lStep, l.L, l.a, l.b, l.C, l.h);
            static_assert(kLanes == 8, "the estimate takes eight colours at once");
            if (mEstimate)
                mEstimate->squaredDeltaE8(mSides, l.L, l.a, l.b, l.e2);
            // Step m stands while m is below the limit and chroma is left, and the point
            // goes on while the display does not hold the colour; otherwise the point is
            // done and its lane takes the next. Most lanes go on because the estimate puts
            // their colour clearly outside: only the others are looked at. Where the
            // estimate leaves a colour's side open, the checker answers.
            unsigned far = 0;
            stands[set] = reductionlanes::stepStands(l, outsideFrom, &far) & ~idle[set] & kAllIdle;
            look[set] = ~far & ~idle[set] & kAllIdle;
            inside[set] = mEstimate ? reductionlanes::below(l, mInsideBelow) & stands[set] : 0;
            asking[set] = look[set] & stands[set] & ~inside[set];
            if (asking[set] == kAllIdle) {
                std::copy(l.L, l.L + kLanes, askedL + askedCount);
                std::copy(l.a, l.a + kLanes, askedA + askedCount);
                std::copy(l.b, l.b + kLanes, askedB + askedCount);
                askedCount += kLanes;
                continue;
            }
            for (unsigned rest = asking[set]; rest != 0; rest &= rest - 1) {
                const int lane = __builtin_ctz(rest);
                askedL[askedCount] = l.L[lane];
                askedA[askedCount] = l.a[lane];
                askedB[askedCount++] = l.b[lane];
            }
        }
        if (askedCount > 0)
            mHolds(askedL, askedA, askedB, askedCount, held);
        // The answers in the order they were asked for.
        int answer = 0;
        any = false;
        for (int set = 0; set < sets; set++) {
            Lanes& l = s[set];
            unsigned heldLanes = 0;
            if (asking[set] == kAllIdle) {
                heldLanes = reductionlanes::bitsOf(held + answer);
                answer += kLanes;
            } else {
                for (unsigned rest = asking[set]; rest != 0; rest &= rest - 1)
                    heldLanes |= unsigned(held[answer++]) << __builtin_ctz(rest);
            }
            // Done: a step that does not stand, a colour the estimate or the checker holds.
            for (unsigned done = look[set] & (~stands[set] | inside[set] | heldLanes); done != 0; done &= done - 1) {
                const int lane = __builtin_ctz(done);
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
