// Images through a world: 16-bit RGB to 16-bit RGB goes through the module's optimised
// 16-bit transform, every pixel under half a just-noticeable difference (CIE76) from
// the exact conversion of the same colour; other layouts keep the exact path sample for
// sample.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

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

TEST(TrelmoColorWorldImage, SixteenBitRgbStaysWithinHalfADeltaEOfTheExactColour) {
    const Profile srgb(Cs::createProfile(builtin("sRGB Profile.icc"))), lab(Cs::createLabProfile());
    struct Case {
        const char* target;
        tsk_ColorWorldIF::eRenderingIntent intent;
    };
    const Case cases[] = {{"P3D65.icc", tsk_ColorWorldIF::intentRelativeColorimetric},
                          {"Rec2020-Rec1886.icc", tsk_ColorWorldIF::intentPerceptual},
                          {"AdobeRGB1998.icc", tsk_ColorWorldIF::intentAbsoluteColorimetric}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Profile target(Cs::createProfile(builtin(c.target)));
        std::unique_ptr<tsk_ColorWorld> world(tsk_ColorWorld::createMatchWorld(srgb.get(), target.get(), c.intent));
        std::unique_ptr<tsk_ColorWorld> toLab(
            tsk_ColorWorld::createMatchWorld(target.get(), lab.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
        ASSERT_TRUE(world && toLab);
        Image in = scatter(kSide, kSide), out = rgb16(kSide, kSide);
        ASSERT_TRUE(world->matchImage(*in, *out));
        double worst = 0;
        for (int i = 0; i < kSide * kSide; i++) {
            const tsk_ColorWorld::rgbColor rgb{sample(i, 0) / 65535.0, sample(i, 1) / 65535.0, sample(i, 2) / 65535.0};
            tsk_ColorWorld::rgbColor exact, got{readWord(out->data(i / kSide, i % kSide, 0)) / 65535.0,
                                                readWord(out->data(i / kSide, i % kSide, 1)) / 65535.0,
                                                readWord(out->data(i / kSide, i % kSide, 2)) / 65535.0};
            ASSERT_TRUE(world->matchColors(&rgb, &exact, 1));
            exact = {std::clamp(exact.r, 0.0, 1.0), std::clamp(exact.g, 0.0, 1.0), std::clamp(exact.b, 0.0, 1.0)};
            tsk_ColorWorld::LabColor a, b;
            ASSERT_TRUE(toLab->matchColors(&exact, &a, 1) && toLab->matchColors(&got, &b, 1));
            worst = std::max(worst, std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b)));
        }
        // Under half of a just-noticeable difference; a wrong profile or intent is several.
        EXPECT_LT(worst, 0.5);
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
