// Writes the files of every measurement-data writer into a folder: the chosen-columns
// writer under each column flag alone, every flag together and 40 mixtures, and the
// reference, spectral, colour-list and named-colour writers, for the benchmarks' large
// spectral chart and for a set of awkward values (ties, tiny and huge magnitudes,
// not-a-number, infinities, negative zero, names with blanks, keyword channels).
// Written once by the code before a change and once after it, the two folders must
// be the same byte for byte:
//   build/bench/bench-bin/trelmo_data_files before/ && (change, rebuild) &&
//   build/bench/bench-bin/trelmo_data_files after/ && diff -r before after
// Argument: the folder (made if missing).

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "bench/engine/data/SpectralChart.h"
#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"

namespace {

std::string hex(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", unsigned(v));
    return text;
}

// A value of every kind the writers meet, drawn at random.
double awkward(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double v = unit(random) * std::pow(10.0, double(int(random() % 17) - 7));
    switch (random() % 12) {
    case 0:   // a tie at 2, 3 or 4 decimals
        return (std::floor(v * 100.0) + 0.5) / 100.0;
    case 1:
        return (std::floor(v * 1000.0) + 0.5) / 1000.0;
    case 2:
        return (std::floor(v * 10000.0) + 0.5) / 10000.0;
    case 3:
        return std::nextafter((std::floor(v * 100.0) + 0.5) / 100.0, 0.0);
    case 4: {
        const double special[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  1e15, -3e12, 0.5, 2.5, 99.995};
        return special[random() % (sizeof special / sizeof special[0])];
    }
    default:
        return v;
    }
}

void fillAwkward(CollectData& set, int count)
{
    std::mt19937_64 random(7);
    set.mDataSpace = kSigCMYK;
    set.mPCS = kSigLab;
    set.mNumChannels = 7;
    set.mNumPCSChannels = 3;
    set.mNumKeywords = 3;
    for (int c = 0; c < kChannelNameCount; ++c)
        std::snprintf(set.mChannelNames[c], kChannelNameSize, "CHANNEL_%d", c);
    set.mHasSpectrum = true;
    set.mAllocate(count);
    const char* names[] = {"", "A1", "two words", "tab\there", "a^b^c"};
    const char* controls[] = {"", "I", "W", "BK", "LC x", "K"};
    for (int i = 0; i < count; ++i) {
        G_COLOR& e = set.mEntries[i];
        ClearEntry(e);
        CopyField(e.name, kNameSize, names[random() % 5]);
        CopyField(e.control, kControlSize, controls[random() % 6]);
        e.sampleNumber = int(random() % 20000) - 100;
        for (float& d : e.device)
            d = float(awkward(random));
        e.xyz = {float(awkward(random)), float(awkward(random)), float(awkward(random))};
        e.lab = {float(awkward(random)), float(awkward(random)), float(awkward(random))};
        for (float& l : e.lch)
            l = float(awkward(random));
        e.dE2000 = float(awkward(random));
        e.spectrum.start = 380;
        e.spectrum.end = 730;
        e.spectrum.step = 10;
        for (int k = 0; k < 36; ++k)
            e.spectrum.values[k] = awkward(random);
    }
    set.mCount = count;
}

void writeAll(CollectData& set, const std::string& folder, const std::string& tag)
{
    std::mt19937_64 random(11);
    std::vector<int> flagSets = {0x7fff, 0xffff, 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0004 | 0x0008 | 0x0040};
    for (int bit = 0; bit < 16; ++bit)
        flagSets.push_back(1 << bit);
    for (int k = 0; k < 40; ++k)
        flagSets.push_back(int(random() & 0xffff));
    int n = 0;
    for (const int flags : flagSets) {
        const int comment = n % 3 == 0 ? n : 0;
        const char* text = n % 4 == 1 ? "ORIGINATOR \"bench\"" : nullptr;
        const std::string path = folder + "/" + tag + "-" + std::to_string(n++) + "-" + hex(flags) + ".txt";
        std::printf("%s: %d\n", path.c_str(), set.mSave(path.c_str(), flags, comment, text));
    }
    std::printf("reference: %d\n", set.mSave((folder + "/" + tag + "-reference.txt").c_str()));
    std::printf("colour list: %d\n", set.mSaveForZudazColorWeb((folder + "/" + tag + "-web.txt").c_str()));
    // These two change the names and control codes they write.
    std::printf("spectral: %d\n", set.mSave((folder + "/" + tag + "-spectral.txt").c_str(), true));
    std::printf("named: %d\n", set.mSaveNamedColorsForGS((folder + "/" + tag + "-named.txt").c_str()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);

    const std::string chartPath = folder + "/chart-input.txt";
    std::ofstream(chartPath, std::ios::binary) << benchdata::SpectralChartText(10000);
    CollectData chart;
    CollectData* p = &chart;
    if (CollectTheData(chartPath.c_str(), &p) != 0) {
        std::fprintf(stderr, "the chart cannot be read\n");
        return 1;
    }
    writeAll(chart, folder, "chart");

    CollectData mixed;
    fillAwkward(mixed, 600);
    writeAll(mixed, folder, "awkward");

    CollectData rgb;
    fillAwkward(rgb, 50);
    rgb.mDataSpace = kSigRGB;
    rgb.mNumChannels = 3;
    writeAll(rgb, folder, "rgb");
    return 0;
}
