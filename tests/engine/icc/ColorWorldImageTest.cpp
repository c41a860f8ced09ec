// Images through a world: every pixel is the module's conversion of its colour alone,
// rounded to the output's samples, whatever the layout and however large the image.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <lcms2.h>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "engine/image/tsk_ColorImage.h"
#include "tests/engine/icc/EngineTestSupport.h"

using namespace enginetest;
using Cs = tsk_ColorProfileIF;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Image = std::unique_ptr<tsk_ColorImageIF>;

namespace {

constexpr int kSide = 24;

// A scatter over the cube; every seventh pixel a corner, both ends of the range.
uint16_t sample(int i, int k) {
    static const unsigned step[3] = {2851, 7919, 104729};
    if (i % 7 == 0)
        return ((i / 7 >> k) & 1) ? 65535 : 0;
    return uint16_t((unsigned(i) * step[k] + unsigned(k) * 977) % 65536);
}

Image rgb16(int w, int h) { return Image(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, 0, false)); }

// An image of the scatter, pixel i at row i / w.
Image scatter(int w, int h) {
    Image image = rgb16(w, h);
    for (int i = 0; i < w * h; i++)
        for (int k = 0; k < 3; k++)
            writeWord(image->data(i / w, i % w, k), sample(i, k));
    return image;
}

// Profiles made here from primaries and curves, as a user's own would come: saved by
// Little CMS and read back through the engine.
Profile saved(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (h && cmsSaveProfileToMem(h, nullptr, &size)) {
        bytes.resize(int(size));
        cmsSaveProfileToMem(h, bytes.data(), &size);
    }
    if (h)
        cmsCloseProfile(h);
    return Profile(bytes.isEmpty() ? nullptr : Cs::createProfile(bytes));
}

cmsHPROFILE matrixShaper(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                         double version) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfileTHR(trelmo::lcmsContext(), &white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (h)
        cmsSetProfileVersion(h, version);
    return h;
}

// Wide-gamut primaries on D50 with a pure 2.2 power, version 2.
Profile wideGamut() {
    const double gamma = 2.2;
    return saved(matrixShaper({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}},
                              cmsBuildParametricToneCurve(trelmo::lcmsContext(), 1, &gamma), 2.1));
}

// sRGB's primaries with its formula's power but a straight part a third as steep, which
// ends below where the power begins: the reversal's straight part ends above where its
// power begins, and its results fall there.
Profile steppedSrgb() {
    const double p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / (3 * 12.92), 0.04045};
    return saved(matrixShaper({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}},
                              cmsBuildParametricToneCurve(trelmo::lcmsContext(), 4, p), 4.3));
}

// sRGB as its formula (a power from a branch point, a straight line below it), version 4.
Profile srgbFormula() { return saved(cmsCreate_sRGBProfileTHR(trelmo::lcmsContext())); }

// A film scan's logarithmic code values (0.002 density a step of 1,023, black at 95,
// white at 685) on the Rec. 709 primaries, as a 1,024-entry table, version 2: the
// darkest codes all give black.
Profile filmLog() {
    std::vector<cmsUInt16Number> table(1024);
    const double black = std::pow(10.0, (95.0 - 685.0) * 0.002 / 0.6);
    for (size_t i = 0; i < table.size(); i++) {
        const double linear = (std::pow(10.0, (double(i) - 685.0) * 0.002 / 0.6) - black) / (1.0 - black);
        table[i] = cmsUInt16Number(std::lround(std::clamp(linear, 0.0, 1.0) * 65535.0));
    }
    return saved(matrixShaper({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}},
                              cmsBuildTabulatedToneCurve16(trelmo::lcmsContext(), 1024, table.data()), 2.1));
}

// A display profile of colour tables alone (A2B0 and B2A0 over L*a*b*), sampled from the
// Rec. 2020 profile's own conversions: version 2 writes them as 16-bit tables, version 4
// as tables between curves.
Profile lutBased(double version) {
    const cmsContext context = trelmo::lcmsContext();
    const QByteArray bytes = builtin("Rec2020-Rec1886.icc");
    cmsHPROFILE rgb = cmsOpenProfileFromMemTHR(context, bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE lab = cmsCreateLab4ProfileTHR(context, nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransformTHR(context, rgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toRgb = cmsCreateTransformTHR(context, lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    struct Cargo {
        cmsHTRANSFORM toLab, toRgb;
        bool v2;
    } cargo{toLab, toRgb, version < 4};
    auto table = [&](cmsSAMPLER16 sampler, int points) {
        cmsPipeline* p = cmsPipelineAlloc(context, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(context, cmsUInt32Number(points), 3, 3, nullptr);
        cmsStageSampleCLut16bit(clut, sampler, &cargo, 0);
        cmsPipelineInsertStage(p, cmsAT_BEGIN, cmsStageAllocToneCurves(context, 3, nullptr));
        cmsPipelineInsertStage(p, cmsAT_END, clut);
        cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(context, 3, nullptr));
        return p;
    };
    cmsPipeline* a2b = table(
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) -> cmsInt32Number {
            auto* c = static_cast<Cargo*>(data);
            const double rgbIn[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0};
            cmsCIELab l;
            cmsDoTransform(c->toLab, rgbIn, &l, 1);
            c->v2 ? cmsFloat2LabEncodedV2(out, &l) : cmsFloat2LabEncoded(out, &l);
            return TRUE;
        },
        17);
    cmsPipeline* b2a = table(
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) -> cmsInt32Number {
            auto* c = static_cast<Cargo*>(data);
            cmsCIELab l;
            c->v2 ? cmsLabEncoded2FloatV2(&l, in) : cmsLabEncoded2Float(&l, in);
            double rgbOut[3];
            cmsDoTransform(c->toRgb, &l, rgbOut, 1);
            for (int k = 0; k < 3; k++)
                out[k] = cmsUInt16Number(std::lround(std::clamp(rgbOut[k], 0.0, 1.0) * 65535.0));
            return TRUE;
        },
        33);
    cmsHPROFILE h = cmsCreateProfilePlaceholder(context);
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);
    return saved(h);
}

Profile stock(const char* name) { return Profile(Cs::createProfile(builtin(name))); }

// An image of 16-bit samples, its colours from words(i, k) for pixel i, channel k.
Image wordImage(Cs::eColorSpace space, int w, int h, const std::function<uint16_t(int, int)>& words) {
    Image image(tsk_ColorImageIF::createColorImage(w, h, space, 16, 3, 0, false));
    for (int i = 0; i < w * h; i++)
        for (int k = 0; k < 3; k++)
            writeWord(image->data(i / w, i % w, k), words(i, k));
    return image;
}

// Each pixel of an image of 16-bit samples against the module's conversion of that
// colour alone, rounded to a word: the codes off at worst, and how many samples differ.
struct Off {
    int worst = 0;
    long samples = 0;
};
Off againstEachColourAlone(const tsk_ColorWorld_MAX& world, const tsk_ColorImageIF& in, const tsk_ColorImageIF& out) {
    Off off;
    for (int r = 0; r < in.height(); r++)
        for (int c = 0; c < in.width(); c++) {
            float src[3], dst[3];
            for (int k = 0; k < 3; k++)
                src[k] = tsk_ColorWorld_MAX::fromWord(readWord(in.data(r, c, k)));
            if (world.cmm()->Apply(dst, src, 1) != icCmmStatOk)
                return {65535, 1};
            for (int k = 0; k < 3; k++) {
                const int d = std::abs(int(readWord(out.data(r, c, k))) - int(tsk_ColorWorld_MAX::toWord(dst[k])));
                off.worst = std::max(off.worst, d);
                off.samples += d != 0 ? 1 : 0;
            }
        }
    return off;
}

// Every grey code (all 65,536 words on every channel at once) and a scatter over the cube,
// each as large an image as a photograph's conversion takes, between stock profiles and
// the suite's own, version 2 and 4, matrix-based and made of colour tables, into and out
// of L*a*b* and XYZ: not one code off the colour converted alone. Little CMS's own
// optimised 16-bit transform is 3 to 5 delta E76 off on several of these.
TEST(TrelmoColorWorldImage, SixteenBitImagesAreEachColourConvertedAloneToTheCode) {
    using W = tsk_ColorWorldIF;
    const Profile srgb = stock("sRGB Profile.icc"), p3 = stock("P3D65.icc"), rec2020 = stock("Rec2020-Rec1886.icc"),
                  adobe = stock("AdobeRGB1998.icc"), rec709 = stock("Rec709-Rec1886.icc"), smpte = stock("SMPTE-C.icc"),
                  dci = stock("P3DCI.icc"), kalvex = stock("KalvexRGB.icc");
    const Profile lab(Cs::createLabProfile()), xyz(Cs::createXYZProfile());
    const Profile wide = wideGamut(), film = filmLog(), lut2 = lutBased(2.1), lut4 = lutBased(4.3),
                  formula = srgbFormula(), stepped = steppedSrgb();
    ASSERT_TRUE(srgb && p3 && rec2020 && adobe && rec709 && smpte && dci && kalvex && lab && xyz);
    ASSERT_TRUE(wide && film && lut2 && lut4 && formula && stepped);
    struct Case {
        const char* what;
        const Profile& from;
        const Profile& to;
        W::eRenderingIntent intent;
    };
    const Case cases[] = {
        {"sRGB (version 2, tabulated) to Display P3 (version 4, parametric)", srgb, p3, W::intentRelativeColorimetric},
        {"Display P3 to sRGB", p3, srgb, W::intentRelativeColorimetric},
        {"Display P3 to sRGB as its formula (version 4)", p3, formula, W::intentRelativeColorimetric},
        {"sRGB as its formula to Rec. 2020", formula, rec2020, W::intentRelativeColorimetric},
        {"Display P3 to a curve whose reversal falls where its parts meet", p3, stepped, W::intentRelativeColorimetric},
        {"Rec. 2020 to sRGB, perceptual", rec2020, srgb, W::intentPerceptual},
        {"sRGB to Rec. 2020", srgb, rec2020, W::intentPerceptual},
        {"wide gamut (D50) to Adobe RGB, absolute", wide, adobe, W::intentAbsoluteColorimetric},
        {"Adobe RGB to sRGB, absolute", adobe, srgb, W::intentAbsoluteColorimetric},
        {"sRGB to Adobe RGB, absolute", srgb, adobe, W::intentAbsoluteColorimetric},
        {"film log to sRGB", film, srgb, W::intentRelativeColorimetric},
        {"sRGB to film log", srgb, film, W::intentRelativeColorimetric},
        {"DCI P3 to the suite's own RGB, saturation", dci, kalvex, W::intentSaturation},
        {"Rec. 709 to SMPTE-C", rec709, smpte, W::intentRelativeColorimetric},
        {"colour tables, version 2, to sRGB", lut2, srgb, W::intentRelativeColorimetric},
        {"sRGB to colour tables, version 4", srgb, lut4, W::intentPerceptual},
        {"colour tables, version 4 to version 2", lut4, lut2, W::intentRelativeColorimetric},
        {"sRGB to L*a*b*", srgb, lab, W::intentRelativeColorimetric},
        {"L*a*b* to Display P3", lab, p3, W::intentRelativeColorimetric},
        {"Display P3 to XYZ", p3, xyz, W::intentRelativeColorimetric},
        {"XYZ to sRGB", xyz, srgb, W::intentRelativeColorimetric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<tsk_ColorWorld> made(tsk_ColorWorld::createMatchWorld(c.from.get(), c.to.get(), c.intent));
        const auto* world = dynamic_cast<const tsk_ColorWorld_MAX*>(made.get());
        ASSERT_TRUE(world && world->cmm());
        const Cs::eColorSpace inSpace = c.from->dataColorSpace(), outSpace = c.to->dataColorSpace();
        const Image greys = wordImage(inSpace, 256, 256, [](int i, int) { return uint16_t(i); });
        const Image mixed = wordImage(inSpace, 256, 256, [](int i, int k) { return sample(i, k); });
        for (const Image* in : {&greys, &mixed}) {
            Image out(tsk_ColorImageIF::createColorImage(256, 256, outSpace, 16, 3, 0, false));
            ASSERT_TRUE(made->matchImage(**in, *out));
            const Off off = againstEachColourAlone(*world, **in, *out);
            EXPECT_EQ(off.worst, 0) << (in == &greys ? "greys" : "scatter") << ": " << off.samples << " samples off";
        }
    }
}

// A four-channel output (the fourth written 0) and an 8-bit input are no 16-bit RGB
// pair: they keep the exact conversion, whose rounded samples the images must hold.
TEST(TrelmoColorWorldImage, OtherLayoutsKeepTheExactConversion) {
    const Profile srgb(Cs::createProfile(builtin("sRGB Profile.icc"))), p3(Cs::createProfile(builtin("P3D65.icc")));
    std::unique_ptr<tsk_ColorWorld> world(
        tsk_ColorWorld::createMatchWorld(srgb.get(), p3.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    ASSERT_TRUE(world);
    const tsk_ColorWorld::rgbColor rgb{0.25, 0.5, 1.0};
    tsk_ColorWorld::rgbColor exact;
    ASSERT_TRUE(world->matchColors(&rgb, &exact, 1));
    Image in = rgb16(1, 1);
    writeWord(in->data(0, 0, 0), 16384);
    writeWord(in->data(0, 0, 1), 32768);
    writeWord(in->data(0, 0, 2), 65535);
    Image four(tsk_ColorImageIF::createColorImage(1, 1, Cs::csRGB, 16, 4, 0, false));
    ASSERT_TRUE(world->matchImage(*in, *four));
    // The input samples are not exactly the colour above: compare with the module's own
    // conversion of them.
    tsk_ColorWorld::rgbColor fromSamples{16384 / 65535.0, 32768 / 65535.0, 1.0}, want;
    ASSERT_TRUE(world->matchColors(&fromSamples, &want, 1));
    EXPECT_EQ(readWord(four->data(0, 0, 0)), tsk_ColorWorld_MAX::toWord(float(want.r)));
    EXPECT_EQ(readWord(four->data(0, 0, 1)), tsk_ColorWorld_MAX::toWord(float(want.g)));
    EXPECT_EQ(readWord(four->data(0, 0, 2)), tsk_ColorWorld_MAX::toWord(float(want.b)));
    EXPECT_EQ(readWord(four->data(0, 0, 3)), 0);
}

// Samples that do not lie side by side, colour after colour, in the input or in the
// output (planes of a channel each, or a fourth sample between colours) come out as
// those of an image whose samples do.
TEST(TrelmoColorWorldImage, SixteenBitSamplesInAnyLayoutComeOutAlike) {
    const Profile srgb(Cs::createProfile(builtin("sRGB Profile.icc"))), p3(Cs::createProfile(builtin("P3D65.icc")));
    std::unique_ptr<tsk_ColorWorld> world(
        tsk_ColorWorld::createMatchWorld(srgb.get(), p3.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    ASSERT_TRUE(world);
    const int w = 256, h = 256;
    Image in = scatter(w, h), out = rgb16(w, h);
    ASSERT_TRUE(world->matchImage(*in, *out));
    struct Layout {
        const char* what;
        long long row, column, channel;
    } layouts[] = {
        {"planes", 2LL * w, 2, 2LL * w * h},
        {"a fourth sample between colours", 8LL * w, 8, 2},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.what);
        Image planarIn(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, l.row, l.column, l.channel));
        Image planarOut(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, l.row, l.column, l.channel));
        ASSERT_TRUE(planarIn && planarOut);
        // The sweep's samples, each at its place in the layout.
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
                for (int k = 0; k < 3; k++)
                    writeWord(planarIn->data(r, c, k), readWord(in->data(r, c, k)));
        ASSERT_TRUE(world->matchImage(*planarIn, *planarOut));
        Image fromPlanar = rgb16(w, h);
        Image toPlanar(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, l.row, l.column, l.channel));
        ASSERT_TRUE(world->matchImage(*planarIn, *fromPlanar));
        ASSERT_TRUE(world->matchImage(*in, *toPlanar));
        long differ = 0;
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
                for (int k = 0; k < 3; k++) {
                    const uint16_t want = readWord(out->data(r, c, k));
                    differ += readWord(planarOut->data(r, c, k)) != want ? 1 : 0;
                    differ += readWord(fromPlanar->data(r, c, k)) != want ? 1 : 0;
                    differ += readWord(toPlanar->data(r, c, k)) != want ? 1 : 0;
                }
        EXPECT_EQ(differ, 0);
    }
}

// A large image is converted in bands of rows on several threads: every row as it
// comes out alone.
TEST(TrelmoColorWorldImage, BandsOfALargeImageMatchTheRowsConvertedAlone) {
    const Profile srgb(Cs::createProfile(builtin("sRGB Profile.icc"))), p3(Cs::createProfile(builtin("P3D65.icc")));
    std::unique_ptr<tsk_ColorWorld> world(
        tsk_ColorWorld::createMatchWorld(srgb.get(), p3.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    ASSERT_TRUE(world);
    const int w = 256, h = 600;   // several bands of 65,536 pixels
    Image in = scatter(w, h), out = rgb16(w, h);
    ASSERT_TRUE(world->matchImage(*in, *out));
    Image rowIn = rgb16(w, 1), rowOut = rgb16(w, 1);
    for (int r = 0; r < h; r += 37) {
        std::memcpy(rowIn->data(0, 0, 0), in->data(r, 0, 0), size_t(w) * 6);
        ASSERT_TRUE(world->matchImage(*rowIn, *rowOut));
        EXPECT_EQ(std::memcmp(rowOut->data(0, 0, 0), out->data(r, 0, 0), size_t(w) * 6), 0) << "row " << r;
    }
}

}   // namespace

namespace {

// A module's float result as a 16-bit sample: the nearest word, a half rounded away from
// zero, held within 0..65535, and 0 for what is no number; checked on both sides of every
// rounding edge and at each word itself.
TEST(ColorWorldSamples, AResultBecomesTheNearestWordWithHalvesAwayFromZeroAndClamped) {
    auto expected = [](float v) -> uint16_t {
        if (std::isnan(v))
            return 0;
        return uint16_t(std::clamp(std::round(double(v) * 65535.0), 0.0, 65535.0));
    };
    std::vector<float> values = {-1.0f, -0.0f, 0.0f, 1.0f, 1.0000001f, 2.0f, 1e30f, -1e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.25f};
    for (int w = -2; w <= 65537; w++) {
        const float word = float(w / 65535.0), edge = float((w + 0.5) / 65535.0);
        for (float v : {word, edge})
            for (float near : {v, std::nextafter(v, -2.0f), std::nextafter(v, 2.0f)})
                values.push_back(near);
    }
    int differ = 0;
    for (float v : values)
        differ += tsk_ColorWorld_MAX::toWord(v) != expected(v) ? 1 : 0;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(tsk_ColorWorld_MAX::toWord(0.5f), 32768);
    EXPECT_EQ(tsk_ColorWorld_MAX::toWord(0.25f), 16384);
}

}   // namespace
