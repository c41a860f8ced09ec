// One step of the 3D-LUT's chroma reduction's hue work (a and b from chroma and hue, then
// chroma and hue from a and b) over 8192 colours: with the C library's functions, with the
// inline replicas one colour at a time, and eight colours at a time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/colour/LabHue.h"
#include "engine/colour/LabHueLanes.h"

namespace {

constexpr int kCount = 8192;

struct Colours {
    std::vector<float> C, h, a, b;
    Colours() : C(kCount), h(kCount), a(kCount), b(kCount) {
        std::mt19937 rng(72);
        std::uniform_real_distribution<float> chroma(0, 150), hue(0, 360);
        for (int i = 0; i < kCount; i++) {
            C[i] = chroma(rng);
            h[i] = hue(rng);
        }
    }
};

// LabHue.h's functions as they were before the replicas: the same steps through libm.
void libraryAbFromChromaHue(float C, float h, float& a, float& b) {
    a = C * std::cos(h * 0.01745328f);
    b = C * std::sin(h * 0.01745328f);
}

void libraryChromaHue(float a, float b, float& C, float& h) {
    C = std::sqrt(a * a + b * b);
    float theta;
    if (a != 0.0f) {
        theta = std::atan(std::fabs(b / a)) * 57.295826f;
        if (a < 0.0f)
            theta = 180.0f - theta;
        if (b < 0.0f)
            theta = -theta;
        if (theta < 0.0f)
            theta += 360.0f;
        if (theta >= 360.0f)
            theta -= 360.0f;
    } else {
        theta = b > 0.0f ? 90.0f : b < 0.0f ? 270.0f : 0.0f;
    }
    h = theta;
}

void BM_HueStepLibrary(benchmark::State& state) {
    Colours c;
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            float C, h;
            libraryAbFromChromaHue(c.C[i], c.h[i], c.a[i], c.b[i]);
            libraryChromaHue(c.a[i], c.b[i], C, h);
            benchmark::DoNotOptimize(C);
            benchmark::DoNotOptimize(h);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HueStepLibrary);

void BM_HueStepOneByOne(benchmark::State& state) {
    Colours c;
    for (auto _ : state) {
        for (int i = 0; i < kCount; i++) {
            float C, h;
            trelmo::abFromChromaHue(c.C[i], c.h[i], c.a[i], c.b[i]);
            trelmo::chromaHue(c.a[i], c.b[i], C, h);
            benchmark::DoNotOptimize(C);
            benchmark::DoNotOptimize(h);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HueStepOneByOne);

void BM_HueStepEightAtOnce(benchmark::State& state) {
    Colours c;
    const auto path = trelmo::huelanes::Path(state.range(0));
    if (!trelmo::huelanes::available(path)) {
        state.SkipWithError("not on this processor");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kCount; i += trelmo::kLabHueLanes) {
            float C[trelmo::kLabHueLanes], h[trelmo::kLabHueLanes];
            trelmo::huelanes::abFromChromaHueWith(path, &c.C[i], &c.h[i], &c.a[i], &c.b[i]);
            trelmo::huelanes::chromaHueWith(path, &c.a[i], &c.b[i], C, h);
            benchmark::DoNotOptimize(C);
            benchmark::DoNotOptimize(h);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_HueStepEightAtOnce)
    ->ArgName("path")
    ->Arg(int(trelmo::huelanes::Path::Sse2))
    ->Arg(int(trelmo::huelanes::Path::Avx2));

}   // namespace

namespace {

// Chroma reduction steps as the 3D-LUT's reduction takes them: each step of a group of
// eight colours starts from the one before (chained), or groups one after another with
// nothing between them (spread), which shows what the step costs beside what it waits for.
struct StepLanes {
    float L[trelmo::kLabHueLanes], a[trelmo::kLabHueLanes], b[trelmo::kLabHueLanes], C[trelmo::kLabHueLanes],
        h[trelmo::kLabHueLanes], lStep[trelmo::kLabHueLanes];
};

std::vector<StepLanes> stepGroups(int groups) {
    std::mt19937 rng(72);
    std::uniform_real_distribution<float> chroma(20, 150), hue(0, 360), lightness(10, 90), step(-1, 1);
    std::vector<StepLanes> g(static_cast<size_t>(groups));
    for (StepLanes& s : g)
        for (int i = 0; i < trelmo::kLabHueLanes; i++) {
            s.L[i] = lightness(rng);
            s.C[i] = chroma(rng);
            s.h[i] = hue(rng);
            s.lStep[i] = step(rng);
            trelmo::abFromChromaHue(s.C[i], s.h[i], s.a[i], s.b[i]);
        }
    return g;
}

void BM_ChromaStepChained(benchmark::State& state) {
    std::vector<StepLanes> g = stepGroups(1);
    const std::vector<StepLanes> start = g;
    for (auto _ : state) {
        g = start;
        for (int k = 0; k < 64; k++)
            trelmo::chromaStepLanes(0.98, true, g[0].lStep, g[0].L, g[0].a, g[0].b, g[0].C, g[0].h);
        benchmark::DoNotOptimize(g[0].h);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ChromaStepChained);

void BM_ChromaStepSpread(benchmark::State& state) {
    std::vector<StepLanes> g = stepGroups(64);
    const std::vector<StepLanes> start = g;
    for (auto _ : state) {
        g = start;
        for (StepLanes& s : g)
            trelmo::chromaStepLanes(0.98, true, s.lStep, s.L, s.a, s.b, s.C, s.h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ChromaStepSpread);

}   // namespace
