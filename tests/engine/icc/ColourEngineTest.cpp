/*
 * Exercises the ICC colour engine from profile bytes up to whole transforms: loading and patching
 * profiles, converting colours and images, compensating black points and deciding gamut
 * membership. Inputs are the built-in profiles, a display profile built with Little CMS, and
 * hand-assembled byte blocks whose offsets and counts can be made impossible. The engine's
 * factories return raw pointers that the caller owns, so results go straight into unique_ptr.
 * Where no fixed number is known, one route through the engine is compared with another, such as
 * batch answers with single ones. The last two tests share a list of captured debug lines and swap
 * the process-wide Qt message handler, which each must put back.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <lcms2.h>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/icc/tsk_ColorMatch.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/image/tsk_ColorImage.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

using namespace enginetest;
using Cs = tsk_ColorProfileIF;
using C = tsk_ColorimetryIF;
using Profile = std::unique_ptr<tsk_ColorProfileIF>;
using Match = std::unique_ptr<tsk_ColorMatchIF>;

namespace {

// A version-4 display profile whose black lies at Y = 5 (a tone curve with an offset),
// optionally with a 'lumi' tag.
QByteArray greyBlackDisplay(double lumi = 0) {
    // Primaries and white are xyY chromaticities. Little CMS adapts them to the D50 connection
    // space, which is why tests reading this profile's white expect D50 and not D65.
    cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE prim{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    // (a x)^2.2 + 0.05 with a chosen so that white stays 1.
    const double q[7] = {2.2, std::pow(0.95, 1 / 2.2), 0.0, 0.0, 0.0, 0.05, 0.0};
    // Type 5 computes (a x + b)^g + e from x = d upwards. With d = 0 the whole range uses that
    // branch: x = 0 gives 0 + 0.05, and x = 1 gives 0.95 + 0.05 = 1. On the engine's 0 to 100
    // scale black is therefore Y = 5 and white Y = 100.
    cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 5, q);
    // One curve serves the three channels, so equal device values stay neutral and the raised
    // black is grey, not tinted.
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE h = cmsCreateRGBProfile(&d65, &prim, curves);
    // The profile holds its own duplicate of the curve, so this one can go now. It is freed once,
    // although three array slots point to it.
    cmsFreeToneCurve(c);
    cmsSetProfileVersion(h, 4.3);
    // Zero, the default, leaves the tag out, which gives the luminance test a profile to fall back
    // on.
    if (lumi > 0) {
        cmsCIEXYZ l{0, lumi, 0};
        cmsWriteTag(h, cmsSigLuminanceTag, &l);
    }
    cmsUInt32Number size = 0;
    // With a null buffer the call only reports the size needed; the second call fills a buffer of
    // exactly that size.
    cmsSaveProfileToMem(h, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

TEST(TrelmoColorResource, PathsAndBuffers) {
    const QString prefix = tsk_ColorResource::cICCProfileBasePath;
    EXPECT_EQ(prefix, ":/tsk_Corvane/Resources/ICC Profiles/");
    EXPECT_TRUE(tsk_ColorResourceIF::ICCProfilePath(tsk_ColorResourceIF::eICCProfile(4)).endsWith("KalvexRGB.icc"));
    // Value 6 has no file behind it: the path comes back as the bare prefix with no name appended,
    // and the buffer is empty.
    EXPECT_EQ(tsk_ColorResourceIF::ICCProfilePath(tsk_ColorResourceIF::eICCProfile(6)), prefix);
    EXPECT_TRUE(tsk_ColorResourceIF::ICCProfileBuffer(tsk_ColorResourceIF::eICCProfile(6)).isEmpty());
    EXPECT_FALSE(tsk_ColorResource::ICCProfileBuffer(prefix + "P3D65.icc").isEmpty());
    // The spelling with an underscore has to reach the same bytes as the enumerator, so both ways
    // of asking for sRGB stay interchangeable.
    EXPECT_EQ(tsk_ColorResource::ICCProfileBuffer(prefix + "sRGB_Profile.icc"),
              tsk_ColorResource::ICCProfileBuffer(tsk_ColorResourceIF::eSRGB));
    QTemporaryDir dir;
    // The file holds a real profile, so the empty answer below comes from its location and not
    // from its content: only resource paths are read here.
    const QString outside = writeFile(dir, "x.icc", builtin("P3D65.icc"));
    EXPECT_TRUE(tsk_ColorResource::ICCProfileBuffer(outside).isEmpty());
}

TEST(TrelmoColorResource, BuiltInProfilesAreWhatTheirNamesSay) {
    struct Case {
        Profile profile;
        Cs::eProfileClass cls;
        Cs::eColorSpace space;
        uint32_t version;
    };
    // Each element is built in place from a temporary. A unique_ptr can't be copied, so a
    // container filled from an initializer list would not compile here.
    Case cases[] = {{Profile(Cs::createLabProfile()), Cs::pcColorSpace, Cs::csLab, 0x02200000},
                    {Profile(Cs::createXYZProfile()), Cs::pcColorSpace, Cs::csXYZ, 0x02200000},
                    {Profile(Cs::createAdobeRGBProfile()), Cs::pcDisplay, Cs::csRGB, 0x02100000},
                    {Profile(Cs::createSRGBProfile()), Cs::pcDisplay, Cs::csRGB, 0x02100000},
                    {Profile(Cs::createKalvexRGBProfile()), Cs::pcDisplay, Cs::csRGB, 0x02100000},
                    {Profile(Cs::createDCIP3Profile()), Cs::pcDisplay, Cs::csRGB, 0x04300000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.profile);
        EXPECT_EQ(c.profile->profileClass(), c.cls);
        EXPECT_EQ(c.profile->dataColorSpace(), c.space);
        const QByteArray b = c.profile->buffer();
        // Bytes 8 to 11 of an ICC header hold the version in big-endian order, major number first:
        // 0x02100000 is 2.1 and 0x04300000 is 4.3. Reading them from the raw buffer checks the
        // data itself and not the engine's view of it.
        EXPECT_EQ(icsBe32(reinterpret_cast<const unsigned char*>(b.constData()) + 8), c.version);
        // A profile made from a resource reports no path, so callers can't treat it as a file on
        // disk.
        EXPECT_TRUE(c.profile->path().isEmpty());
        unsigned size = 0;
        EXPECT_FALSE(c.profile->getProfileTag(0x77747074u, &size, nullptr, nullptr));
    }
    Profile p3(Cs::createDCIP3Profile());
    double chad[3][3];
    EXPECT_TRUE(p3->getMatrixTag(Cs::tagChad, chad));
}

TEST(TrelmoColorProfile, FactoriesRefuseWhatIsNoProfile) {
    QTemporaryDir dir;
    EXPECT_EQ(Cs::createProfile(QString(), false), nullptr);
    EXPECT_EQ(Cs::createProfile(tsk_ColorResource::cICCProfileBasePath + "none.icc", false), nullptr);
    // The camera-profile test is case-sensitive: ".DCP" is read as an ICC profile.
    const QString dcp = writeFile(dir, "cam.DCP", QByteArray("IIRC\x08\0\0\0\0\0", 10));
    EXPECT_EQ(Cs::createProfile(dcp, false), nullptr);
    EXPECT_EQ(Cs::createProfile(QByteArray("not a profile")), nullptr);
    // The source is a temporary destroyed at the end of this statement. The checks below then hold
    // only if the copy keeps nothing that belongs to the source.
    Profile copy(Cs::createProfile(*Profile(Cs::createSRGBProfile())));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->dataColorSpace(), Cs::csRGB);
}

TEST(TrelmoColorProfile, ChannelAndSignatureConversions) {
    // Three and four channels fit several spaces, so the single-answer function declines with
    // csNone. The set-returning function lists the candidates instead: for three channels they are
    // XYZ, Lab, RGB and CMY.
    EXPECT_EQ(Cs::colorSpaceFromChannels(3), Cs::csNone);
    EXPECT_EQ(Cs::colorSpaceFromChannels(4), Cs::csNone);
    EXPECT_EQ(Cs::colorSpaceFromChannels(1), Cs::csGray);
    EXPECT_EQ(Cs::colorSpaceFromChannels(15), Cs::csFCLR);
    EXPECT_EQ(Cs::colorSpacesFromChannels(3), (std::set<Cs::eColorSpace>{Cs::csXYZ, Cs::csLab, Cs::csRGB, Cs::csCMY}));
    // A signature that merely resembles the multichannel family gets 0 channels; its last digit is
    // not taken at face value.
    EXPECT_EQ(Cs::colorChannelsFromSpace(Cs::eColorSpace(tskSig('M', 'C', 'H', '9'))), 0);
    EXPECT_EQ(Cs::colorChannelsFromSpace(Cs::csMCH6), 6);
    EXPECT_TRUE(Cs::isMultiChannelSpace(Cs::cs4CLR));
    EXPECT_FALSE(Cs::isMultiChannelSpace(Cs::csCMYK));
    // The two multichannel spellings meet here: an MCH6 space is handed to Little CMS as '6CLR',
    // whereas a two-channel space has no counterpart and gives 0.
    EXPECT_EQ(tsk_ColorProfile_MAX::ColorSpace(Cs::csMCH6), tskSig('6', 'C', 'L', 'R'));
    EXPECT_EQ(tsk_ColorProfile_MAX::ColorSpace(unsigned(Cs::cs2CLR)), 0u);
    EXPECT_EQ(tsk_ColorProfile_MAX::ProfileClass(cmsProfileClassSignature(tskSig('c', 'e', 'n', 'c'))),
              Cs::pcColorEncoding);
    EXPECT_EQ(Cs::profileBasePath_tsk(Cs::typeMonitor, "/base/"), "/base/Teskaro Profiles/Monitor Profiles/");
}

// A 128-byte header and a one-entry tag table (signature, offset, size) followed by `data`
// at byte 144.
QByteArray tinyProfile(unsigned sig, uint32_t offset, uint32_t size, const QByteArray& data) {
    // 128 header bytes, 4 for the tag count and 12 for the single entry make 144. Offset and size
    // are written as given, without comparing them with the data, so that callers can describe
    // tags lying outside the file.
    QByteArray b(144, '\0');
    auto* p = reinterpret_cast<unsigned char*>(b.data());
    icsPutBe32(p + 128, 1);
    icsPutBe32(p + 132, sig);
    icsPutBe32(p + 136, offset);
    icsPutBe32(p + 140, size);
    return b + data;
}

QByteArray be32(uint32_t v) {
    QByteArray b(4, '\0');
    icsPutBe32(reinterpret_cast<unsigned char*>(b.data()), v);
    return b;
}

TEST(TrelmoProfileBytes, OffsetsAndSizesFromTheFileNeverWrap) {
    // The explicit length 4 keeps the terminating zero of "abc", matching the count of 4 written
    // before it. The whole tag is 4 + 4 + 4 + 4 + 79 = 95 bytes.
    const QByteArray desc = QByteArray("desc") + be32(0) + be32(4) + QByteArray("abc", 4) +
                            QByteArray(79, '\0');
    struct Case {
        const char* what;
        uint32_t offset, size;
        bool patched;
    } cases[] = {
        {"whole tag", 144, uint32_t(desc.size()), true},
        {"size past 2^31", 144, 0xA9A9A9A9u, false},
        {"offset just below 2^32", 0xFFFFFFF8u, 8, false},
    };
    // The refused cases are those where 32-bit arithmetic misleads: 0xFFFFFFF8 + 8 wraps to 0,
    // which looks like an end inside the file, and 0xA9A9A9A9 turns negative when stored in a
    // signed 32-bit integer.
    for (const Case& c : cases) {
        const QByteArray original = tinyProfile(Cs::tagDesc, c.offset, c.size, desc);
        QByteArray bytes = original;
        EXPECT_EQ(Cs::setDescription(bytes, "New"), c.patched) << c.what;
        if (!c.patched) {
            // A refusal must leave the caller's bytes exactly as they were, with no half-written
            // description.
            EXPECT_EQ(bytes, original) << c.what;
        }
    }

    // An 'mAB ' A2B0 whose first curve is at `curveOffset` with `count` entries.
    auto lut = [](uint32_t tagOffset, uint32_t curveOffset, uint32_t count) {
        // The fixed part is 4 + 4 + 4 + 16 + 4 = 32 bytes, so a curveOffset of 32 points just
        // behind it. Of the five offsets in an 'mAB ' header only the last, for the A curves, is
        // set; the other four stay zero.
        QByteArray mab = QByteArray("mAB ") + be32(0) + QByteArray("\x03\x03\0\0", 4) +
                         QByteArray(16, '\0') + be32(curveOffset);
        QByteArray curves;
        // Each curve always carries 4 data bytes whatever `count` claims. Two 16-bit entries fill
        // them exactly, while a count of 3 claims 6 bytes and runs past them.
        for (int k = 0; k < 3; k++)
            curves += QByteArray("curv") + be32(0) + be32(count) + QByteArray(4, '\x11');
        return tinyProfile(Cs::tagA2B0, tagOffset, uint32_t(mab.size() + curves.size()),
                           mab + curves);
    };
    int channels = 0, entries = 0;
    void* curve[3] = {};
    // The consistent case comes first, so the refusals below can be put down to the one value
    // changed in each.
    QByteArray ok = lut(144, 32, 2);
    ASSERT_TRUE(Cs::dataA2BxCurve(ok, Cs::tagA2B0, &channels, &entries, nullptr, nullptr,
                                  &curve[0], &curve[1], &curve[2]));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(entries, 2);
    // The returned pointers lie inside the caller's buffer: the last curve's two entries, 4 bytes,
    // end where the file ends. constData is used because it does not detach, which keeps both
    // addresses in the same allocation.
    EXPECT_EQ(static_cast<char*>(curve[2]) + 4, ok.constData() + ok.size());
    // The tag is 32 + 3 * 16 = 80 bytes long, so offset 0xFFFFFFF0 plus 80 wraps to 64, a position
    // inside the 224-byte file. The other three break the curve offset, a huge count, and a count
    // just one entry too large.
    for (QByteArray bad : {lut(0xFFFFFFF0u, 32, 2), lut(144, 0xFFFFFFF0u, 2),
                           lut(144, 32, 0xA9A9A9A9u), lut(144, 32, 3)})
        EXPECT_FALSE(Cs::dataA2BxCurve(bad, Cs::tagA2B0, &channels, &entries, nullptr, nullptr,
                                       &curve[0], &curve[1], &curve[2]));
}

TEST(TrelmoColorProfile, TagQueriesAndRawTags) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.icc", builtin("sRGB Profile.icc"));
    Profile p(Cs::createProfile(path, false));
    ASSERT_TRUE(p);
    C::xyzColor w{};
    ASSERT_TRUE(p->getXYZTag(Cs::tagWtpt, w));
    // This is the D50 white of the ICC connection space. The tolerance leaves room for the 16.16
    // fixed-point numbers of the file and for rounding in published D50 values.
    EXPECT_NEAR(w.X, 0.9642, 1e-3);
    EXPECT_NEAR(w.Y, 1.0, 1e-3);
    EXPECT_NEAR(w.Z, 0.8249, 1e-3);
    EXPECT_FALSE(p->getXYZTag(Cs::tagLumi, w));
    ASSERT_TRUE(p->setXYZTag(Cs::tagWtpt, {0.5, 1.0, 0.8}));
    const QByteArray raw = static_cast<tsk_ColorProfile_MAX*>(p.get())->rawTag(Cs::tagWtpt);
    // An XYZ tag starts with a 4-byte type and 4 reserved bytes, so X sits at byte 8. It is stored
    // as 16.16 fixed point: 0.5 * 65536 = 32768.
    EXPECT_EQ(icsBe32(reinterpret_cast<const unsigned char*>(raw.constData()) + 8), 32768u);
    EXPECT_EQ(p->description(), "sRGB IEC61966-2.1");
    EXPECT_TRUE(p->privateData().isEmpty());

    // A 'targ' text tag gives the private data block.
    QByteArray targ = QByteArray("text\0\0\0\0", 8) + "abc" + QByteArray(1, '\0');
    ASSERT_TRUE(addTag(path, Cs::tagTarg, targ));
    Profile again(Cs::createProfile(path, false));
    // 7 letters, a zero, the 4-letter tag name, a zero and 3 letters of text make 16 bytes. The
    // explicit length makes the comparison run across the embedded zeros.
    EXPECT_EQ(again->privateData(), QByteArray("Teskaro\0targ\0abc", 16));
    // The object that wrote the tag reads it too.
    unsigned size = unsigned(targ.size());
    // This object already answered with an empty block above, so an answer remembered from then
    // would fail the next check; writing the tag has to take effect on later reads.
    ASSERT_TRUE(p->setProfileTag(tskSig('t', 'a', 'r', 'g'), &size, targ.data(), nullptr));
    EXPECT_FALSE(p->privateData().isEmpty());
}

TEST(TrelmoColorProfile, SavingOverItsOwnFileKeepsTheProfile) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "p.icc", builtin("sRGB Profile.icc"));
    Profile p(Cs::createProfile(path, false));
    const QByteArray before = p->buffer();
    // Source and target are the same file here. Opening the target for writing before the profile
    // had been read in full would destroy the source.
    ASSERT_TRUE(p->save(path));
    EXPECT_EQ(p->buffer(), before);
    // This one has no file of its own, so saving must work from the bytes in memory, and the
    // result has to load again as a profile.
    Profile fromMemory(Cs::createSRGBProfile());
    const QString copy = dir.filePath("copy.icc");
    ASSERT_TRUE(fromMemory->save(copy));
    EXPECT_TRUE(Profile(Cs::createProfile(copy, false)) != nullptr);
}

TEST(TrelmoColorWorld, FloatEncodingsAtTheModule) {
    float f[3];
    tsk_ColorWorld_MAX::encode(C::XYZColor{96.422, 100, 82.521}, f);
    // XYZ is divided by 200 on its way to the module: 96.422 / 200 = 0.48211 and 100 / 200 = 0.5.
    // Decoding multiplies by the same factor, so f must still hold these values when decode runs
    // below.
    EXPECT_FLOAT_EQ(f[0], 0.48211f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[2], 0.412605f);
    C::XYZColor x;
    tsk_ColorWorld_MAX::decode(f, x);
    EXPECT_DOUBLE_EQ(x.Y, 100.0);
    tsk_ColorWorld_MAX::encode(C::LabColor{50, 0, 0}, f);
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    // Lab uses L / 100 and (a + 128) / 255, so a neutral a of 0 lies slightly above the middle of
    // the range.
    EXPECT_FLOAT_EQ(f[1], 128.0f / 255.0f);
    // A number that is no ICC intent falls back to perceptual, while 3, the last of the four ICC
    // intents, passes through unchanged.
    EXPECT_EQ(tsk_ColorWorld_MAX::convertRenderingIntent(7), cmsUInt32Number(INTENT_PERCEPTUAL));
    EXPECT_EQ(tsk_ColorWorld_MAX::convertRenderingIntent(3), 3u);
}

TEST(TrelmoColorWorld, FactoryAndConversions) {
    Profile srgb(Cs::createSRGBProfile()), xyz(Cs::createXYZProfile());
    // This factory takes no intent with black-point compensation and no missing profile; in both
    // cases the caller gets null, so the result needs checking before use.
    EXPECT_EQ(tsk_ColorWorld::createMatchWorld(srgb.get(), xyz.get(), tsk_ColorWorldIF::intentRelativeColorimetricBPC), nullptr);
    EXPECT_EQ(tsk_ColorWorld::createMatchWorld(srgb.get(), nullptr, tsk_ColorWorldIF::intentPerceptual), nullptr);
    std::unique_ptr<tsk_ColorWorld> w(tsk_ColorWorld::createMatchWorld(srgb.get(), xyz.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    ASSERT_TRUE(w);
    C::rgbColor white{1, 1, 1};
    C::XYZColor out;
    ASSERT_TRUE(w->matchColors(&white, &out, 1));
    EXPECT_NEAR(out.X, 96.42, 0.05);
    EXPECT_NEAR(out.Y, 100.0, 0.05);
    C::cmykColor k{0, 0, 0, 1};
    // The world was built for RGB input. A CMYK colour has to be refused, since its four
    // components can't be read as three.
    EXPECT_FALSE(w->matchColors(&k, &out, 1));
    // One dimension is zero, so there are no pixels to convert, and that counts as success and not
    // as an error.
    std::unique_ptr<tsk_ColorImageIF> a(tsk_ColorImageIF::createColorImage(4, 0, Cs::csRGB, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> b(tsk_ColorImageIF::createColorImage(4, 0, Cs::csXYZ, 16, 3, 0, false));
    EXPECT_TRUE(w->matchImage(*a, *b));
    // A three-channel output space into a four-channel 8-bit image: the extra channel is 0.
    std::unique_ptr<tsk_ColorWorld> toRgb(tsk_ColorWorld::createMatchWorld(xyz.get(), srgb.get(), tsk_ColorWorldIF::intentRelativeColorimetric));
    std::unique_ptr<tsk_ColorImageIF> in(tsk_ColorImageIF::createColorImage(1, 1, Cs::csXYZ, 16, 3, 0, false));
    std::unique_ptr<tsk_ColorImageIF> o(tsk_ColorImageIF::createColorImage(1, 1, Cs::csRGB, 8, 4, 0, false));
    // Each word is the D50 white times 32768: 0.9642 gives 31596 and 0.8252 gives 27040.
    const uint16_t d50[3] = {31596, 32768, 27040};   // Y = 1 is 0.5 at the module
    for (int k2 = 0; k2 < 3; k2++)
        writeWord(in->data(0, 0, k2), d50[k2]);
    // The pattern makes an untouched fourth channel visible: it would still read 0x55, whereas
    // freshly allocated memory might happen to be 0.
    std::memset(o->data(0), 0x55, 4);
    ASSERT_TRUE(toRgb->matchImage(*in, *o));
    EXPECT_EQ(o->data(0)[3], 0);
    // D50 white should reach full red; 254 is accepted because two roundings, to 16 bits and then
    // to 8, can cost one step.
    EXPECT_GE(o->data(0)[0], 254);
}

// Version-4 matrix profiles get no black-point compensation that was not asked for: the
// perceptual intent of a matrix profile maps black as the colorimetric one does, to XYZ
// and to another version-4 matrix profile whose black is zero.
TEST(TrelmoColorWorld, PerceptualIntentAddsNoBlackPointCompensation) {
    Profile display(Cs::createProfile(greyBlackDisplay())), xyz(Cs::createXYZProfile()),
        p3(Cs::createProfile(enginetest::builtin("P3D65.icc")));
    ASSERT_TRUE(display && p3);
    C::rgbColor black{0, 0, 0};
    C::rgbColor colorimetric{};
    // The colorimetric intent has to come first: its result is stored as the reference, and the
    // perceptual pass is compared with it. On the first pass the comparison is of a value with
    // itself.
    for (auto intent : {tsk_ColorWorldIF::intentRelativeColorimetric, tsk_ColorWorldIF::intentPerceptual}) {
        std::unique_ptr<tsk_ColorWorld> w(tsk_ColorWorld::createMatchWorld(display.get(), xyz.get(), intent));
        C::XYZColor out;
        ASSERT_TRUE(w->matchColors(&black, &out, 1));
        EXPECT_NEAR(out.Y, 5.0, 0.05) << intent;
        std::unique_ptr<tsk_ColorWorld> toP3(tsk_ColorWorld::createMatchWorld(display.get(), p3.get(), intent));
        C::rgbColor rgb{};
        ASSERT_TRUE(toP3->matchColors(&black, &rgb, 1));
        // The display's black is 5% of white, so it must land clearly above zero in P3. With
        // compensation it would be pulled down to about 0.
        EXPECT_GT(rgb.g, 0.1) << intent;
        if (intent == tsk_ColorWorldIF::intentRelativeColorimetric)
            colorimetric = rgb;
        // Both intents have to give identical bits, so even a tiny correction applied to one of
        // them is noticed.
        EXPECT_EQ(std::memcmp(&rgb, &colorimetric, sizeof rgb), 0) << intent;
    }
}

class TrelmoColorMatch : public ::testing::Test {
protected:
    // Google Test constructs a new fixture object for each test, so no test sees profiles altered
    // by another.
    Profile srgb{Cs::createSRGBProfile()}, xyz{Cs::createXYZProfile()}, lab{Cs::createLabProfile()},
        grey{Cs::createProfile(greyBlackDisplay())};
    static constexpr double kAuto = tsk_ColorMatchIF::c_blackPointComp_auto;
};

TEST_F(TrelmoColorMatch, RefusesWhatDoesNotFit) {
    // A path that can't be loaded still yields an object. The failure shows only in the null input
    // profile and in matchColors returning false, so a non-null pointer does not mean the match is
    // usable.
    Match missing(tsk_ColorMatchIF::createColorMatch(QString("/no/such.icc"), *xyz, tsk_ColorWorldIF::intentPerceptual, kAuto, kAuto));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->inputProfile(), nullptr);
    C::rgbColor c{0.5, 0.5, 0.5};
    C::XYZColor out{-7, -7, -7};
    EXPECT_FALSE(missing->matchColors(&c, &out, 1, false, false));
    Match m(tsk_ColorMatchIF::createColorMatch(*srgb, *xyz, tsk_ColorWorldIF::intentRelativeColorimetric, kAuto, kAuto));
    // A count of zero is refused, unlike an image without pixels in the match world. The -7
    // placeholders prove that neither this call nor the failed one before it wrote to the output.
    EXPECT_FALSE(m->matchColors(&c, &out, 0, false, false));
    EXPECT_EQ(out.X, -7);
    Match rgbToRgb(tsk_ColorMatchIF::createColorMatch(*srgb, *srgb, tsk_ColorWorldIF::intentRelativeColorimetric, kAuto, kAuto));
    // The colour types are checked against both profiles: RGB input fits, but an XYZ result does
    // not fit an RGB output profile.
    EXPECT_FALSE(rgbToRgb->matchColors(&c, &out, 1, false, false));
    Match bpc(tsk_ColorMatchIF::createColorMatch(*srgb, *lab, tsk_ColorWorldIF::intentRelativeColorimetricBPC, kAuto, kAuto));
    C::cmykColor k{0, 0, 0, 1};
    C::LabColor l;
    EXPECT_FALSE(bpc->matchColors(&k, &l, 1));
}

TEST_F(TrelmoColorMatch, BlackPointsAreEstimatedWhenTheTransformIsBuilt) {
    auto* m = new tsk_ColorMatch(Cs::createProfile(*grey), Cs::createProfile(*xyz),
                                 tsk_ColorWorldIF::intentRelativeColorimetricBPC, kAuto, kAuto);
    Match owner(m);
    // -1 stands for a black point not yet known. Estimation waits for the first match, so reading
    // the value before any conversion gives -1 and not an error.
    EXPECT_EQ(m->blackPointComp_srcY(), -1);
    C::rgbColor black{0, 0, 0};
    C::XYZColor out;
    ASSERT_TRUE(m->matchColors(&black, &out, 1, false, false));
    EXPECT_NEAR(m->blackPointComp_srcY(), 5.0, 0.05);
    EXPECT_EQ(m->blackPointComp_dstY(), 0.0);   // the XYZ profile's black
    // The source black of Y = 5 is moved to the destination's black of 0; the relative
    // colorimetric intent without compensation leaves it at 5.
    EXPECT_NEAR(out.Y, 0.0, 0.05);
    EXPECT_NEAR(m->estimateBlackPoint(*lab), 0.0, 1e-9);
    // A copy carries the black points that were in effect.
    Match copy(tsk_ColorMatchIF::createColorMatch(*m));
    // The copy reports -1 again until its own first conversion, even though the original has
    // already settled on 5.
    EXPECT_EQ(copy->blackPointComp_srcY(), -1);
    ASSERT_TRUE(copy->matchColors(&black, &out, 1, false, false));
    EXPECT_NEAR(copy->blackPointComp_srcY(), 5.0, 0.05);
}

TEST_F(TrelmoColorMatch, FixedBlackPointsScaleTowardsWhite) {
    struct Case {
        double src, dst, inY, outY;
        bool ok;
    };
    // The expected values lie on the line that sends src to dst and keeps white at 100. For src 5
    // and dst 0 that is (Y - 5) * 100 / 95, so 5 becomes 0 and 100 stays 100. With src 100 the
    // range between black and white is empty, the line has no slope, and the match has to fail.
    const Case cases[] = {{0, 0, 40, 40, true}, {5, 0, 5, 0, true}, {5, 0, 100, 100, true}, {100, 0, 50, 0, false}};
    for (const Case& c : cases) {
        Match m(tsk_ColorMatchIF::createColorMatch(*xyz, *srgb, tsk_ColorWorldIF::intentRelativeColorimetricBPC, c.src, c.dst));
        // The reference has no compensation. It converts the already scaled colour, so the two
        // results differ only if the scaling inside m differs from the table.
        Match plain(tsk_ColorMatchIF::createColorMatch(*xyz, *srgb, tsk_ColorWorldIF::intentRelativeColorimetric, kAuto, kAuto));
        const double f = c.inY / 100;
        // Scaling the D50 white by one factor keeps the colour neutral, so the test depends on
        // lightness alone.
        C::XYZColor in{96.422 * f, c.inY, 82.521 * f};
        C::rgbColor out, expected;
        ASSERT_EQ(m->matchColors(&in, &out, 1, false, false), c.ok);
        if (!c.ok)
            continue;
        const double g = c.outY / 100;
        C::XYZColor target{96.422 * g, c.outY, 82.521 * g};
        ASSERT_TRUE(plain->matchColors(&target, &expected, 1, false, false));
        EXPECT_NEAR(out.g, expected.g, 1e-4) << c.src << " " << c.inY;
    }
}

TEST_F(TrelmoColorMatch, LuminanceOptionUsesTheLumiTag) {
    Profile lit(Cs::createProfile(greyBlackDisplay(160)));
    C::rgbColor white{1, 1, 1};
    // White comes out at the tag's 160 for the first profile. The second carries no such tag and
    // stays at 100.
    for (const auto& [profile, expected] : {std::pair{lit.get(), 160.0}, std::pair{grey.get(), 100.0}}) {
        Match m(tsk_ColorMatchIF::createColorMatch(*profile, *xyz, tsk_ColorWorldIF::intentRelativeColorimetric, kAuto, kAuto));
        C::XYZColor out;
        // The last argument switches the luminance scaling on; the other tests of this fixture
        // that pass it leave it false and work relative to white = 100.
        ASSERT_TRUE(m->matchColors(&white, &out, 1, false, true));
        EXPECT_NEAR(out.Y, expected, 0.1);
    }
}

TEST_F(TrelmoColorMatch, SetRenderingIntentRebuildsTheTransform) {
    Match m(tsk_ColorMatchIF::createColorMatch(*grey, *xyz, tsk_ColorWorldIF::intentRelativeColorimetric, kAuto, kAuto));
    C::rgbColor black{0, 0, 0};
    C::XYZColor out;
    // This first conversion is needed: it makes the match build its transform, so the later result
    // shows that changing the intent discards it. A stale transform would give 5 again.
    ASSERT_TRUE(m->matchColors(&black, &out, 1, false, false));
    EXPECT_NEAR(out.Y, 5.0, 0.05);
    m->setRenderingIntent(tsk_ColorWorldIF::intentRelativeColorimetricBPC);
    ASSERT_TRUE(m->matchColors(&black, &out, 1, false, false));
    EXPECT_NEAR(out.Y, 0.0, 0.05);
}

class TrelmoGamutChecker : public ::testing::Test {
protected:
    Profile srgb{Cs::createSRGBProfile()};
};

TEST_F(TrelmoGamutChecker, ThresholdRules) {
    // A negative threshold is not an error: -1 selects the default of 3, and setting -5 later
    // leaves 3 in place.
    std::unique_ptr<tsk_GamutCheckerIF> byDefault(tsk_GamutCheckerIF::createGamutChecker(*srgb, -1));
    EXPECT_EQ(byDefault->threshDeltaE(), 3.0);
    byDefault->setThreshDeltaE(-5);
    EXPECT_EQ(byDefault->threshDeltaE(), 3.0);
    std::unique_ptr<tsk_GamutCheckerIF> zero(tsk_GamutCheckerIF::createGamutChecker(*srgb, 0));
    // The difference must be strictly below the threshold. With a threshold of 0 even a colour
    // that comes back unchanged has difference 0, which is not below 0, so nothing is in gamut.
    EXPECT_FALSE(zero->isInGamut(50, 0, 0));
}

// Comparing a squared difference with squareFrom's bound answers as comparing its root
// with the threshold, for every square: the bound's own, and the squares next to it on
// either side, for thresholds whose squares round up, round down or are exact.
TEST(TrelmoGamutCheckerSquares, TheSquareBoundAnswersAsTheRoot) {
    // The extremes test the search itself. The square of 2^-1060 underflows to 0, yet a difference
    // of 0 is below that threshold, so the bound has to be the smallest positive double instead of
    // the plain product.
    std::vector<double> bounds = {2.5, 3.0, 0.2, 0.1, 1.0 + 0x1p-52, 7.0 / 3.0, 1e-150, 1e150, 0x1p-1060};
    uint64_t state = 0x2545f4914f6cdd1dULL;
    for (int i = 0; i < 200; i++) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits of the state become a fraction from 0 up to but not including 1, so
        // these thresholds run from 0.01 to about 20. The fixed seed makes a failure repeatable.
        bounds.push_back(0.01 + double(state >> 11) * 0x1p-53 * 20.0);
    }
    int roundedAway = 0;
    for (double bound : bounds) {
        const double below = tsk_GamutChecker::squareFrom(bound);
        roundedAway += below != bound * bound ? 1 : 0;
        double x = below;
        // Three steps down followed by seven checks going up cover the bound itself and three
        // neighbours on each side. At zero the downward step stays put, so no square becomes
        // negative.
        for (int k = 0; k < 3; k++)
            x = std::nextafter(x, 0.0);
        for (int k = 0; k < 7; k++, x = std::nextafter(x, HUGE_VAL))
            EXPECT_EQ(x < below, bound > std::sqrt(x)) << bound << " against the square " << x;
    }
    // Some of the thresholds' squares are not the bound: the search moved them.
    EXPECT_GT(roundedAway, 0);
}

// A neutral comes back as itself: the checker's encoding is the one the transform
// decodes, so even a tight threshold accepts it.
TEST_F(TrelmoGamutChecker, ClassifiesColoursOfTheProfile) {
    std::unique_ptr<tsk_GamutCheckerIF> g(tsk_GamutCheckerIF::createGamutChecker(*srgb, 2.5));
    ASSERT_TRUE(g->isInited());
    std::unique_ptr<tsk_GamutCheckerIF> tight(tsk_GamutCheckerIF::createGamutChecker(*srgb, 0.2));
    EXPECT_TRUE(tight->isInGamut(50, 0, 0));
    struct Case {
        double L, a, b;
        bool in;
    };
    // The second case is the sRGB red primary, on the very edge of the gamut. L = 150 is held at
    // 100 by the encoding, but the difference is taken from the value asked for, about 50 away, so
    // it is rejected; 100 itself is plain white.
    const Case cases[] = {{50, 0, 0, true},     {54.29, 80.81, 69.89, true}, {50, 100, 0, false},
                          {150, 0, 0, false},   {50, 0, -120, false},        {100, 0, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(g->isInGamut(c.L, c.a, c.b), c.in) << c.L << " " << c.a << " " << c.b;
    const double lab[3] = {50, 0, 0};
    EXPECT_TRUE(g->isInGamut(lab));
    EXPECT_TRUE(g->isInGamut(C::LabColor{50, 0, 0}));
    // The vector form agrees; a shorter results vector tests only its own length.
    QVector<C::LabColor> colours;
    for (const Case& c : cases)
        colours.push_back({c.L, c.a, c.b});
    const QVector<bool> all = g->isInGamut(colours);
    for (int i = 0; i < colours.size(); i++)
        EXPECT_EQ(all[i], cases[i].in) << i;
    QVector<bool> three(3, false);
    // Five colours meet three result slots: only the first three are answered and the vector does
    // not grow.
    g->isInGamut(colours.mid(0, 5), three);
    EXPECT_EQ(three, (QVector<bool>{true, true, false}));
    // After clear the checker answers false for a colour it accepted a moment ago, so callers must
    // look at isInited before trusting a rejection.
    static_cast<tsk_GamutChecker*>(g.get())->clear();
    EXPECT_FALSE(g->isInited());
    EXPECT_FALSE(g->isInGamut(50, 0, 0));
}

// A checker made for many checks (its display's curves read by their words between the
// two conversions) sends every encoding back as one made for a few checks does.
TEST_F(TrelmoGamutChecker, ManyChecksComeBackAsAFewDo) {
    const Profile display(Cs::createProfile(builtin("sRGB Profile.icc")));
    ASSERT_TRUE(display);
    // The third argument is the number of checks expected; it chooses how the checker prepares its
    // conversions, and 1 asks for the cheaper preparation.
    const tsk_GamutChecker many(*display, 2.5), few(*display, 2.5, 1);
    ASSERT_TRUE(many.isInited() && few.isInited());
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The high half of the state is used because the low bits of such a generator repeat after
        // short periods.
        return uint16_t(state >> 16);
    };
    int differ = 0;
    for (int i = 0; i < 20000; i++) {
        // A braced list is evaluated from left to right, so the three draws fall in a fixed order
        // and the sequence is the same on every compiler.
        uint16_t words[3] = {next(), next(), next()};
        // The first eight encodings are the corners of the cube: bit k of i selects 0 or 65535 for
        // channel k. Random draws would hardly hit these ends.
        if (i < 8)
            for (int k = 0; k < 3; k++)
                words[k] = (i >> k) & 1 ? 65535 : 0;
        C::LabColor a{}, b{};
        ASSERT_TRUE(many.comesBackAs(words, a) && few.comesBackAs(words, b));
        differ += a.L != b.L || a.a != b.a || a.b != b.b ? 1 : 0;
    }
    EXPECT_EQ(differ, 0);
}

// Many colours asked about at once come back as each alone does, to the last bit, for
// every kind of display a check goes through: curves of a formula, tabulated curves
// (short and longer than Little CMS interpolates), 3D tables, version 2 and 4, a checker
// made for many checks and one for a few, and a grey display, which converts through
// images; runs of any length, the lanes' last ones part filled; and whether it holds
// colours near them, asked all at once.
TEST_F(TrelmoGamutChecker, ManyColoursAtOnceComeBackAsEachAlone) {
    struct Display {
        const char* name;
        QByteArray bytes;
    };
    const Display displays[] = {
        {"sRGB", builtin("sRGB Profile.icc")},
        {"P3 (D65)", builtin("P3D65.icc")},
        {"Adobe RGB, version 2", builtin("AdobeRGB1998.icc")},
        {"Rec. 2020", builtin("Rec2020-Rec1886.icc")},
        {"curves of 1,024 entries, version 2", exportprofiles::tabulatedRgb(1024, 2)},
        {"curves of 40,000 entries", exportprofiles::tabulatedRgb(40000)},
        {"3D tables", exportprofiles::tableRgb(17)},
        {"3D tables, version 2 ('mft2')", exportprofiles::tableRgb(17, QByteArray(), 2.1)},
        {"grey", exportprofiles::grey()},
    };
    uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uint16_t(state >> 16);
    };
    std::vector<std::array<uint16_t, 3>> words;
    for (int i = 0; i < 8; i++)
        words.push_back({uint16_t(i & 1 ? 65535 : 0), uint16_t(i & 2 ? 65535 : 0), uint16_t(i & 4 ? 65535 : 0)});
    // i / 2.56 runs over L from 0 to 100 in 33 steps. The a and b values reach past -128 and 127
    // on purpose, so part of the grid collapses onto the end words.
    for (int i = 0; i <= 256; i += 8)
        for (int a = -150; a < 150; a += 24)
            for (int b = -150; b < 150; b += 24) {
                uint16_t w[3];
                tsk_GamutChecker::encodeLab(i / 2.56, a, b, w);
                words.push_back({w[0], w[1], w[2]});
            }
    for (int i = 0; i < 3000; i++)
        words.push_back({next(), next(), next()});
    for (const Display& d : displays) {
        SCOPED_TRACE(d.name);
        const Profile display(Cs::createProfile(d.bytes));
        ASSERT_TRUE(display);
        for (long expected : {tsk_GamutChecker::kManyChecks, 1L}) {
            SCOPED_TRACE(expected);
            const tsk_GamutChecker g(*display, 2.5, expected);
            ASSERT_TRUE(g.isInited());
            int differ = 0, lanesTaken = 0;
            for (int run : {1, 7, 8, 9, 33, 64, 65, 200, 1000}) {
                for (size_t at = 0; at < words.size(); at += size_t(run)) {
                    // The last run is cut to what is left, which adds one more length for most run
                    // sizes.
                    const int n = int(std::min(words.size() - at, size_t(run)));
                    std::vector<C::LabColor> back(static_cast<size_t>(n));
                    // A plain bool array is needed because std::vector<bool> packs its bits and
                    // has no bool pointer to hand over.
                    std::unique_ptr<bool[]> converted(new bool[size_t(n)]);
                    // The cast treats consecutive three-word arrays in the vector as one block of
                    // triples, so the element type must stay exactly three uint16_t without
                    // padding.
                    g.comeBackAs(reinterpret_cast<const uint16_t(*)[3]>(words[at].data()), n, back.data(),
                                 converted.get());
                    // Channel by channel, where the checker's conversions go that way.
                    std::vector<uint16_t> L, a, b;
                    for (int j = 0; j < n; j++) {
                        L.push_back(words[at + size_t(j)][0]);
                        a.push_back(words[at + size_t(j)][1]);
                        b.push_back(words[at + size_t(j)][2]);
                    }
                    std::vector<double> backL(L.size()), backA(L.size()), backB(L.size());
                    // A false result means this checker does not convert by lanes; the three
                    // output arrays are then not compared.
                    const bool laned =
                        g.comeBackAsLanes(L.data(), a.data(), b.data(), n, backL.data(), backA.data(), backB.data());
                    lanesTaken += laned ? 1 : 0;
                    for (int j = 0; j < n; j++) {
                        C::LabColor alone{};
                        const bool ok = g.comesBackAs(words[at + size_t(j)].data(), alone);
                        differ += ok != converted[size_t(j)] ? 1 : 0;
                        // Comparing bytes is stricter than ==, which would accept -0.0 for 0.0.
                        // The values are compared only where the single conversion succeeded.
                        differ += ok && std::memcmp(&alone, &back[size_t(j)], sizeof alone) != 0 ? 1 : 0;
                        const C::LabColor inLanes{backL[size_t(j)], backA[size_t(j)], backB[size_t(j)]};
                        // Lanes carry no flag per colour, so once they report success each colour
                        // of the run must also convert alone, with the same bits.
                        differ += laned && !(ok && std::memcmp(&alone, &inLanes, sizeof alone) == 0) ? 1 : 0;
                    }
                }
            }
            // Whether it holds colours near each of them, asked for all at once, as asked
            // one by one.
            std::vector<double> L, a, b;
            for (const auto& w : words) {
                double l, x, y;
                tsk_GamutChecker::decodeLab(w.data(), &l, &x, &y);
                // The step (s, -s, s / 2) has length 1.5 * s, giving distances of 0, 0.555, 2.85
                // and 3.9. The threshold of 2.5 lies between them, so colours that come back
                // exactly fall on both sides of it.
                for (double shift : {0.0, 0.37, -1.9, 2.6}) {
                    L.push_back(l + shift);
                    a.push_back(x - shift);
                    b.push_back(y + 0.5 * shift);
                }
            }
            std::unique_ptr<bool[]> held(new bool[L.size()]);
            g.holdEach(L.data(), a.data(), b.data(), int(L.size()), held.get());
            int heldCount = 0;
            for (size_t j = 0; j < L.size(); j++) {
                differ += held[j] != g.isInGamut(L[j], a[j], b[j]) ? 1 : 0;
                heldCount += held[j] ? 1 : 0;
            }
            // Runs that end within a set of lanes, and within four of its colours; the
            // answers past the run are left as they were.
            for (int count : {1, 3, 6, 17, 31, 38}) {
                if (count >= int(L.size()))
                    continue;
                // One element is kept free behind the run, so the slot at from + count exists.
                // Starting this close to the end also means that reading past the run soon leaves
                // the arrays.
                const int from = int(L.size()) - count - 1;
                // The slot is set to true so that a write past the run which clears it is caught
                // below.
                held[size_t(from + count)] = true;
                g.holdEach(L.data() + from, a.data() + from, b.data() + from, count, held.get() + from);
                for (int j = from; j < from + count; j++)
                    differ += held[size_t(j)] != g.isInGamut(L[size_t(j)], a[size_t(j)], b[size_t(j)]) ? 1 : 0;
                differ += held[size_t(from + count)] ? 0 : 1;
            }
            // The same colours in single precision, as the export's chroma reduction asks.
            std::vector<LABCol> singles;
            // Rounding to float can move a colour across the threshold. The expected answers are
            // therefore asked for these rounded values and not taken from the double results
            // above.
            for (size_t j = 0; j < L.size(); j++)
                singles.push_back(LABCol{float(L[j]), float(a[j]), float(b[j])});
            g.holdEach(singles.data(), int(singles.size()), held.get());
            for (size_t j = 0; j < singles.size(); j++)
                differ += held[j] != g.isInGamut(singles[j].L, singles[j].a, singles[j].b) ? 1 : 0;
            std::vector<float> singleL, singleA, singleB;
            for (const LABCol& c : singles) {
                singleL.push_back(c.L);
                singleA.push_back(c.a);
                singleB.push_back(c.b);
            }
            // This is the separate-channel form of the same question, which must agree with the
            // interleaved one before it.
            g.holdEach(singleL.data(), singleA.data(), singleB.data(), int(singles.size()), held.get());
            for (size_t j = 0; j < singles.size(); j++)
                differ += held[j] != g.isInGamut(singles[j].L, singles[j].a, singles[j].b) ? 1 : 0;
            // (Nothing comes back from a grey display through RGB images.)
            EXPECT_EQ(heldCount > 0, std::string(d.name) != "grey");
            EXPECT_EQ(differ, 0);
            // A display of curves, made for many checks, reads its curves by their words
            // between the two conversions: those go in lanes channel by channel.
            if (expected == tsk_GamutChecker::kManyChecks && std::string(d.name) == "sRGB") {
                // Without this the lane comparison could pass by never running, since it is
                // skipped whenever comeBackAsLanes returns false.
                EXPECT_GT(lanesTaken, 0);
            }
        }
    }
}

// A caller that asks once for colours of the same encoding gets what deltaE gives each of
// them, to the last bit; beyond -128 and 127 neighbouring values share their end word.
TEST_F(TrelmoGamutChecker, WhatAnEncodingComesBackAsGivesEachColoursDifference) {
    const tsk_GamutChecker g(*srgb, 2.5);
    const C::LabColor colours[] = {{50, 0, 0},        {54.29, 80.81, 69.89}, {50, 100, 0}, {62.5, -150, 146},
                                   {62.5, -134, 138}, {0, 40, -40},          {100, 0, 0},  {150, 0, 0},
                                   {-3, 10, 10},      {31.25, 127.4, -128.6}};
    for (const C::LabColor& c : colours) {
        uint16_t words[3];
        tsk_GamutChecker::encodeLab(c.L, c.a, c.b, words);
        C::LabColor back{};
        ASSERT_TRUE(g.comesBackAs(words, back));
        // One conversion can thus serve many colours with the same words: the caller keeps `back`
        // and calls difference for each. Equality is exact because both routes must do the same
        // arithmetic.
        EXPECT_EQ(tsk_GamutChecker::difference(c.L, c.a, c.b, back), g.deltaE(c.L, c.a, c.b))
            << c.L << " " << c.a << " " << c.b;
    }
    uint16_t far[3], farther[3];
    tsk_GamutChecker::encodeLab(62.5, -150, 146, far);
    tsk_GamutChecker::encodeLab(62.5, -134, 138, farther);
    // a = -150 and a = -134 are both held at word 0, and b = 146 and b = 138 both at 65535. The
    // words are equal, but the differences are measured from the original values and so must not
    // be.
    EXPECT_TRUE(std::equal(far, far + 3, farther));
    EXPECT_NE(g.deltaE(62.5, -150, 146), g.deltaE(62.5, -134, 138));
    // Where nothing comes back (an XYZ profile has no RGB device space to go through),
    // the difference is infinite.
    Profile xyz(Cs::createXYZProfile());
    const tsk_GamutChecker none(*xyz, 2.5);
    C::LabColor back{};
    EXPECT_FALSE(none.comesBackAs(far, back));
    // Infinity is above every finite threshold, so a failed conversion is rejected by the ordinary
    // comparison without a special case.
    EXPECT_EQ(none.deltaE(62.5, -150, 146), std::numeric_limits<double>::infinity());
}

TEST_F(TrelmoGamutChecker, EncodingAndNonRgbProfiles) {
    uint16_t e[3];
    tsk_GamutChecker::encodeLab(150, 130, -200, e);
    EXPECT_EQ(e[0], 65535);
    EXPECT_EQ(e[1], 65535);
    EXPECT_EQ(e[2], 0);
    // The nearest word, held within the range; NaN and everything below the range give 0.
    const double inf = std::numeric_limits<double>::infinity();
    struct Word {
        double word;
        uint16_t expected;
    };
    // The values stand close to a half but not on it, since on an exact tie the rounding in the
    // formulas below could decide the outcome. 65534.4 stays at 65534 and 65534.6 moves up to
    // 65535.
    const Word words[] = {{0.4, 0},         {0.6, 1},         {1.49, 1},        {1.51, 2},
                          {32767.7, 32768}, {65534.4, 65534}, {65534.6, 65535}, {65535.2, 65535},
                          {1e300, 65535},   {inf, 65535},     {-0.3, 0},        {-0.7, 0},
                          {-1e300, 0},      {-inf, 0},        {std::nan(""), 0}};
    for (const Word& w : words) {
        // These formulas invert the encoding: L = word * 100 / 65535, and a or b = word * 255 /
        // 65535 - 128. The three channels thus aim at the same word.
        tsk_GamutChecker::encodeLab(w.word * 100 / 65535, w.word * 255 / 65535 - 128, w.word * 255 / 65535 - 128, e);
        EXPECT_EQ(e[0], w.expected) << w.word;
        EXPECT_EQ(e[1], w.expected) << w.word;
        EXPECT_EQ(e[2], w.expected) << w.word;
    }
    tsk_GamutChecker::encodeLab(100, 0, 0, e);
    double L, a, b;
    tsk_GamutChecker::decodeLab(e, &L, &a, &b);
    EXPECT_DOUBLE_EQ(L, 100);
    // One word is a step of 255 / 65535, about 0.0039, so 0.002 allows half a step of rounding.
    EXPECT_NEAR(a, 0, 0.002);
    Profile xyz(Cs::createXYZProfile());
    // The threshold is deliberately wide: with 50 a mere inaccuracy would still pass, so the
    // rejection shows that the conversion itself is missing.
    std::unique_ptr<tsk_GamutCheckerIF> g(tsk_GamutCheckerIF::createGamutChecker(*xyz, 50));
    EXPECT_FALSE(g->isInGamut(50, 0, 0));
}

}   // namespace

namespace {

// A Qt message handler is a plain function pointer that can't capture anything, so the lines have
// to go into a variable at namespace scope.
QStringList gDebugLines;
void collect(QtMsgType, const QMessageLogContext&, const QString& text) { gDebugLines << text; }

TEST(TrelmoColorMatchSelfTest, DumpsAndTables) {
    // Lines left by another test in the same process would shift the indexes checked below.
    gDebugLines.clear();
    QtMessageHandler old = qInstallMessageHandler(collect);
    QImage twoRows(2, 2, QImage::Format_ARGB32);
    // fill sets the four pixels alike; only the pixel at x = 0, y = 1 is then changed, so a swap
    // of rows and columns in the dump would show.
    twoRows.fill(qRgba(1, 2, 3, 4));
    twoRows.setPixel(0, 1, qRgba(0xAA, 0xBB, 0xCC, 0xDD));
    tsk_ColorMatch::dumpImage("q", twoRows);
    std::unique_ptr<tsk_ColorImageIF> wide(tsk_ColorImageIF::createColorImage(1, 1, Cs::csRGB, 16, 3, 0, false));
    for (int k = 0; k < 3; k++)
        writeWord(wide->data(0, 0, k), uint16_t(0x1234 + k));
    tsk_ColorMatch::dumpImage("w", *wide);
    std::unique_ptr<tsk_ColorMatchIF> m(tsk_ColorMatchIF::createColorMatch());
    tsk_ColorMatch::testMatchColorsCMYK(*m, {{0, 0, 0, 0}});
    // The handler is restored before the first ASSERT, which returns from the test on failure and
    // would otherwise leave collect installed for later tests.
    qInstallMessageHandler(old);
    ASSERT_EQ(gDebugLines.size(), 3);
    // A 32-bit ARGB pixel lies in little-endian memory as blue, green, red, alpha, so the colour
    // (1, 2, 3, 4) is dumped as 03 02 01 04. The total of three lines also shows that the CMYK
    // call logged nothing.
    EXPECT_EQ(gDebugLines[0], "q(0):  03 02 01 04  03 02 01 04");
    EXPECT_EQ(gDebugLines[1], "q(1):  CC BB AA DD  03 02 01 04");
    // 16-bit samples are dumped as whole words in reading order, not as swapped bytes.
    EXPECT_EQ(gDebugLines[2], "w(0):  1234 1235 1236");
}

// The developer self-tests run to the end with the built-in profiles alone.
TEST(TrelmoColorMatchSelfTest, RunsWithoutSystemProfiles) {
    gDebugLines.clear();
    QtMessageHandler old = qInstallMessageHandler(collect);
    // The output is captured only to keep it out of the test log and is not compared; the test
    // fails only if one of the calls crashes or throws.
    tsk_ColorMatchIF::test();
    tsk_ColorMatchIF::testBlackPointCompensation();
    qInstallMessageHandler(old);
    SUCCEED();
}

}   // namespace
