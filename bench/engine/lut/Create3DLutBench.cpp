// Time of one 3D-LUT export from a display profile (sRGB) to a working space, 17, 33
// and 65 points per axis, on every core this process may use or on a chosen number of
// workers (1: one core, as the peers in bench/lut-peers.sh run). Wall time: the work is
// shared among threads. Beside them, displays whose gamut only the gamut checker knows
// (3D tables alone), displays of tone curves tabulated at 40,000 and 65,535 entries, and
// a grey profile's gamut checker asked from one thread and from every core.
//
// The export keeps what it makes of its profiles for the next export of the same ones, as
// the utility exports again and again: each timed export after the first finds it. The
// cases named _First let it go before each export and time the whole of it.
//
// A display of 3D tables as a profiling program makes them is taken from the file
// QUELLO_BENCH_TABLE_DISPLAY names (bench/lut-peers.sh makes one with Argyll's colprof
// -qm -al where it is installed); without one, the tests' version-2 3D tables of sRGB.
//
// Beside each export's time, its label's held_worst is the largest difference of the table from
// Little CMS's own transform of the two profiles (perceptual, in doubles) over the grid
// points the display holds clearly (their boosted colour within the gamut checker's
// threshold less 0.05, where the export's single-precision start cannot land on the
// other side), and held_points how many those are.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/tsk_ColorResource.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/lut/Create3DLut.h"
#include "engine/threads/Workers.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace {

QByteArray writeBuiltin(const QTemporaryDir& dir, const char* name, const char* as = nullptr) {
    const QString path = dir.filePath(QLatin1String(as ? as : name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(tsk_ColorResource::ICCProfileBuffer(tsk_ColorResource::cICCProfileBasePath +
                                                QLatin1String(name)));
    return QFile::encodeName(path);
}

// sRGB with calibration curves: a 'vcgt' table of 256 16-bit entries per channel, each
// channel a little below the identity.
QByteArray calibratedDisplay(const QTemporaryDir& dir) {
    const QByteArray path = writeBuiltin(dir, "sRGB Profile.icc", "calibrated.icc");
    const int n = 256;
    QByteArray tag(18 + 3 * n * 2, '\0');
    auto* p = reinterpret_cast<unsigned char*>(tag.data());
    icsPutBe32(p, 0x76636774u);
    p[13] = 3;
    p[14] = uint8_t(n >> 8);
    p[15] = uint8_t(n);
    p[17] = 2;
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < n; i++) {
            const unsigned v = unsigned(i * (250 - c * 20));
            p[18 + (c * n + i) * 2] = uint8_t(v >> 8);
            p[19 + (c * n + i) * 2] = uint8_t(v);
        }
    unsigned size = unsigned(tag.size());
    int error = 0;
    ICC_PB_setProfileTag(path.constData(), 0x76636774u, &size, tag.data(), &error);
    return path;
}

QByteArray writeMade(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return QFile::encodeName(path);
}

enum Display { Plain, Calibrated, Tables, Profiled, Curves40000, Curves65535 };

QByteArray profiledDisplay() {
    if (const char* path = std::getenv("QUELLO_BENCH_TABLE_DISPLAY")) {
        QFile f(QFile::decodeName(path));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return exportprofiles::tableRgb(33, QByteArray(), 2.1);
}

QByteArray displayOf(const QTemporaryDir& dir, Display which) {
    switch (which) {
    case Calibrated: return calibratedDisplay(dir);
    case Tables: return writeMade(dir, "tables.icc", exportprofiles::tableRgb(17));
    case Profiled: return writeMade(dir, "profiled.icc", profiledDisplay());
    case Curves40000: return writeMade(dir, "curves.icc", exportprofiles::tabulatedRgb(40000));
    case Curves65535: return writeMade(dir, "curves.icc", exportprofiles::tabulatedRgb(65535));
    case Plain: break;
    }
    return writeBuiltin(dir, "sRGB Profile.icc");
}

QByteArray fileBytes(const QByteArray& path) {
    QFile f(QFile::decodeName(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The table's largest difference from Little CMS's perceptual transform over the points
// the display clearly holds, and how many those are.
std::pair<double, int> heldWorst(const QByteArray& displayPath, const QByteArray& targetPath,
                                 const QByteArray& table, int n, int chroma) {
    const QByteArray displayBytes = fileBytes(displayPath), targetBytes = fileBytes(targetPath);
    std::unique_ptr<tsk_ColorProfileIF> display(tsk_ColorProfileIF::createProfile(displayBytes));
    if (!display)
        return {NAN, 0};
    const tsk_GamutChecker checker(*display, 2.5);
    cmsHPROFILE in = cmsOpenProfileFromMem(targetBytes.constData(), cmsUInt32Number(targetBytes.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(displayBytes.constData(), cmsUInt32Number(displayBytes.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(in, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM perceptual = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    cmsCloseProfile(lab);
    const QList<QByteArray> lines = table.split('\n');
    std::vector<float> axis(static_cast<size_t>(n));
    float v = 0;
    for (int i = 0; i < n; i++, v += float(1.0 / (n - 1)))
        axis[size_t(i)] = v;
    double worst = 0;
    int held = 0;
    const double k = 1.0 + chroma / 100.0;
    for (int p = 0; toLab && perceptual && p < n * n * n && p + 1 < lines.size(); p++) {
        const double rgb[3] = {axis[size_t(p % n)], axis[size_t(p / n % n)], axis[size_t(p / (n * n))]};
        cmsCIELab c;
        cmsDoTransform(toLab, rgb, &c, 1);
        if (!(checker.deltaE(c.L, c.a * k, c.b * k) < checker.threshDeltaE() - 0.05))
            continue;
        double expected[3];
        cmsDoTransform(perceptual, rgb, expected, 1);
        const QList<QByteArray> got = lines[p + 1].split(' ');
        for (int i = 0; i < 3 && got.size() == 3; i++)
            worst = std::max(worst, std::fabs(got[i].toDouble() - std::clamp(expected[i], 0.0, 1.0)));
        held++;
    }
    if (toLab)
        cmsDeleteTransform(toLab);
    if (perceptual)
        cmsDeleteTransform(perceptual);
    return {worst, held};
}

// Arguments: grid points per axis, workers (0: all cores). A first export lets go of what
// earlier exports kept.
void runExport(benchmark::State& state, Display which, const char* targetName, int chroma,
               bool lightness, bool first = false) {
    QTemporaryDir dir;
    const QByteArray display = displayOf(dir, which);
    const QByteArray target = writeBuiltin(dir, targetName, "target.icc");
    const QByteArray xyz = writeBuiltin(dir, "Generic XYZ Profile.icc");
    const QByteArray out = QFile::encodeName(dir.filePath("out.cube"));
    const int n = int(state.range(0));
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            trelmo::forgetPreparedExports();
            state.ResumeTiming();
        }
        int rc = trelmo::create3DLutOnWorkers(display.constData(), target.constData(),
                                              xyz.constData(), out.constData(),
                                              n, chroma, lightness, false,
                                              int(state.range(1)));
        if (rc != 0)
            state.SkipWithError("create3DLut failed");
    }
    // In the label (the reports' counters must be those of every case); none where Little
    // CMS cannot read the display (curves of more than 32,767 entries).
    const auto [worst, held] = heldWorst(display, target, fileBytes(out), n, chroma);
    if (held > 0) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, worst, std::chars_format::general, 3).ptr;
        state.SetLabel("held_worst " + std::string(text, end) + " over " + std::to_string(held) + " held_points");
    }
}

// The export's defaults: 10 % more chroma, lightness mapping.
void BM_Create3DLut(benchmark::State& state) { runExport(state, Plain, "P3D65.icc", 10, true); }
void BM_Create3DLut_NoOptions(benchmark::State& state) { runExport(state, Plain, "P3D65.icc", 0, false); }
void BM_Create3DLut_Calibrated(benchmark::State& state) { runExport(state, Calibrated, "P3D65.icc", 10, true); }
// A version-2 wide target, which every peer reads.
void BM_Create3DLut_AdobeRGB(benchmark::State& state) { runExport(state, Plain, "AdobeRGB1998.icc", 10, true); }

// The gamut checker is all a display of 3D tables alone has to know its gamut by.
void BM_Create3DLut_TableDisplay(benchmark::State& state) { runExport(state, Tables, "P3D65.icc", 10, true); }
// A display of 3D tables as a profiling program makes them, to P3 and to Adobe RGB.
void BM_Create3DLut_ProfiledDisplay(benchmark::State& state) { runExport(state, Profiled, "P3D65.icc", 10, true); }
void BM_Create3DLut_ProfiledDisplay_AdobeRGB(benchmark::State& state) {
    runExport(state, Profiled, "AdobeRGB1998.icc", 10, true);
}
void BM_Create3DLut_ProfiledDisplay_First(benchmark::State& state) {
    runExport(state, Profiled, "P3D65.icc", 10, true, true);
}
void BM_Create3DLut_First(benchmark::State& state) { runExport(state, Plain, "P3D65.icc", 10, true, true); }
void BM_Create3DLut_Curves40000(benchmark::State& state) { runExport(state, Curves40000, "P3D65.icc", 10, true); }
void BM_Create3DLut_Curves65535(benchmark::State& state) { runExport(state, Curves65535, "P3D65.icc", 10, true); }

// A grey profile's checker (which converts through its images) asked about the survey's
// 47,652 colours, shared among `workers` threads.
void BM_GamutChecker_Grey(benchmark::State& state) {
    const QByteArray bytes = exportprofiles::grey();
    std::unique_ptr<tsk_ColorProfileIF> grey(tsk_ColorProfileIF::createProfile(bytes));
    if (!grey) {
        state.SkipWithError("no grey profile");
        return;
    }
    const tsk_GamutChecker checker(*grey, 2.5);
    for (auto _ : state) {
        std::atomic<int> inside{0};
        const int workers = state.range(0) > 0 ? int(state.range(0)) : trelmo::usableCores();
        trelmo::forEachIndex(33, workers, [&](int l) {
            int here = 0;
            for (int a = -150; a < 150; a += 8)
                for (int b = -150; b < 150; b += 8)
                    here += checker.isInGamut(l * 8 / 2.56, a, b);
            inside += here;
        });
        benchmark::DoNotOptimize(inside.load());
    }
}
BENCHMARK(BM_GamutChecker_Grey)->ArgNames({"workers"})->Unit(benchmark::kMillisecond)->UseRealTime()
    ->MeasureProcessCPUTime()->Arg(1)->Arg(0);

void grids(benchmark::internal::Benchmark* b) {
    b->ArgNames({"grid", "workers"})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_Create3DLut)->Apply(grids)->Args({17, 1})->Args({17, 0})->Args({33, 1})->Args({33, 0})->Args({65, 0})->Args({65, 8})->Args({65, 1});
BENCHMARK(BM_Create3DLut_NoOptions)->Apply(grids)->Args({65, 0})->Args({65, 1});
BENCHMARK(BM_Create3DLut_Calibrated)->Apply(grids)->Args({65, 0})->Args({65, 1});
BENCHMARK(BM_Create3DLut_AdobeRGB)->Apply(grids)->Args({17, 1})->Args({17, 0})->Args({33, 1})->Args({33, 0})->Args({65, 0})->Args({65, 1});
BENCHMARK(BM_Create3DLut_TableDisplay)->Apply(grids)->Args({33, 1})->Args({33, 0})->Args({65, 1})->Args({65, 0});
BENCHMARK(BM_Create3DLut_ProfiledDisplay)->Apply(grids)->Args({17, 1})->Args({17, 0})->Args({33, 1})->Args({33, 0})->Args({65, 1})->Args({65, 0});
BENCHMARK(BM_Create3DLut_ProfiledDisplay_AdobeRGB)->Apply(grids)->Args({17, 1})->Args({33, 1})->Args({65, 1});
BENCHMARK(BM_Create3DLut_ProfiledDisplay_First)->Apply(grids)->Args({17, 1})->Args({33, 1})->Args({65, 1});
BENCHMARK(BM_Create3DLut_First)->Apply(grids)->Args({17, 1})->Args({33, 1});
BENCHMARK(BM_Create3DLut_Curves40000)->Apply(grids)->Args({33, 1})->Args({33, 0})->Args({65, 1})->Args({65, 0});
BENCHMARK(BM_Create3DLut_Curves65535)->Apply(grids)->Args({33, 1})->Args({33, 0})->Args({65, 1})->Args({65, 0});

}   // namespace
