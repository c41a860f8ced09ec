// The grid that images of 16-bit RGB go through: every pixel word for word as the
// 16-bit transform it stands for would give it, and no grid where the transform is not
// a single table.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/Rgb16Grid.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "engine/image/tsk_ColorImage.h"
#include "tests/engine/icc/EngineTestSupport.h"

using namespace enginetest;
using Cs = tsk_ColorProfileIF;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Image = std::unique_ptr<tsk_ColorImageIF>;

namespace {

// Every word on each channel against a scatter on the other two, then a smooth sweep
// over the cube, both ends of every axis included.
std::vector<uint16_t> testPixels() {
    std::vector<uint16_t> px;
    // Pass k lets channel k take each of the 65536 words once while the other two channels
    // scatter, so an error at a single input word of a channel has a pixel that can show it.
    for (int k = 0; k < 3; k++)
        for (uint32_t i = 0; i < 65536; i++) {
            // The multipliers are odd, so each product, cut to 16 bits, also visits every word
            // once. Unsigned wrap-around does no harm, as only the low 16 bits are kept: i = 1
            // gives 7932, 40170, 2851, and pass 1 then replaces the 40170 with 1.
            uint16_t rgb[3] = {uint16_t(i * 7919u + 13u), uint16_t(i * 104729u + 977u), uint16_t(i * 2851u)};
            rgb[k] = uint16_t(i);
            px.insert(px.end(), rgb, rgb + 3);
        }
    const int w = 640, h = 360;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Dividing by w - 1 puts the last column at exactly 65535, and x = 1 gives 102. The
            // third channel follows x + y and reaches 36926 in the far corner.
            px.push_back(uint16_t(x * 65535 / (w - 1)));
            px.push_back(uint16_t(y * 65535 / (h - 1)));
            px.push_back(uint16_t(((x + y) * 37) & 0xffff));
        }
    return px;
}

TEST(TrelmoRgb16Grid, AnImageComesOutWordForWordAsTheTransformGivesIt) {
    struct Case {
        const char *source, *target;
        tsk_ColorWorldIF::eRenderingIntent intent;
    };
    // Between them the pairs cover all four rendering intents.
    const Case cases[] = {
        {"sRGB Profile.icc", "P3D65.icc", tsk_ColorWorldIF::intentRelativeColorimetric},
        {"sRGB Profile.icc", "Rec2020-Rec1886.icc", tsk_ColorWorldIF::intentPerceptual},
        {"AdobeRGB1998.icc", "sRGB Profile.icc", tsk_ColorWorldIF::intentAbsoluteColorimetric},
        {"P3DCI.icc", "KalvexRGB.icc", tsk_ColorWorldIF::intentSaturation},
        {"Rec709-Rec1886.icc", "SMPTE-C.icc", tsk_ColorWorldIF::intentRelativeColorimetric},
    };
    const std::vector<uint16_t> pixels = testPixels();
    // The 196608 scatter pixels and 230400 sweep pixels make 427008, which is 768 by 556 exactly.
    // The division would drop a partial last row, so the assertion below stops the test if a
    // change to testPixels() no longer fills whole rows.
    const int w = 768, h = int(pixels.size() / 3 / w);
    ASSERT_EQ(size_t(w) * h * 3, pixels.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.target << ", intent " << int(c.intent));
        // Declared before the world made from them, the profiles are destroyed after it.
        const Profile source(Cs::createProfile(builtin(c.source))), target(Cs::createProfile(builtin(c.target)));
        std::unique_ptr<tsk_ColorWorld> world(tsk_ColorWorld::createMatchWorld(source.get(), target.get(), c.intent));
        auto* max = dynamic_cast<tsk_ColorWorld_MAX*>(world.get());
        ASSERT_TRUE(max && max->cmm());
        const cmsHTRANSFORM transform = max->cmm()->rgb16Transform();
        ASSERT_TRUE(transform);
        // A missing grid is reported without ending the case, so the pixels are still compared.
        EXPECT_TRUE(max->cmm()->rgb16Grid()) << "no grid: images would go through the transform pixel by pixel";

        std::vector<uint16_t> expected(pixels.size());
        // The reference comes straight from the transform, whose size argument counts pixels, not
        // words.
        cmsDoTransform(transform, pixels.data(), expected.data(), cmsUInt32Number(pixels.size() / 3));
        Image in(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, 0, false));
        Image out(tsk_ColorImageIF::createColorImage(w, h, Cs::csRGB, 16, 3, 0, false));
        // Each row is addressed through data(), so nothing here relies on rows lying back to back;
        // a row carries 768 * 6 = 4608 bytes.
        for (int r = 0; r < h; r++)
            std::memcpy(in->data(r, 0, 0), pixels.data() + size_t(r) * w * 3, size_t(w) * 6);
        ASSERT_TRUE(world->matchImage(*in, *out));
        // The start value lies one past the last word, so the first mismatch always lowers it.
        // Word 3074, for example, is reported as pixel 1024.
        size_t differ = 0, first = pixels.size();
        for (int r = 0; r < h; r++) {
            const auto* got = reinterpret_cast<const uint16_t*>(out->data(r, 0, 0));
            for (int i = 0; i < w * 3; i++)
                if (got[i] != expected[size_t(r) * w * 3 + i]) {
                    differ++;
                    first = std::min(first, size_t(r) * w * 3 + i);
                }
        }
        EXPECT_EQ(differ, 0u) << "first at pixel " << first / 3;
    }
}

// Only a transform between interleaved 16-bit RGB whose pipeline is one colour table
// gets a grid: unoptimised, it is a chain of curves and matrices, and between the
// same space Little CMS joins the curves alone; other formats are not the grid's words.
TEST(TrelmoRgb16Grid, NoGridForWhatIsNotOneTableOfWords) {
    const QByteArray a = builtin("sRGB Profile.icc"), b = builtin("P3D65.icc");
    const cmsContext context = trelmo::lcmsContext();
    cmsHPROFILE srgb = cmsOpenProfileFromMemTHR(context, a.constData(), cmsUInt32Number(a.size()));
    cmsHPROFILE p3 = cmsOpenProfileFromMemTHR(context, b.constData(), cmsUInt32Number(b.size()));
    ASSERT_TRUE(srgb && p3);
    struct Case {
        const char* what;
        cmsHPROFILE to;
        cmsUInt32Number in, out, flags;
        bool grid;
    };
    // The first row is the one that gets a grid; each other row departs from it in its flags, its
    // destination or its formats alone.
    const Case cases[] = {
        {"16-bit, optimised", p3, TYPE_RGB_16, TYPE_RGB_16, cmsFLAGS_NOCACHE, true},
        {"16-bit, unoptimised", p3, TYPE_RGB_16, TYPE_RGB_16, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE, false},
        {"16-bit to the same space: curves alone", srgb, TYPE_RGB_16, TYPE_RGB_16, cmsFLAGS_NOCACHE, false},
        {"8-bit", p3, TYPE_RGB_8, TYPE_RGB_8, cmsFLAGS_NOCACHE, false},
        {"16-bit in, 8-bit out", p3, TYPE_RGB_16, TYPE_RGB_8, cmsFLAGS_NOCACHE, false},
        {"float", p3, TYPE_RGB_FLT, TYPE_RGB_FLT, cmsFLAGS_NOCACHE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cmsHTRANSFORM t = cmsCreateTransformTHR(context, srgb, c.in, c.to, c.out, INTENT_RELATIVE_COLORIMETRIC, c.flags);
        ASSERT_TRUE(t);
        const std::unique_ptr<trelmo::Rgb16Grid> grid = trelmo::Rgb16Grid::of(t);
        EXPECT_EQ(bool(grid), c.grid);
        if (grid) {
            // Little CMS takes 33 points per axis for three-channel input when no flag asks for a
            // finer or coarser table.
            EXPECT_EQ(grid->points(), 33);
        }
        // The grid lives until the end of the iteration, so its destructor runs after the
        // transform is gone and must not need it.
        cmsDeleteTransform(t);
    }
    // A null transform must give an empty result.
    EXPECT_FALSE(trelmo::Rgb16Grid::of(nullptr));
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
}

}   // namespace
