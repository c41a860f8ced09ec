// A 1920 x 1080 image of 16-bit RGB from sRGB to P3 (D65), relative colorimetric: through
// the engine's colour match, beside Little CMS 2's own transform of the same pixels from
// the same profiles, with its default optimisation and with none. Wall time: the engine
// shares the rows among the cores.

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/icc/tsk_ColorResource.h"
#include "engine/image/tsk_ColorImageIF.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

QByteArray builtin(const char* name)
{
    return tsk_ColorResource::ICCProfileBuffer(tsk_ColorResource::cICCProfileBasePath + QLatin1String(name));
}

// FNV-1a of an image's words, row by row: the same number before and after a change of
// the conversion shows that every output pixel stayed as it was.
double checksum(const tsk_ColorImageIF& image)
{
    uint32_t h = 2166136261u;
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* row = image.data(y, 0, 0);
        for (size_t i = 0; i < size_t(image.width()) * 6; ++i)
            h = (h ^ row[i]) * 16777619u;
    }
    return double(h);
}

// A smooth sweep over the whole cube, the same pixels for both.
void fill(uint16_t* rgb)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint16_t* p = rgb + (size_t(y) * kWidth + x) * 3;
            p[0] = uint16_t(x * 65535 / (kWidth - 1));
            p[1] = uint16_t(y * 65535 / (kHeight - 1));
            p[2] = uint16_t(((x + y) * 37) & 0xFFFF);
        }
}

void BM_Trelmo_ImageSrgbToP3(benchmark::State& state)
{
    std::unique_ptr<tsk_ColorProfileIF> srgb(tsk_ColorProfileIF::createProfile(builtin("sRGB Profile.icc")));
    std::unique_ptr<tsk_ColorProfileIF> p3(tsk_ColorProfileIF::createProfile(builtin("P3D65.icc")));
    const auto bp = tsk_ColorMatchIF::c_blackPointComp_auto;
    std::unique_ptr<tsk_ColorMatchIF> match(
        tsk_ColorMatchIF::createColorMatch(*srgb, *p3, tsk_ColorWorldIF::intentRelativeColorimetric, bp, bp));
    std::unique_ptr<tsk_ColorImageIF> in(
        tsk_ColorImageIF::createColorImage(kWidth, kHeight, tsk_ColorProfileIF::csRGB, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> out(
        tsk_ColorImageIF::createColorImage(kWidth, kHeight, tsk_ColorProfileIF::csRGB, 16, 3, 0, false));
    std::unique_ptr<uint16_t[]> pixels(new uint16_t[size_t(kWidth) * kHeight * 3]);
    fill(pixels.get());
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(in->data(y, 0, 0), pixels.get() + size_t(y) * kWidth * 3, size_t(kWidth) * 6);
    for (auto _ : state) {
        if (!match->matchImage(*in, *out, nullptr))
            state.SkipWithError("matchImage failed");
        benchmark::DoNotOptimize(out->data(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["output_fnv"] = checksum(*out);
}

void lcmsImage(benchmark::State& state, cmsUInt32Number flags)
{
    const QByteArray a = builtin("sRGB Profile.icc"), b = builtin("P3D65.icc");
    cmsHPROFILE srgb = cmsOpenProfileFromMem(a.constData(), cmsUInt32Number(a.size()));
    cmsHPROFILE p3 = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_16, p3, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    std::unique_ptr<uint16_t[]> in(new uint16_t[size_t(kWidth) * kHeight * 3]);
    std::unique_ptr<uint16_t[]> out(new uint16_t[size_t(kWidth) * kHeight * 3]);
    fill(in.get());
    for (auto _ : state) {
        cmsDoTransform(t, in.get(), out.get(), cmsUInt32Number(kWidth) * kHeight);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
}

void BM_Lcms_ImageSrgbToP3(benchmark::State& state) { lcmsImage(state, 0); }
void BM_Lcms_ImageSrgbToP3_NoOptimise(benchmark::State& state) { lcmsImage(state, cmsFLAGS_NOOPTIMIZE); }

}  // namespace

BENCHMARK(BM_Trelmo_ImageSrgbToP3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms_ImageSrgbToP3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Lcms_ImageSrgbToP3_NoOptimise)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
