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
