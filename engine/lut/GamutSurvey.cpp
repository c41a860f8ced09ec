#include "engine/lut/GamutSurvey.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "engine/icc/tsk_GamutChecker.h"
#include "engine/lut/GamutEstimate.h"
#include "engine/threads/Workers.h"

namespace trelmo {
namespace {

using LabColor = tsk_ColorimetryIF::LabColor;

// The colours on their lattice, with the words the checkers' encoding gives each value
// along each axis: the encoding takes every coordinate on its own, so a colour's words
// are those of its L, its a and its b. Beyond -128 and 127 the encoding holds its end
// words, so several values of a (and of b) share a word, and the colours that share all
// three words share one round trip through a checker (a fifth of them).
struct Lattice {
    std::vector<double> L, ab;
    std::vector<uint16_t> wordsL, wordsA, wordsB;
    // Each pair of a and b words once, with the colours' places along a and b that have
    // it (members[from, to)), in order of the least chroma among those colours.
    struct Pair {
        uint16_t a, b;
        int from, to;
    };
    std::vector<Pair> pairs;
    std::vector<std::pair<int, int>> members;
    // Every pair at every lightness (the pair's place times the lightnesses, plus the
    // lightness's place), likeliest inside a gamut first: by chroma against what the
    // gamut of a display holds at that lightness, most in the middle, narrowing to black
    // and faster to white.
    std::vector<int> likeliestFirst;

    Lattice() {
        for (int i = 0; i <= 256; i += 8)
            L.push_back(i / 2.56);
        for (int v = -150; v < 150; v += 8)
            ab.push_back(double(v));
        uint16_t w[3];
        for (double l : L) {
            tsk_GamutChecker::encodeLab(l, 0, 0, w);
            wordsL.push_back(w[0]);
        }
        for (const std::vector<double>* values : {&L, &ab})
            for (double v : *values)
                floats = floats && double(float(v)) == v;
        for (double v : ab) {
            tsk_GamutChecker::encodeLab(0, v, v, w);
            wordsA.push_back(w[1]);
            wordsB.push_back(w[2]);
        }
        // The words rise with the values, so the places that share a word lie side by
        // side: the pairs of words in order of their a word and then their b word, each
        // with its places in order along a and then along b.
        auto runsOf = [&](const std::vector<uint16_t>& words) {
            std::vector<std::pair<int, int>> runs;
            for (int i = 0; i < int(words.size());) {
                int end = i + 1;
                while (end < int(words.size()) && words[size_t(end)] == words[size_t(i)])
                    end++;
                runs.push_back({i, end});
                i = end;
            }
            return runs;
        };
        std::vector<std::pair<double, Pair>> ordered;
        for (const auto& [fromA, toA] : runsOf(wordsA))
            for (const auto& [fromB, toB] : runsOf(wordsB)) {
                double least = std::numeric_limits<double>::infinity();
                const int from = int(members.size());
                for (int ia = fromA; ia < toA; ia++)
                    for (int ib = fromB; ib < toB; ib++) {
                        members.push_back({ia, ib});
                        least = std::min(least, std::hypot(ab[size_t(ia)], ab[size_t(ib)]));
                    }
                ordered.push_back({least, Pair{wordsA[size_t(fromA)], wordsB[size_t(fromB)], from, int(members.size())}});
            }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        for (const auto& entry : ordered)
            pairs.push_back(entry.second);
        // Sorted by counting into steps of the ratio, which the order needs no finer.
        constexpr int kSteps = 1024;
        constexpr double kStepsPerUnit = 64;
        std::vector<int> step(ordered.size() * L.size()), counts(kSteps + 1, 0);
        for (size_t p = 0; p < ordered.size(); p++)
            for (size_t il = 0; il < L.size(); il++) {
                const double ratio = ordered[p].first / (10 + std::min(L[il], 1.5 * (100 - L[il])));
                const int at = int(std::min(double(kSteps - 1), ratio * kStepsPerUnit));
                step[p * L.size() + il] = at;
                counts[size_t(at) + 1]++;
            }
        for (int k = 0; k < kSteps; k++)
            counts[size_t(k) + 1] += counts[size_t(k)];
        likeliestFirst.resize(step.size());
        for (size_t item = 0; item < step.size(); item++)
            likeliestFirst[size_t(counts[size_t(step[item])]++)] = int(item);
    }

    int size() const { return int(L.size() * ab.size() * ab.size()); }

    // The estimate's difference for each colour of one pair at every lightness (the
    // lightness's place times the pair's colours, plus the colour's place among them).
    // Where every coordinate is a float (the lattice's are), eight colours go at once:
    // squaredDeltaE8 gives squaredDeltaE's doubles for floats, and deltaE is their root.
    std::vector<double> estimatesOf(const GamutEstimate& estimate, const Pair& pair) const {
        const size_t colours = size_t(pair.to - pair.from);
        const size_t count = L.size() * colours;
        std::vector<double> out(count);
        auto colourAt = [&](size_t k) {
            const std::pair<int, int>& at = members[size_t(pair.from) + k % colours];
            return LabColor{L[k / colours], ab[size_t(at.first)], ab[size_t(at.second)]};
        };
        if (!floats) {
            for (size_t k = 0; k < count; k++) {
                const LabColor c = colourAt(k);
                out[k] = estimate.deltaE(c.L, c.a, c.b);
            }
            return out;
        }
        for (size_t k = 0; k < count; k += 8) {
            float L8[8], a8[8], b8[8];
            double e2[8];
            for (size_t j = 0; j < 8; j++) {
                const LabColor c = colourAt(std::min(k + j, count - 1));
                L8[j] = float(c.L);
                a8[j] = float(c.a);
                b8[j] = float(c.b);
            }
            estimate.squaredDeltaE8(L8, a8, b8, e2);
            for (size_t j = 0; j < 8 && k + j < count; j++)
                out[k + j] = std::sqrt(e2[j]);
        }
        return out;
    }
    // Whether every coordinate of the lattice is a float.
    bool floats = true;

    // The least difference a checker can find for the colours at these places along a
    // and b, whatever their lightness. What comes back decodes to an a and a b between
    // the words' end values, so each of the difference's steps (the colour's distance
    // along a from what came back, and along b; their squares; the sum with the square
    // along L; its root) rounds to no less than the same step from the colour's distance
    // to those ends: the difference is at least this value.
    double leastDifference(const std::pair<int, int>& at) const {
        const uint16_t ends[2][3] = {{0, 0, 0}, {65535, 65535, 65535}};
        LabColor low, high;
        tsk_GamutChecker::decodeLab(ends[0], &low.L, &low.a, &low.b);
        tsk_GamutChecker::decodeLab(ends[1], &high.L, &high.a, &high.b);
        auto past = [](double v, double from, double to) { return v < from ? from - v : v > to ? v - to : 0.0; };
        const double da = past(ab[size_t(at.first)], low.a, high.a);
        const double db = past(ab[size_t(at.second)], low.b, high.b);
        return std::sqrt(da * da + db * db);
    }

    // Each colour of one pair at one lightness, with its difference through the
    // checker: the same as the checker's deltaE of the colour, which is the difference
    // between the colour itself and what its words came back as (back, asked for many
    // such words at once; converted, whether they came back at all).
    template <typename Visit>
    void forEachColour(const Pair& pair, size_t il, const LabColor& back, bool converted, Visit&& visit) const {
        for (int m = pair.from; m < pair.to; m++) {
            const LabColor c{L[il], ab[size_t(members[size_t(m)].first)], ab[size_t(members[size_t(m)].second)]};
            visit(c, converted ? tsk_GamutChecker::difference(c.L, c.a, c.b, back)
                               : std::numeric_limits<double>::infinity());
        }
    }
};

// What the colours of these words come back as from the checker, in lanes where its
// conversions are worked out stage by stage.
void comeBack(const tsk_GamutChecker& checker, const uint16_t* L, const uint16_t* a, const uint16_t* b, int count,
              LabColor* back, bool* converted) {
    std::vector<double> backL(static_cast<size_t>(count)), backA(backL.size()), backB(backL.size());
    if (checker.comeBackAsLanes(L, a, b, count, backL.data(), backA.data(), backB.data())) {
        for (int j = 0; j < count; j++) {
            back[j] = LabColor{backL[size_t(j)], backA[size_t(j)], backB[size_t(j)]};
            converted[j] = true;
        }
        return;
    }
    std::vector<std::array<uint16_t, 3>> words(static_cast<size_t>(count));
    for (int j = 0; j < count; j++)
        words[size_t(j)] = {L[j], a[j], b[j]};
    checker.comeBackAs(reinterpret_cast<const uint16_t(*)[3]>(words.data()), count, back, converted);
}

const Lattice& lattice() {
    static const Lattice made;
    return made;
}

}   // namespace

const std::vector<tsk_ColorimetryIF::LabColor>& gamutSurveyColours() {
    static const std::vector<LabColor> colours = [] {
        const Lattice& grid = lattice();
        std::vector<LabColor> all;
        for (double l : grid.L)
            for (double a : grid.ab)
                for (double b : grid.ab)
                    all.push_back({l, a, b});
        return all;
    }();
    return colours;
}

GamutSurvey surveyGamuts(const tsk_GamutChecker& display, const tsk_GamutChecker& target,
                         const GamutEstimate* estimate, int workers) {
    Crew crew(workers);
    return surveyGamuts(display, target, estimate, crew);
}

GamutSurvey surveyGamuts(const tsk_GamutChecker& display, const tsk_GamutChecker& target,
                         const GamutEstimate* estimate, Crew& crew) {
    const Lattice& grid = lattice();
    const int pairs = int(grid.pairs.size());
    // Beyond this difference an estimate's error cannot move a decision.
    const double near = display.threshDeltaE() + 20.0;

    // The display: every colour, for its count and for the estimate's error. Each pair
    // keeps its own count and worst error, and marks the lightnesses where the display
    // holds one of its colours; the sum and the largest do not depend on which worker
    // took which pair.
    const int lightnesses = int(grid.L.size());
    std::vector<int> inside(size_t(pairs), 0);
    std::vector<double> worst(size_t(pairs), 0.0);
    std::vector<char> held(size_t(pairs) * size_t(lightnesses), 0);
    // A few pairs at a time, so that the checker's lanes are full.
    constexpr int kPairsAtOnce = 16;
    crew.forEachIndex((pairs + kPairsAtOnce - 1) / kPairsAtOnce, [&](int job) {
        const int firstPair = job * kPairsAtOnce, endPair = std::min(pairs, firstPair + kPairsAtOnce);
        const int colours = (endPair - firstPair) * lightnesses;
        const size_t n = static_cast<size_t>(colours);
        std::vector<uint16_t> wordsL(n), wordsA(n), wordsB(n);
        for (int p = firstPair; p < endPair; p++) {
            const size_t at = size_t(p - firstPair) * size_t(lightnesses);
            std::copy(grid.wordsL.begin(), grid.wordsL.end(), wordsL.begin() + long(at));
            std::fill_n(wordsA.begin() + long(at), lightnesses, grid.pairs[size_t(p)].a);
            std::fill_n(wordsB.begin() + long(at), lightnesses, grid.pairs[size_t(p)].b);
        }
        std::vector<LabColor> back(n);
        std::unique_ptr<bool[]> converted(new bool[n]);
        comeBack(display, wordsL.data(), wordsA.data(), wordsB.data(), colours, back.data(), converted.get());
        for (int p = firstPair; p < endPair; p++) {
            const Lattice::Pair& pair = grid.pairs[size_t(p)];
            const std::vector<double> estimated = estimate ? grid.estimatesOf(*estimate, pair) : std::vector<double>();
            const size_t at = size_t(p - firstPair) * size_t(lightnesses);
            int count = 0;
            double error = 0;
            size_t k = 0;
            for (int il = 0; il < lightnesses; il++) {
                const int before = count;
                grid.forEachColour(pair, size_t(il), back[at + size_t(il)], converted[at + size_t(il)],
                                   [&](const LabColor&, double dE) {
                                       count += display.threshDeltaE() > dE ? 1 : 0;
                                       if (estimate) {
                                           const double e = estimated[k++];
                                           if (std::min(e, dE) < near)
                                               error = std::max(error, std::fabs(e - dE));
                                       }
                                   });
                held[size_t(p) * size_t(lightnesses) + size_t(il)] = count > before;
            }
            inside[size_t(p)] = count;
            worst[size_t(p)] = error;
        }
    });
    GamutSurvey out;
    out.estimateError = *std::max_element(worst.begin(), worst.end());
    int displayInside = 0;
    for (int count : inside)
        displayInside += count;

    // The target, likeliest colours first: those the display holds (a target at least as
    // wide holds them too), then the others by their chroma at their lightness. It is
    // asked only until its count is known to pass the display's (more colours found
    // inside) or known not to (too many found outside for the rest to make it up).
    // Either stays true as more colours are counted, so whatever colours the workers
    // took before they stopped, the target's count passes the display's exactly where
    // the colours counted inside pass it.
    // Colours whose a or b lies so far beyond what any word decodes to that no colour
    // coming back can lie within the threshold are counted outside without a round trip.
    std::vector<char> beyond(size_t(pairs), 0);
    int outsideAlready = 0;
    for (int p = 0; p < pairs; p++) {
        const Lattice::Pair& pair = grid.pairs[size_t(p)];
        bool all = true;
        for (int m = pair.from; m < pair.to && all; m++)
            all = !(target.threshDeltaE() > grid.leastDifference(grid.members[size_t(m)]));
        beyond[size_t(p)] = all;
        outsideAlready += all ? (pair.to - pair.from) * lightnesses : 0;
    }
    std::vector<int> order;
    order.reserve(grid.likeliestFirst.size());
    for (bool first : {true, false})
        for (int item : grid.likeliestFirst)
            if (bool(held[size_t(item)]) == first && !beyond[size_t(item / lightnesses)])
                order.push_back(item);
    const int total = grid.size();
    const int items = int(order.size());
    constexpr int kItems = 32;
    std::atomic<int> targetInside{0}, targetOutside{outsideAlready};
    crew.forEachIndex((items + kItems - 1) / kItems, [&](int job) {
        if (targetInside.load(std::memory_order_relaxed) > displayInside ||
            total - targetOutside.load(std::memory_order_relaxed) <= displayInside)
            return;
        int in = 0, outside = 0;
        const int first = job * kItems, end = std::min(items, (job + 1) * kItems);
        uint16_t wordsL[kItems] = {}, wordsA[kItems] = {}, wordsB[kItems] = {};
        LabColor back[kItems];
        bool converted[kItems];
        for (int i = first; i < end; i++) {
            const int item = order[size_t(i)];
            const Lattice::Pair& pair = grid.pairs[size_t(item / lightnesses)];
            wordsL[i - first] = grid.wordsL[size_t(item % lightnesses)];
            wordsA[i - first] = pair.a;
            wordsB[i - first] = pair.b;
        }
        comeBack(target, wordsL, wordsA, wordsB, end - first, back, converted);
        for (int i = first; i < end; i++) {
            const int item = order[size_t(i)];
            grid.forEachColour(grid.pairs[size_t(item / lightnesses)], size_t(item % lightnesses), back[i - first],
                               converted[i - first],
                               [&](const LabColor&, double dE) { (target.threshDeltaE() > dE ? in : outside)++; });
        }
        targetInside.fetch_add(in, std::memory_order_relaxed);
        targetOutside.fetch_add(outside, std::memory_order_relaxed);
    });
    out.displayHoldsAsMany = targetInside.load() <= displayInside;
    return out;
}

}   // namespace trelmo
