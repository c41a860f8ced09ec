// Reading and writing a large spectral measurement file (10,000 patches, 36 spectral
// values each), beside Little CMS 2's IT8 parser reading the same file in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <lcms2.h>
#include <string>
#include <unistd.h>

#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"

namespace {

constexpr int kPatches = 10000;

// A private temporary folder that goes, with everything written in it, when the
// benchmark program ends.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "trelmo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// Writes the file once per run, in the private temporary folder.
const std::string& LargeFile()
{
    static const BenchFolder folder;
    static const std::string path = [] {
        if (folder.path.empty()) {
            std::perror("no temporary folder for the benchmark");
            std::exit(1);
        }
        const std::string file = folder.path + "/large.txt";
        FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "CGATS.17\nORIGINATOR\t\"bench\"\nNUMBER_OF_FIELDS\t45\nBEGIN_DATA_FORMAT\n"
                        "SAMPLE_ID\tSAMPLE_NAME\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K");
        for (int nm = 380; nm <= 730; nm += 10)
            std::fprintf(f, "\tSPECTRAL_NM%d", nm);
        std::fprintf(f, "\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t%d\nBEGIN_DATA\n", kPatches);
        for (int i = 0; i < kPatches; ++i) {
            std::fprintf(f, "%d\tP%d\t%d\t%d\t%d\t%d", i + 1, i, i % 101, (i / 7) % 101, (i / 49) % 101, (i / 343) % 101);
            for (int k = 0; k < 36; ++k)
                std::fprintf(f, "\t%.4f", 0.05 + 0.9 * ((i * 37 + k * 11) % 97) / 97.0);
            std::fprintf(f, "\t%.2f\t%.2f\t%.2f\n", 50.0 + i % 40, -20.0 + i % 30, 10.0 - i % 25);
        }
        std::fprintf(f, "END_DATA\n");
        std::fclose(f);
        return file;
    }();
    return path;
}

void ReadWithTrelmo(benchmark::State& state)
{
    const std::string& path = LargeFile();
    for (auto _ : state) {
        CollectData set;
        CollectData* p = &set;
        if (CollectTheData(path.c_str(), &p) != 0 || set.mCount != kPatches)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(set.mEntries);
    }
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
