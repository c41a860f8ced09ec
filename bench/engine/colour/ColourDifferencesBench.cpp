// CIEDE2000 and Lab from XYZ over a million inputs, beside Little CMS 2's
// cmsCIE2000DeltaE and cmsXYZ2Lab on the same data in the same run.

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <random>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/colour/ColourDifferences.h"

namespace {

// Times two colour computations, each in the program's own version and in Little CMS, over one
// shared set of random inputs. The set is built on first use and then only read, so both sides of
// a pair see the same colours. Each loop adds its results into a sum that exists to keep the calls
// from being optimised away; the two sides' sums are never compared.
constexpr int kCount = 1000000;

struct Data {
    std::vector<LABCol> a, b;
    std::vector<cmsCIELab> la, lb;
    std::vector<XYZCol> xyz;
    std::vector<cmsCIEXYZ> lxyz;
    Data()
    {
        // The fixed seed repeats the same inputs in every run, so timings stay comparable.
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> L(0, 100), ab(-100, 100), Y(0, 100);
        for (int i = 0; i < kCount; ++i) {
            // A braced list is evaluated left to right, which fixes the order of the draws.
            a.push_back({L(rng), ab(rng), ab(rng)});
            b.push_back({L(rng), ab(rng), ab(rng)});
            la.push_back({a.back().L, a.back().a, a.back().b});
            lb.push_back({b.back().L, b.back().a, b.back().b});
            xyz.push_back({Y(rng), Y(rng), Y(rng)});
            // Little CMS gets XYZ on a scale where white has Y = 1, so a Y of 50 here becomes 0.5
            // there.
            lxyz.push_back({xyz.back().X / 100.0, xyz.back().Y / 100.0, xyz.back().Z / 100.0});
        }
    }
};

const Data& data()
{
    static const Data d;
    return d;
}

void BM_Trelmo_DeltaE2000(benchmark::State& state)
{
    // Fetched before the timed loop, so building the data is not measured.
    const Data& d = data();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += DeltaE2000(d.a[i], d.b[i], nullptr, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Lcms_cmsCIE2000DeltaE(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += cmsCIE2000DeltaE(&d.la[i], &d.lb[i], 1, 1, 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Trelmo_XYZ2Lab(benchmark::State& state)
{
    const Data& d = data();
    // The shared data is const, so the conversion gets pointers into a private copy, made outside
    // the timed loop.
    std::vector<XYZCol> in = d.xyz;
    for (auto _ : state) {
        float sum = 0;
        LABCol lab;
        for (int i = 0; i < kCount; ++i) {
            XYZ2Lab(&in[i], &lab);
            sum += lab.L;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Lcms_cmsXYZ2Lab(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        double sum = 0;
        cmsCIELab lab;
        for (int i = 0; i < kCount; ++i) {
            // The D50 white has Y = 1, matching the inputs divided by 100.
            cmsXYZ2Lab(cmsD50_XYZ(), &lab, &d.lxyz[i]);
            sum += lab.L;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

}  // namespace

BENCHMARK(BM_Trelmo_DeltaE2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lcms_cmsCIE2000DeltaE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trelmo_XYZ2Lab)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lcms_cmsXYZ2Lab)->Unit(benchmark::kMillisecond);
