// Reading and writing a large spectral measurement file (10,000 patches, 36 spectral
// values each), beside Little CMS 2's IT8 parser reading the same file in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <lcms2.h>
#include <string>
#include <unistd.h>

#include "bench/engine/data/SpectralChart.h"
#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"

namespace {

// Four benchmarks, a read and a write for each of the two parsers, share one generated chart that
// LargeFile creates on first call and whose path it then hands back. Each calls LargeFile before
// its timing loop, so making the chart is never timed. The writers load the chart once beforehand
// and put their output beside it, so the temporary folder's removal takes those files too.
constexpr int kPatches = 10000;

// A private temporary folder that goes, with everything written in it, when the
// benchmark program ends.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        // mkdtemp overwrites the six X's in place, so it needs this writable string; path stays
        // empty if it fails, which LargeFile checks.
        std::string pattern = (std::filesystem::temp_directory_path() / "trelmo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~BenchFolder()
    {
        // The error_code overload reports failure without throwing filesystem errors, which would
        // end the program if they left a destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// Writes the file once per run, in the private temporary folder.
const std::string& LargeFile()
{
    // Declared before path because the initialiser below reads folder.path; as a static it lives
    // until exit, when its destructor removes the files.
    static const BenchFolder folder;
    static const std::string path = [] {
        if (folder.path.empty()) {
            std::perror("no temporary folder for the benchmark");
            std::exit(1);
        }
        const std::string file = folder.path + "/large.txt";
        const std::string text = benchdata::SpectralChartText(kPatches);
        FILE* f = std::fopen(file.c_str(), "w");
        // The fclose result counts as well, since buffered text may only reach the disk, and fail,
        // at that point.
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
            std::perror("the benchmark's file cannot be written");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

void ReadWithTrelmo(benchmark::State& state)
{
    const std::string& path = LargeFile();
    for (auto _ : state) {
        // Built afresh for each pass, so its construction and destruction are timed, as cmsIT8Free
        // is in the Little CMS reader.
        CollectData set;
        CollectData* p = &set;
        if (CollectTheData(path.c_str(), &p) != 0 || set.mCount != kPatches)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(set.mEntries);
    }
    // Counts patches rather than files: 20 iterations report 200,000 items.
    state.SetItemsProcessed(state.iterations() * kPatches);
}

void ReadWithLittleCms(benchmark::State& state)
{
    const std::string& path = LargeFile();
    for (auto _ : state) {
        cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, path.c_str());
        if (!it8 || cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS") != kPatches)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(it8);
        if (it8)
            cmsIT8Free(it8);
    }
    state.SetItemsProcessed(state.iterations() * kPatches);
}

void WriteWithTrelmo(benchmark::State& state)
{
    CollectData set;
    CollectData* p = &set;
    CollectTheData(LargeFile().c_str(), &p);
    const std::string out = LargeFile() + ".out";
    for (auto _ : state) {
        // The flags combine to 0x114f, one of the mixtures CgatsFiles.cpp also writes.
        if (set.mSave(out.c_str(), 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0004 | 0x0008 | 0x0040, 0, nullptr) != 0)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * kPatches);
}

void WriteWithLittleCms(benchmark::State& state)
{
    cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, LargeFile().c_str());
    const std::string out = LargeFile() + ".lcms";
    for (auto _ : state) {
        if (!cmsIT8SaveToFile(it8, out.c_str()))
            state.SkipWithError("write failed");
    }
    cmsIT8Free(it8);
    state.SetItemsProcessed(state.iterations() * kPatches);
}

}  // namespace

BENCHMARK(ReadWithTrelmo)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadWithLittleCms)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteWithTrelmo)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteWithLittleCms)->Unit(benchmark::kMillisecond);
