// A 1920 x 1080 image of 16-bit RGB through the engine's colour world, beside Little CMS
// 2's own transform of the same pixels from the same profiles, with its default
// optimisation and with none, for several pairs of profiles. Wall time: the engine shares
// the rows among the cores; Little CMS converts on one. The first pair also goes through
// a new world each time, which makes its stages for 16-bit samples inside the timing.
// The _OneCore rows take the engine and Little CMS's default transform on one core, the
// first of those the process may run on (narrow them with taskset): the engine's path
// then takes no more threads than the one.
//
// Beside each time, the path's exactness over every 8-bit colour (16.7 million, each
// channel's byte v as the word 257 v): the worst difference, in words and in delta E76,
// of its output from the engine's conversion of each colour alone rounded to words. The
// delta E is taken between the destination's L*a*b* of the two outputs.

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <sched.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_ColorResource.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "engine/image/tsk_ColorImage.h"
#include "engine/threads/Workers.h"

namespace {

using Cs = tsk_ColorProfileIF;
using W = tsk_ColorWorldIF;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Image = std::unique_ptr<tsk_ColorImageIF>;

constexpr int kWidth = 1920, kHeight = 1080;

struct Pair {
    const char* source;
    const char* target;
    W::eRenderingIntent intent;
};

// Built-in profiles by name; a path names an installed one (scripts/install-deps.sh
// installs them).
QByteArray profileBytes(const char* name) {
    if (name[0] == '/') {
        QFile f(QString::fromUtf8(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return tsk_ColorResource::ICCProfileBuffer(tsk_ColorResource::cICCProfileBasePath + QLatin1String(name));
}

const char* const kWideGamut = "/usr/share/color/icc/colord/WideGamutRGB.icc";
const char* const kCineonLog = "/usr/share/color/icc/CineonLog_M.icc";

const Pair kPairs[] = {
    {"sRGB Profile.icc", "P3D65.icc", W::intentRelativeColorimetric},
    {"P3D65.icc", "sRGB Profile.icc", W::intentRelativeColorimetric},
    {"Rec2020-Rec1886.icc", "sRGB Profile.icc", W::intentPerceptual},
    {kWideGamut, "AdobeRGB1998.icc", W::intentAbsoluteColorimetric},
    {kCineonLog, "sRGB Profile.icc", W::intentRelativeColorimetric},
    {"sRGB Profile.icc", kCineonLog, W::intentRelativeColorimetric},
};

// The profiles of a pair, read once, and the engine's world between them.
struct Loaded {
    Profile source, target, lab;
    std::unique_ptr<tsk_ColorWorld> world, toLab;
    QByteArray sourceBytes, targetBytes;
    const tsk_ColorWorld_MAX* max() const { return dynamic_cast<const tsk_ColorWorld_MAX*>(world.get()); }
    const tsk_ColorWorld_MAX* labMax() const { return dynamic_cast<const tsk_ColorWorld_MAX*>(toLab.get()); }
};

std::unique_ptr<Loaded> load(const Pair& pair) {
    auto l = std::make_unique<Loaded>();
    l->sourceBytes = profileBytes(pair.source);
    l->targetBytes = profileBytes(pair.target);
    if (l->sourceBytes.isEmpty() || l->targetBytes.isEmpty())
        return nullptr;
    l->source.reset(Cs::createProfile(l->sourceBytes));
    l->target.reset(Cs::createProfile(l->targetBytes));
    l->lab.reset(Cs::createLabProfile());
    if (!l->source || !l->target || !l->lab)
        return nullptr;
    l->world.reset(tsk_ColorWorld::createMatchWorld(l->source.get(), l->target.get(), pair.intent));
    l->toLab.reset(
        tsk_ColorWorld::createMatchWorld(l->target.get(), l->lab.get(), W::intentRelativeColorimetric));
    if (!l->max() || !l->labMax())
        return nullptr;
    return l;
}

// The calling thread on one core, the first of those it may run on, while it lives: the
// engine's image path counts the cores it may take from the thread's own affinity.
class OnOneCore {
public:
    OnOneCore() {
        CPU_ZERO(&mBefore);
        if (sched_getaffinity(0, sizeof mBefore, &mBefore) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &mBefore)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                mPinned = sched_setaffinity(0, sizeof one, &one) == 0;
                break;
            }
    }
    ~OnOneCore() {
        if (mPinned)
            sched_setaffinity(0, sizeof mBefore, &mBefore);
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;
    bool pinned() const { return mPinned; }

private:
    cpu_set_t mBefore;
    bool mPinned = false;
};

// A smooth sweep over the whole cube.
void fill(uint16_t* rgb) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint16_t* p = rgb + (size_t(y) * kWidth + x) * 3;
            p[0] = uint16_t(x * 65535 / (kWidth - 1));
            p[1] = uint16_t(y * 65535 / (kHeight - 1));
            p[2] = uint16_t(((x + y) * 37) & 0xFFFF);
        }
}

Image rgb16(int w, int h) { return Image(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, 0, false)); }

// Little CMS's 16-bit transform between the pair's profiles, opened from the same bytes
// in the engine's context, whose intents link the profiles as the engine's worlds do (no
// black-point compensation of its own): the same conversion, Little CMS's evaluation.
struct LcmsTransform {
    LcmsTransform(const Loaded& l, W::eRenderingIntent intent, cmsUInt32Number flags) {
        const cmsContext context = trelmo::lcmsContext();
        source = cmsOpenProfileFromMemTHR(context, l.sourceBytes.constData(), cmsUInt32Number(l.sourceBytes.size()));
        target = cmsOpenProfileFromMemTHR(context, l.targetBytes.constData(), cmsUInt32Number(l.targetBytes.size()));
        if (source && target)
            transform = cmsCreateTransformTHR(context, source, TYPE_RGB_16, target, TYPE_RGB_16,
                                              tsk_ColorWorld_MAX::convertRenderingIntent(intent), flags | cmsFLAGS_NOCACHE);
    }
    ~LcmsTransform() {
        if (transform)
            cmsDeleteTransform(transform);
        if (source)
            cmsCloseProfile(source);
        if (target)
            cmsCloseProfile(target);
    }
    cmsHPROFILE source = nullptr, target = nullptr;
    cmsHTRANSFORM transform = nullptr;
};

// Worst differences from the colour converted alone, over every 8-bit colour.
struct Exactness {
    int engineCodes = 0, lcmsCodes = 0;
    double engineDeltaE = 0, lcmsDeltaE = 0;
    long long enginePixelsOff = 0;
};

double deltaE76(const tsk_ColorWorld_MAX& toLab, const uint16_t* a, const uint16_t* b) {
    float in[2][3], out[2][3];
    for (int k = 0; k < 3; k++) {
        in[0][k] = tsk_ColorWorld_MAX::fromWord(a[k]);
        in[1][k] = tsk_ColorWorld_MAX::fromWord(b[k]);
    }
    toLab.cmm()->Apply(&out[0][0], &in[0][0], 2);
    tsk_ColorWorld_MAX::LabColor x, y;
    tsk_ColorWorld_MAX::decode(out[0], x);
    tsk_ColorWorld_MAX::decode(out[1], y);
    return std::sqrt((x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

// In strips of 64 rows of 4096 pixels (16 values of blue by 256 of green, red running),
// each strip on a core of its own: the engine's image path, Little CMS's default transform,
// and the engine's conversion of each colour alone.
Exactness measure(const Loaded& l, W::eRenderingIntent intent) {
    const LcmsTransform lcms(l, intent, 0);
    constexpr int kStripRows = 64, kSide = 4096, kStrips = kSide / kStripRows;
    const tsk_ColorWorld_MAX& world = *l.max();
    const tsk_ColorWorld_MAX& toLab = *l.labMax();
    std::mutex merge;
    Exactness all;
    trelmo::forEachIndex(kStrips, trelmo::usableCores(), [&](int strip) {
        Exactness mine;
        const size_t n = size_t(kStripRows) * kSide;
        std::vector<uint16_t> words(n * 3), theirs(n * 3), alone(n * 3);
        std::vector<float> src(n * 3), dst(n * 3);
        for (size_t i = 0; i < n; i++) {
            const size_t colour = size_t(strip) * n + i;
            const uint16_t rgb[3] = {uint16_t(257 * (colour & 255)), uint16_t(257 * ((colour >> 8) & 255)),
                                     uint16_t(257 * (colour >> 16))};
            for (int k = 0; k < 3; k++) {
                words[i * 3 + k] = rgb[k];
                src[i * 3 + k] = tsk_ColorWorld_MAX::fromWord(rgb[k]);
            }
        }
        // Each colour alone: the module converts every colour of a call on its own.
        for (size_t i = 0; i < n; i += kSide)
            world.cmm()->Apply(&dst[i * 3], &src[i * 3], kSide);
        for (size_t i = 0; i < n * 3; i++)
            alone[i] = tsk_ColorWorld_MAX::toWord(dst[i]);
        // The engine's image path (which shares its own bands of rows among the cores).
        Image in = rgb16(kSide, kStripRows), out = rgb16(kSide, kStripRows);
        for (int r = 0; r < kStripRows; r++)
            std::memcpy(in->data(r, 0, 0), &words[size_t(r) * kSide * 3], size_t(kSide) * 6);
        const bool matched = world.matchImage(*in, *out);
        cmsDoTransform(lcms.transform, words.data(), theirs.data(), cmsUInt32Number(n));
        for (int r = 0; r < kStripRows; r++)
            for (int c = 0; c < kSide; c++) {
                const size_t i = size_t(r) * kSide + c;
                uint16_t ours[3];
                for (int k = 0; k < 3; k++)
                    ours[k] = matched ? readWord(out->data(r, c, k)) : uint16_t(~alone[i * 3 + k]);
                int codes = 0, lcmsCodes = 0;
                for (int k = 0; k < 3; k++) {
                    codes = std::max(codes, std::abs(int(ours[k]) - int(alone[i * 3 + k])));
                    lcmsCodes = std::max(lcmsCodes, std::abs(int(theirs[i * 3 + k]) - int(alone[i * 3 + k])));
                }
                if (codes) {
                    mine.enginePixelsOff++;
                    mine.engineCodes = std::max(mine.engineCodes, codes);
                    mine.engineDeltaE = std::max(mine.engineDeltaE, deltaE76(toLab, ours, &alone[i * 3]));
                }
                if (lcmsCodes) {
                    mine.lcmsCodes = std::max(mine.lcmsCodes, lcmsCodes);
                    mine.lcmsDeltaE = std::max(mine.lcmsDeltaE, deltaE76(toLab, &theirs[i * 3], &alone[i * 3]));
                }
            }
        const std::lock_guard<std::mutex> lock(merge);
        all.engineCodes = std::max(all.engineCodes, mine.engineCodes);
        all.lcmsCodes = std::max(all.lcmsCodes, mine.lcmsCodes);
        all.engineDeltaE = std::max(all.engineDeltaE, mine.engineDeltaE);
        all.lcmsDeltaE = std::max(all.lcmsDeltaE, mine.lcmsDeltaE);
        all.enginePixelsOff += mine.enginePixelsOff;
    });
    return all;
}

// Measured once per pair, whatever the repetitions.
const Exactness& exactness(int pair, const Loaded& l) {
    static std::mutex mutex;
    static std::map<int, Exactness> measured;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = measured.find(pair);
    if (found == measured.end())
        found = measured.emplace(pair, measure(l, kPairs[pair].intent)).first;
    return found->second;
}

std::string pairName(const Pair& p) {
    auto base = [](const char* name) {
        std::string s = name;
        s = s.substr(s.rfind('/') + 1);
        return s.substr(0, s.rfind('.'));
    };
    return base(p.source) + " to " + base(p.target);
}

// The engine's images of the sweep and the pair's profiles; none (the benchmark skipped)
// where the profiles cannot be read.
struct EngineImages {
    std::unique_ptr<Loaded> loaded;
    Image in, out;
};

std::unique_ptr<EngineImages> engineImages(benchmark::State& state, int pair) {
    auto images = std::make_unique<EngineImages>();
    images->loaded = load(kPairs[pair]);
    if (!images->loaded) {
        state.SkipWithError("profiles not installed or not readable");
        return nullptr;
    }
    images->in = rgb16(kWidth, kHeight);
    images->out = rgb16(kWidth, kHeight);
    std::vector<uint16_t> pixels(size_t(kWidth) * kHeight * 3);
    fill(pixels.data());
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(images->in->data(y, 0, 0), pixels.data() + size_t(y) * kWidth * 3, size_t(kWidth) * 6);
    return images;
}

void engineImage(benchmark::State& state, int pair, bool oneCore) {
    const std::unique_ptr<EngineImages> images = engineImages(state, pair);
    if (!images)
        return;
    std::unique_ptr<OnOneCore> pin;
    if (oneCore && !(pin = std::make_unique<OnOneCore>())->pinned()) {
        state.SkipWithError("the thread could not be held to one core");
        return;
    }
    const Loaded& l = *images->loaded;
    // The first image also makes the world's tables for 16-bit samples: outside the timing.
    if (!l.world->matchImage(*images->in, *images->out)) {
        state.SkipWithError("matchImage failed");
        return;
    }
    for (auto _ : state) {
        if (!l.world->matchImage(*images->in, *images->out))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(images->out->data(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // The exactness on every core, whichever row measures it first.
    pin.reset();
    const Exactness& e = exactness(pair, l);
    state.counters["worst_dE76"] = e.engineDeltaE;
    state.counters["worst_codes_off"] = e.engineCodes;
    state.counters["pixels_off"] = double(e.enginePixelsOff);
}

// The same image through a new world each time: the world's stages for 16-bit samples
// are made with the first image, inside the timing here.
void engineImageNewWorld(benchmark::State& state, int pair) {
    const std::unique_ptr<EngineImages> images = engineImages(state, pair);
    if (!images)
        return;
    const Loaded& l = *images->loaded;
    for (auto _ : state) {
        std::unique_ptr<tsk_ColorWorld> world(
            tsk_ColorWorld::createMatchWorld(l.source.get(), l.target.get(), kPairs[pair].intent));
        if (!world || !world->matchImage(*images->in, *images->out))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(images->out->data(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void lcmsImage(benchmark::State& state, int pair, cmsUInt32Number flags, bool oneCore) {
    const std::unique_ptr<Loaded> l = load(kPairs[pair]);
    if (!l) {
        state.SkipWithError("profiles not installed or not readable");
        return;
    }
    std::unique_ptr<OnOneCore> pin;
    if (oneCore && !(pin = std::make_unique<OnOneCore>())->pinned()) {
        state.SkipWithError("the thread could not be held to one core");
        return;
    }
    const LcmsTransform t(*l, kPairs[pair].intent, flags);
    std::vector<uint16_t> in(size_t(kWidth) * kHeight * 3), out(in.size());
    fill(in.data());
    for (auto _ : state) {
        cmsDoTransform(t.transform, in.data(), out.data(), cmsUInt32Number(kWidth) * kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    pin.reset();
    if (flags == 0) {
        const Exactness& e = exactness(pair, *l);
        state.counters["worst_dE76"] = e.lcmsDeltaE;
        state.counters["worst_codes_off"] = e.lcmsCodes;
    }
}

// Five repetitions each: the mean, the median and the spread of the times are printed.
const int kRegistered = [] {
    auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
    };
    for (int i = 0; i < int(std::size(kPairs)); i++) {
        const std::string name = pairName(kPairs[i]);
        configure(benchmark::RegisterBenchmark(("BM_Trelmo_Image/" + name).c_str(),
                                               [i](benchmark::State& s) { engineImage(s, i, false); }));
        if (i == 0)
            configure(benchmark::RegisterBenchmark(("BM_Trelmo_Image_NewWorld/" + name).c_str(),
                                                   [i](benchmark::State& s) { engineImageNewWorld(s, i); }));
        configure(benchmark::RegisterBenchmark(("BM_Lcms_Image/" + name).c_str(),
                                               [i](benchmark::State& s) { lcmsImage(s, i, 0, false); }));
        configure(benchmark::RegisterBenchmark(
            ("BM_Lcms_Image_NoOptimise/" + name).c_str(),
            [i](benchmark::State& s) { lcmsImage(s, i, cmsFLAGS_NOOPTIMIZE, false); }));
    }
    // Each pair on one core, the engine beside Little CMS's default transform.
    for (int i = 0; i < int(std::size(kPairs)); i++) {
        const std::string name = pairName(kPairs[i]);
        configure(benchmark::RegisterBenchmark(("BM_Trelmo_Image_OneCore/" + name).c_str(),
                                               [i](benchmark::State& s) { engineImage(s, i, true); }));
        configure(benchmark::RegisterBenchmark(("BM_Lcms_Image_OneCore/" + name).c_str(),
                                               [i](benchmark::State& s) { lcmsImage(s, i, 0, true); }));
    }
    return 0;
}();

}  // namespace
