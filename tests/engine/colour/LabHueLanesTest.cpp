#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/colour/LabHue.h"
#include "engine/colour/LabHueLanes.h"

namespace {

using trelmo::kLabHueLanes;
using trelmo::huelanes::Path;

uint32_t bitsOf(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// The same float; any two NaNs count as the same: where two NaNs of different signs meet
// in a product (a NaN chroma times the cosine of an infinite hue), which one comes out
// follows the operand order the compiler picked for that copy of the code, not the code.
bool sameResult(float x, float y) { return bitsOf(x) == bitsOf(y) || (std::isnan(x) && std::isnan(y)); }

std::vector<Path> paths() {
    std::vector<Path> p;
    for (Path path : {Path::OneByOne, Path::Sse2, Path::Avx2})
        if (trelmo::huelanes::available(path))
            p.push_back(path);
    return p;
}

const char* nameOf(Path p) { return p == Path::Avx2 ? "AVX2" : p == Path::Sse2 ? "SSE2" : "one by one"; }

// The values that take each branch: signed zeros, the axes, tiny and huge numbers,
// infinities, NaN, the atan intervals' ends (as ratios of b to a = 1), angles past a turn
// and below zero, and a spread of ordinary ones; then random floats of every exponent.
// The first kFixedEdges are the fixed ones; the last two are the b (with a = 1) whose hue
// is the last to round to a whole turn, and so to +0, and the first below it.
constexpr size_t kFixedEdges = 38;
std::vector<float> edgeValues() {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.0f,    -0.0f,  1e-45f,   -1e-45f, 1e-38f, 1e-30f,  1e-9f,  2.4e-4f, 0.4375f,
                            0.6875f, 1.0f,   1.1875f,  2.4375f, 3e7f,   -3e7f,   1e30f,  -1e30f,  3.4e38f,
                            inf,     -inf,   nan,      -1.0f,   -0.5f,  50.0f,   -50.0f, 90.0f,   180.0f,
                            270.0f,  359.9f, 360.0f,   400.0f,  -90.0f, 1e6f,    7.5f,   -127.0f, 128.0f,
                            -0x1.1df45cp-22f, -0x1.1df45ep-22f};
    std::mt19937 random(72);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 4000; i++) {
        const uint32_t b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        v.push_back(f);
    }
    std::uniform_real_distribution<float> lab(-150.0f, 150.0f), hue(0.0f, 360.0f);
    for (int i = 0; i < 4000; i++) {
        v.push_back(lab(random));
        v.push_back(hue(random));
    }
    return v;
}

// Every pair of the values above, eight at a time, through each path: chromaHue's and
// abFromChromaHue's floats bit for bit.
TEST(LabHueLanes, EachLaneIsTheSingleColourFunctionBitForBit) {
    const std::vector<float> v = edgeValues();
    std::vector<std::pair<float, float>> pairs;
    for (size_t i = 0; i < kFixedEdges; i++)
        for (size_t j = 0; j < kFixedEdges; j++)
            pairs.emplace_back(v[i], v[j]);
    for (size_t i = kFixedEdges; i + 1 < v.size(); i++)
        pairs.emplace_back(v[i], v[i + 1]);
    while (pairs.size() % kLabHueLanes != 0)
        pairs.emplace_back(1.0f, 1.0f);

    for (Path path : paths()) {
        long differ = 0;
        for (size_t at = 0; at < pairs.size(); at += kLabHueLanes) {
            float x[kLabHueLanes], y[kLabHueLanes], C[kLabHueLanes], h[kLabHueLanes], a[kLabHueLanes],
                b[kLabHueLanes];
            for (int i = 0; i < kLabHueLanes; i++) {
                x[i] = pairs[at + i].first;
                y[i] = pairs[at + i].second;
            }
            trelmo::huelanes::chromaHueWith(path, x, y, C, h);
            trelmo::huelanes::abFromChromaHueWith(path, x, y, a, b);
            for (int i = 0; i < kLabHueLanes; i++) {
                float eC, eh, ea, eb;
                trelmo::chromaHue(x[i], y[i], eC, eh);
                trelmo::abFromChromaHue(x[i], y[i], ea, eb);
                const bool same = sameResult(C[i], eC) && sameResult(h[i], eh) && sameResult(a[i], ea) &&
                                  sameResult(b[i], eb);
                if (!same && differ++ < 5) {
                    ADD_FAILURE() << nameOf(path) << std::hexfloat << ": (" << x[i] << ", " << y[i]
                                  << ") chroma/hue " << C[i] << " " << h[i] << " against " << eC << " " << eh
                                  << "; a/b " << a[i] << " " << b[i] << " against " << ea << " " << eb;
                }
            }
        }
        EXPECT_EQ(differ, 0) << nameOf(path) << ", " << pairs.size() << " pairs";
    }
}

// A chroma reduction's step in eight lanes at once, through each path, is the scalar step
// lane for lane: the chroma's product in double, the hue's sine and cosine, the lightness
// held within 0 to 100 (NaN through as it is), then the new chroma and hue. The edge
// values above go in as chroma, hue, lightness and lightness step, with and without the
// lightness moved.
TEST(LabHueLanes, AChromaStepIsTheScalarStepBitForBit) {
    const std::vector<float> v = edgeValues();
    const std::vector<float> lightness = {0.0f, -0.0f, 100.0f, 99.9f, 0.1f, 50.0f, -5.0f, 120.0f,
                                          std::numeric_limits<float>::quiet_NaN()};
    for (Path path : paths())
        for (bool move : {true, false})
            for (double factor : {0.98, 1.1}) {
                long differ = 0;
                for (size_t at = 0; at + 4 * kLabHueLanes <= v.size(); at += kLabHueLanes) {
                    float L[kLabHueLanes], a[kLabHueLanes], b[kLabHueLanes], C[kLabHueLanes], h[kLabHueLanes],
                        lStep[kLabHueLanes];
                    float eL[kLabHueLanes], ea[kLabHueLanes], eb[kLabHueLanes], eC[kLabHueLanes], eh[kLabHueLanes];
                    for (int i = 0; i < kLabHueLanes; i++) {
                        C[i] = eC[i] = v[at + size_t(i)];
                        h[i] = eh[i] = v[(at * 7 + size_t(i) * 3) % v.size()];
                        L[i] = eL[i] = lightness[(at / kLabHueLanes + size_t(i)) % lightness.size()];
                        lStep[i] = i % 2 ? v[(at * 5 + size_t(i)) % v.size()] : float(i) - 3.5f;
                        a[i] = b[i] = ea[i] = eb[i] = 0;
                    }
                    trelmo::huelanes::chromaStepWith(path, factor, move, lStep, L, a, b, C, h);
                    for (int i = 0; i < kLabHueLanes; i++) {
                        eC[i] = float(eC[i] * factor);
                        trelmo::abFromChromaHue(eC[i], eh[i], ea[i], eb[i]);
                        if (move)
                            eL[i] = std::clamp(eL[i] + lStep[i], 0.0f, 100.0f);
                        trelmo::chromaHue(ea[i], eb[i], eC[i], eh[i]);
                        const bool same = sameResult(L[i], eL[i]) && sameResult(a[i], ea[i]) &&
                                          sameResult(b[i], eb[i]) && sameResult(C[i], eC[i]) &&
                                          sameResult(h[i], eh[i]);
                        if (!same && differ++ < 5) {
                            ADD_FAILURE() << nameOf(path) << std::hexfloat << ", lane " << i << ": L a b C h " << L[i]
                                          << " " << a[i] << " " << b[i] << " " << C[i] << " " << h[i] << " against "
                                          << eL[i] << " " << ea[i] << " " << eb[i] << " " << eC[i] << " " << eh[i];
                        }
                    }
                }
                EXPECT_EQ(differ, 0) << nameOf(path) << ", lightness moved " << move << ", factor " << factor;
            }
}

// The public functions write their results over their inputs when asked to.
TEST(LabHueLanes, OutputsMayBeTheInputs) {
    float a[kLabHueLanes], b[kLabHueLanes], ea[kLabHueLanes], eb[kLabHueLanes];
    for (int i = 0; i < kLabHueLanes; i++) {
        a[i] = ea[i] = 10.0f * float(i) - 35.0f;
        b[i] = eb[i] = 20.0f - 7.0f * float(i);
    }
    trelmo::chromaHueLanes(a, b, a, b);
    for (int i = 0; i < kLabHueLanes; i++) {
        float C, h;
        trelmo::chromaHue(ea[i], eb[i], C, h);
        EXPECT_EQ(bitsOf(a[i]), bitsOf(C)) << i;
        EXPECT_EQ(bitsOf(b[i]), bitsOf(h)) << i;
        ea[i] = C;
        eb[i] = h;
    }
    trelmo::abFromChromaHueLanes(a, b, b, a);
    for (int i = 0; i < kLabHueLanes; i++) {
        float x, y;
        trelmo::abFromChromaHue(ea[i], eb[i], x, y);
        EXPECT_EQ(bitsOf(b[i]), bitsOf(x)) << i;
        EXPECT_EQ(bitsOf(a[i]), bitsOf(y)) << i;
    }
}

}   // namespace
