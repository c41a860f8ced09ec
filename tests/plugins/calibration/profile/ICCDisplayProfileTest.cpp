/*
 * Builds display profiles in memory through ICCDisplayProfile and checks the bytes that result. A
 * shared helper sets curves, white point, colorants, luminances and texts, writes the tags, then
 * parses the serialised profile again so that tests can look at raw bytes or at single tags.
 * Little CMS opens some of the results as an independent reader. The active test host and its
 * preferences decide the profile version and the adaptation of the colorants, so a host must be in
 * place before the helper is called.
 */
#include "plugins/calibration/profile/ICCDisplayProfile.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using namespace curvant;

namespace {

// One written profile in three views: the serialised bytes, the container parsed back from those
// same bytes, and what the writer echoed to its caller.
struct Written {
    std::vector<uint8_t> bytes;
    qprofile::IccContainer container;
    DisplayProfileEcho echo;
};

// The three primaries below add up to this white in X, Y and Z, for example 0.4124 + 0.3576 +
// 0.1805 = 0.9505. The colorant sums in the version 4 test depend on it.
const xyzColor kWhite{0.9505, 1.0, 1.089};
const xyzColor kRed{0.4124, 0.2126, 0.0193};
const xyzColor kGreen{0.3576, 0.7152, 0.1192};
const xyzColor kBlue{0.1805, 0.0722, 0.9505};

// A profile as the save path writes it, without a display (so no 'vcgt').
Written writeProfile(const DisplayProfileSource& source, double gamma = 2.2, bool useGamma = true,
                     std::array<ChannelCurve, 3> curves = {})
{
    ICCDisplayProfile p;
    EXPECT_TRUE(p.CreateProfile());
    p.SetTRC(useGamma, gamma, curves);
    p.SetProfileWhitePoint(kWhite);
    p.SetColorantTags(kRed, kGreen, kBlue);
    p.SetProfileLuminance(120.25, 0.5);
    p.SetProfileCopyright("Copyright test");
    p.SetProfileDescription("Display");
    Written w;
    DisplayProfileSource s = source;
    // No display: the video-card tag would fail the write; give one that cannot be read.
    s.hasDisplay = true;
    s.displayUuid = "00000000-0000-0000-0000-000000000000";
    EXPECT_TRUE(p.WriteDisplayProfileTags(s, &w.echo));
    w.bytes = p.profile()->toBytes();
    w.container = *qprofile::IccContainer::fromBytes(w.bytes);
    return w;
}

// Takes a plain pointer, for loops over tag names, where the array parameter of tag() would not
// accept the loop variable.
uint32_t sigOf(const char* s) { return loadBE32(reinterpret_cast<const uint8_t*>(s)); }

// A missing tag gives an empty vector, so a size check fails cleanly where a null pointer would be
// dereferenced. The array of five admits a four-character literal with its terminator.
std::vector<uint8_t> tag(const Written& w, const char (&s)[5])
{
    const auto* t = w.container.tagData(sig(s));
    return t ? *t : std::vector<uint8_t>{};
}

} // namespace

class DisplayProfileWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The final 1 replaces a value already in the environment, so the language does not depend
        // on the machine running the tests.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        // No virtual world is needed here: the display is never found.
        setenv("QUELLO_VIRTUAL_WORLD", "default", 1);
    }
};

// With no host in place the profile is version 2.4, and its description uses the older 'desc'
// type.
TEST_F(DisplayProfileWriter, WithoutHostVersion24HeaderAndTags)
{
    const Written w = writeProfile({});
    const std::vector<uint8_t>& b = w.bytes;
    ASSERT_GE(b.size(), 128u);
    EXPECT_EQ(loadBE32(b.data()), b.size());
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "appl");
    EXPECT_EQ(loadBE32(b.data() + 8), 0x02400000u);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 24), "mntrRGB XYZ ");
    // The literal contains zero bytes, so its length of 16 is given; otherwise the string would
    // end after "APPL".
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 52), std::string("acspAPPL\0\0\0\0NONE", 16));
    const std::vector<uint8_t> d50 = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 68, b.begin() + 80), d50);
    EXPECT_EQ(std::string(b.begin() + 80, b.begin() + 84), "MaQu");
    for (std::size_t i = 84; i < 128; ++i)
        ASSERT_EQ(b[i], 0) << i;

    // Tags in order with their sizes; no 'chad' and no card table here.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"desc", 98}, {"cprt", 14 + 9}, {"wtpt", 20}, {"rXYZ", 20}, {"gXYZ", 20}, {"bXYZ", 20},
        {"rTRC", 14}, {"gTRC", 14},     {"bTRC", 14}, {"TCPt", 8152}};
    // Sizes in the tag table leave out padding. 'cprt', for example, is 14 characters of text plus
    // 8 bytes of type header and a closing zero, 23 in all.
    std::vector<std::pair<std::string, std::size_t>> tags;
    const uint32_t count = loadBE32(b.data() + 128);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = b.data() + 132 + 12 * i;
        const uint32_t off = loadBE32(e + 4), size = loadBE32(e + 8);
        // The sum is made in 64 bits, because a large offset plus size could wrap around in 32 and
        // pass the check.
        ASSERT_LE(uint64_t(off) + size, b.size());
        tags.emplace_back(qprofile::sigText(loadBE32(e)), size);
    }
    // The comparison covers the leading tags and leaves room for more after them, with 'VT02'
    // required as the last one. The size check keeps the range below within the vector.
    ASSERT_GE(tags.size(), expected.size());
    EXPECT_EQ(std::vector(tags.begin(), tags.begin() + expected.size()), expected);
    EXPECT_EQ(tags.back().first, "VT02");
    EXPECT_EQ(tag(w, "rTRC")[13], 0x33);
    EXPECT_EQ(tag(w, "desc")[0], 'd');

    // The private block carries the writer's luminances.
    const auto tcpt = tag(w, "TCPt");
    // The flag word 6 combines bits 2 and 4, and the kelvin field stays 0. Then come black and
    // white in 16.16: 0.5 is 0x00008000 and 120.25 is 0x00784000.
    EXPECT_EQ(std::vector<uint8_t>(tcpt.begin() + 12, tcpt.begin() + 28),
              std::vector<uint8_t>({0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x78, 0x40, 0}));

    cmsHPROFILE h = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    auto* rtrc = static_cast<cmsToneCurve*>(cmsReadTag(h, cmsSigRedTRCTag));
    ASSERT_NE(rtrc, nullptr);
    // The stored gamma is 563/256, about 2.199, because the tag holds 8.8 fixed point.
    EXPECT_NEAR(cmsEstimateGamma(rtrc, 0.01), 563.0 / 256.0, 0.01);
    cmsCloseProfile(h);
}

TEST_F(DisplayProfileWriter, Version4WithHostAndAdaptationChoices)
{
    testhost::ScopedTestHost host;
    // Setting 1 with value 1 switches the writer from version 2.4 to 4.0.
    host.state().prefs = {{1, 1}};
    const Written bradford = writeProfile({});
    EXPECT_EQ(loadBE32(bradford.bytes.data() + 8), 0x04000000u);
    const auto desc = tag(bradford, "desc");
    // An 'mluc' tag with one record has 28 bytes before its text, and "Display" takes 7 * 2 bytes
    // in UTF-16 without a terminator.
    ASSERT_EQ(desc.size(), 28u + 14u);
    EXPECT_EQ(std::string(desc.begin(), desc.begin() + 4), "mluc");
    EXPECT_EQ(std::string(desc.begin() + 16, desc.begin() + 20), "enUS");
    const auto chad = tag(bradford, "chad");
    // Eight bytes of type header and nine s15.16 matrix elements.
    ASSERT_EQ(chad.size(), 44u);

    // Setting 0 equal to 2: colorants relative to the display's own white, 'chad' still Bradford.
    host.state().prefs = {{1, 1}, {0, 2}};
    const Written own = writeProfile({});
    EXPECT_EQ(tag(own, "chad"), chad);
    EXPECT_NE(tag(own, "rXYZ"), tag(bradford, "rXYZ"));
    // Unadapted, the three colorants add up to the display's white normalised to Y = 1.
    double sumX = 0, sumY = 0;
    for (const char* t : {"rXYZ", "gXYZ", "bXYZ"}) {
        const auto x = *own.container.tagData(sigOf(t));
        // An XYZ tag holds X at byte 8 and Y at byte 12, both signed s15.16.
        sumX += Fix2X(int32_t(loadBE32(x.data() + 8)));
        sumY += Fix2X(int32_t(loadBE32(x.data() + 12)));
    }
    EXPECT_NEAR(sumX, kWhite.X, 1e-4);
    EXPECT_NEAR(sumY, 1.0, 1e-4);

    // Bradford-adapted colorants add up to D50.
    double bx = 0;
    for (const char* t : {"rXYZ", "gXYZ", "bXYZ"}) {
        const auto x = *bradford.container.tagData(sigOf(t));
        bx += Fix2X(int32_t(loadBE32(x.data() + 8)));
    }
    // Three rounded colorants are summed, so the tolerance is wider than a single fixed-point
    // step.
    EXPECT_NEAR(bx, 0.9642, 2e-4);

    cmsHPROFILE h = cmsOpenProfileFromMem(bradford.bytes.data(), cmsUInt32Number(bradford.bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_GE(cmsGetProfileVersion(h), 4.0);
    EXPECT_TRUE(cmsIsTag(h, cmsSigChromaticAdaptationTag));
    cmsCloseProfile(h);
}

TEST_F(DisplayProfileWriter, BlueBeyondTheSrgbEdgeIsMovedOntoIt)
{
    struct Case {
        double x, y;
        bool moved;
    };
    // The sign of (x - 0.15) * 0.54 - (y - 0.06) * 0.15 tells the side of the edge. (0.10, 0.10)
    // gives -0.033 and is moved, (0.20, 0.10) gives 0.021 and stays, and the corner itself gives 0
    // and also stays.
    for (const Case& c : {Case{0.10, 0.10, true}, Case{0.15, 0.06, false}, Case{0.20, 0.10, false}}) {
        xyYColor b{c.x, c.y, 1.0};
        EXPECT_EQ(clipBlueToSRGB(b), c.moved) << c.x << "," << c.y;
        if (c.moved) {
            // On the line from (0.15, 0.06) in direction (0.15, 0.54).
            EXPECT_NEAR((b.x - 0.15) * 0.54 - (b.y - 0.06) * 0.15, 0.0, 1e-12);
        } else {
            // Exact equality is intended: a blue that is not moved must come back untouched, not
            // recomputed.
            EXPECT_EQ(b.x, c.x);
        }
    }
}

TEST_F(DisplayProfileWriter, ColorantsNeverBelowTheFloor)
{
    ICCDisplayProfile p;
    p.SetProfileWhitePoint(kWhite);
    // A red without any blue or a degenerate (unmeasured) primary gives elements at the floor.
    p.SetColorantTags(xyzColor{0.0, -1.0, 0.0}, kGreen, kBlue);
    // The floor holds for all nine elements, not just those of the bad red. It is compared in
    // fixed point, where 0.000123 * 65536 is about 8.
    for (const auto& c : p.colorants())
        for (int32_t v : c)
            EXPECT_GE(v, X2Fix(0.000123));
}

TEST_F(DisplayProfileWriter, FailuresAndCurveForm)
{
    // Curve form needs three curves of at least two points.
    ChannelCurve good{[](double x) { return x; }, 256};
    // The second member is the number of samples, here one below the minimum for a table.
    ChannelCurve single{[](double) { return 0.5; }, 1};
    {
        ICCDisplayProfile p;
        p.CreateProfile();
        p.SetTRC(false, 0, {good, good, single});
        p.SetProfileCopyright("c");
        p.SetProfileDescription("d");
        EXPECT_FALSE(p.WriteDisplayProfileTags({}));
    }
    {
        // Without CreateProfile there is nothing to write into, and the call answers false.
        ICCDisplayProfile p; // no profile made
        EXPECT_FALSE(p.WriteDisplayProfileTags({}));
    }
    {
        ICCDisplayProfile p; // no description
        p.CreateProfile();
        p.SetProfileCopyright("c");
        EXPECT_FALSE(p.WriteDisplayProfileTags({}));
    }
    // The gamma of 0 plays no part, since useGamma is false and the curves are sampled instead.
    const Written w = writeProfile({}, 0, false, {good, good, good});
    const auto r = tag(w, "rTRC");
    // 12 bytes of header and 256 samples of two bytes. Sample i is taken at i / 255, so sample 1
    // of the identity is 65535 / 255 = 257 and the last one reaches 65535.
    ASSERT_EQ(r.size(), 524u);
    EXPECT_EQ(loadBE32(r.data() + 8), 256u);
    EXPECT_EQ(loadBE16(r.data() + 12 + 2 * 255), 65535);
    EXPECT_EQ(loadBE16(r.data() + 12 + 2 * 1), 257);
}

TEST_F(DisplayProfileWriter, VT02UsesTheCallersTextOnce)
{
    DisplayProfileSource s;
    // Measured values are set along with the text to show that the text wins; the same values
    // appear in the generated XML once the text is cleared.
    s.uncorrectedRed = {0.4, 0.2, 0.02};
    s.vt02Text = "caller text";
    const Written first = writeProfile(s);
    EXPECT_TRUE(first.echo.vt02TextUsed);
    const auto t = tag(first, "VT02");
    // The text lies between 8 bytes of type header and one closing zero, which are also the 9
    // bytes in the size check at the end.
    EXPECT_EQ(std::string(t.begin() + 8, t.end() - 1), "caller text");

    s.vt02Text.clear();
    const Written second = writeProfile(s);
    const auto x = tag(second, "VT02");
    const std::string text(x.begin() + 8, x.end() - 1);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the XML open. The numbers are written with four decimals.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Uncorrected><R>0.4000;0.2000;0.0200</R>", 0),
              0u);
    EXPECT_EQ(x.size(), text.size() + 9);
}
