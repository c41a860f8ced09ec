/*
 * Builds display profiles with ICCDisplayProfile_old, reads the files back and compares tags byte
 * by byte. The fixture supplies a display source and a file path. prepare() fills a writer,
 * WriteDisplayProfile() puts it on disk, read() loads the result, and tag() with fixedAt() picks
 * values out of it. A test's writes go to one path, so read() shows the latest write. Host
 * preferences steer the white point, version and colorants, and a failed write is expected to
 * leave one report with the host.
 */
#include "plugins/calibration/profile/ICCDisplayProfile_old.h"
#include "plugins/calibration/math/CSpline.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <functional>
#include <optional>

using namespace curvant;

namespace {

// Measured XYZ on a scale where white has Y = 100. The primaries add up to about that white: X is
// 41.2 + 35.8 + 18.0 = 95.0, and Z is 108.8 against 108.9.
const xyzColor kRed{41.2, 21.3, 1.9}, kGreen{35.8, 71.5, 11.9}, kBlue{18.0, 7.2, 95.0}, kWhite{95.0, 100.0, 108.9};

class CurvantLegacyDisplayProfile : public testhost::VirtualWorldTest {
protected:
    void SetUp() override
    {
        VirtualWorldTest::SetUp();
        setenv("LC_ALL", "en_US.UTF-8", 1);
        source_.hasDisplay = true;
        source_.displayUuid = main_.uuid;
        source_.privateBlock.displayName = "Main";
    }
    std::string file() const { return dir_ + "/legacy.icc"; }

    // A writer set up the usual way, with per-channel gammas.
    void prepare(ICCDisplayProfile_old& w, const std::string& description = "Display A")
    {
        // A fatal assertion ends only this helper, not the calling test, so a failure here can be
        // followed by further failures in the caller.
        ASSERT_NO_THROW(w.CreateProfile(file()));
        w.SetProfileWhitePoint(kWhite);
        w.SetProfilePhosphors(kRed, kGreen, kBlue);
        w.SetProfileWhiteLuminance(120.25);
        w.SetProfileBlackLuminance(0.5);
        w.SetTRCGamma(2.2f, 1.8f, 2.4f);
        w.SetProfileCopyright("Copyright X");
        w.SetProfileDescription(description);
    }
    // The result is dereferenced at once, so call this only after a write that has been asserted
    // to succeed.
    qprofile::IccContainer read() const { return *qprofile::IccContainer::fromFile(file()); }
    // Takes a four-character literal and its terminator, hence the length of 5. A missing tag
    // gives empty bytes, so a size check fails cleanly, but an offset into the result needs the
    // tag to be there.
    static Bytes tag(const qprofile::IccContainer& c, const char (&s)[5])
    {
        const auto* t = c.tagData(qprofile::sig(s));
        return t ? *t : Bytes{};
    }
    // Reads a big-endian signed 16.16 number: 0x0000F6D6 is 63190 / 65536 = 0.9642. In an XYZ tag
    // the type and reserved words fill eight bytes, so X, Y and Z stand at 8, 12 and 16.
    static double fixedAt(const Bytes& b, std::size_t off) { return Fix2X(int32_t(loadBE32(b.data() + off))); }

    DisplayProfileSource source_;
};

} // namespace

TEST_F(CurvantLegacyDisplayProfile, WithoutHostVersion24)
{
    ICCDisplayProfile_old w;
    prepare(w);
    ASSERT_EQ(w.WriteDisplayProfile(source_), 0);
    // The writer's own header copy holds the length of an ICC header here, not that of the
    // finished file.
    EXPECT_EQ(w.header().size, 128u);
    EXPECT_EQ(w.header().cmmType, 0u);
    EXPECT_EQ(w.header().version, 0x02400000u);
    EXPECT_EQ(w.header().creator, sig("MaQu"));

    const qprofile::IccContainer c = read();
    EXPECT_EQ(c.header().deviceClass, sig("mntr"));
    EXPECT_EQ(c.header().colorSpace, sig("RGB "));
    std::vector<std::string> order;
    for (uint32_t s : c.tagSignatures())
        order.push_back(qprofile::sigText(s));
    // Compares the sequence as well as the set, so adding a tag or moving one in the writer means
    // changing this list.
    EXPECT_EQ(order, (std::vector<std::string>{"desc", "cprt", "wtpt", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC",
                                               "vcgt", "VT00", "TCPt", "VT02"}));
    // 'text', 4 zero bytes, eleven characters zero-filled to twelve.
    EXPECT_EQ(tag(c, "cprt").size(), 20u);
    EXPECT_EQ(tag(c, "cprt")[19], 0);
    // "Display A" has nine characters. The other 91 bytes are the fixed part of the version 2
    // description type: 12 before the text, its terminator, 8 for the empty Unicode part and 70
    // for the script part.
    EXPECT_EQ(tag(c, "desc").size(), 9u + 91u);
    // Without a host the white point tag is D50.
    EXPECT_NEAR(fixedAt(tag(c, "wtpt"), 8), 0.9642, 1e-4);
    EXPECT_NEAR(fixedAt(tag(c, "wtpt"), 16), 0.8249, 1e-4);
    // Gammas are stored as 8.8 fixed point and cut, not rounded: 1.8 * 256 = 460.8 becomes 460,
    // which is 0x01CC. The value follows the type, reserved and count words, hence offset 12.
    EXPECT_EQ(loadBE16(tag(c, "rTRC").data() + 12), 0x0233);
    EXPECT_EQ(loadBE16(tag(c, "gTRC").data() + 12), 0x01CC);
    EXPECT_EQ(loadBE16(tag(c, "bTRC").data() + 12), 0x0266);
    // The card's table in 8-bit form, and its copy.
    EXPECT_EQ(tag(c, "vcgt").size(), 786u);
    // The entry size, one byte. It also explains the tag size: 18 bytes of head and 3 * 256
    // entries make 786.
    EXPECT_EQ(loadBE16(tag(c, "vcgt").data() + 16), 1);
    EXPECT_EQ(tag(c, "vcgt"), tag(c, "VT00"));
    const Bytes tcpt = tag(c, "TCPt");
    ASSERT_EQ(tcpt.size(), 8152u);
    // Flags 6 say that both luminances were measured. After four zero bytes come black, 0 and
    // 0x8000 for 0.5, and white, 0x78 and 0x4000 for 120.25.
    EXPECT_EQ(std::vector<uint8_t>(tcpt.begin() + 12, tcpt.begin() + 28),
              std::vector<uint8_t>({0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x78, 0x40, 0}));

    std::ifstream in(file(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little CMS serves as a second reader, so the file is not judged by the project's own
    // container code alone.
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02400000u);
    cmsCloseProfile(h);
}

TEST_F(CurvantLegacyDisplayProfile, HostSettingsChooseWhiteVersionAndColorants)
{
    testhost::ScopedTestHost host;
    // Setting 1 equal to 0: the measured white, normalised.
    host.state().prefs[1] = 0;
    {
        ICCDisplayProfile_old w;
        prepare(w);
        ASSERT_EQ(w.WriteDisplayProfile(source_), 0);
        const Bytes wtpt = tag(read(), "wtpt");
        // The measured white divided by its Y: 95.0 / 100 and 108.9 / 100.
        EXPECT_NEAR(fixedAt(wtpt, 8), 0.95, 1e-4);
        EXPECT_NEAR(fixedAt(wtpt, 12), 1.0, 1e-4);
        EXPECT_NEAR(fixedAt(wtpt, 16), 1.089, 1e-4);
    }
    // Setting 1 equal to 1: version 4.0, 'mluc' description, 'chad'; setting 0 equal to
    // 2: the measured primaries scaled to add up to D50, without any lower limit.
    host.state().prefs[1] = 1;
    host.state().prefs[0] = 2;
    ICCDisplayProfile_old w;
    prepare(w);
    // Replaces the blue that prepare() set with one whose Y is 0, the value a lower limit would
    // lift.
    w.SetProfilePhosphors(kRed, kGreen, {18.0, 0.0, 95.0});
    ASSERT_EQ(w.WriteDisplayProfile(source_), 0);
    const qprofile::IccContainer c = read();
    EXPECT_EQ(c.header().version, 0x04000000u);
    const Bytes desc = tag(c, "desc");
    EXPECT_EQ(std::string(desc.begin(), desc.begin() + 4), "mluc");
    // Eight bytes of type and reserved words, then nine 4-byte matrix values.
    EXPECT_EQ(tag(c, "chad").size(), 44u);
    EXPECT_NEAR(fixedAt(tag(c, "wtpt"), 8), 0.9642, 1e-4);
    double sum[3] = {};
    // tag() accepts only literals of known length, so these pointers are turned into signatures by
    // hand. All three tags must exist, as the pointer is not checked.
    for (const char* s : {"rXYZ", "gXYZ", "bXYZ"})
        for (int k = 0; k < 3; ++k)
            sum[k] += fixedAt(*c.tagData(loadBE32(reinterpret_cast<const uint8_t*>(s))), 8 + 4 * k);
    EXPECT_NEAR(sum[0], 0.9642, 1e-3);
    EXPECT_NEAR(sum[1], 1.0, 1e-3);
    EXPECT_NEAR(sum[2], 0.8249, 1e-3);
    EXPECT_EQ(fixedAt(tag(c, "bXYZ"), 12), 0.0);
}

TEST_F(CurvantLegacyDisplayProfile, FailuresEndTheWriteWithTheirCode)
{
    testhost::ScopedTestHost host;
    struct Case {
        const char* name;
        std::function<void(ICCDisplayProfile_old&, DisplayProfileSource&)> change;
        int16_t result;
    };
    const std::vector<Case> cases = {
        {"curves missing", [](ICCDisplayProfile_old& w, DisplayProfileSource&) { w.SetTRCGamma(0, 0, 0); },
         kCMMemFull},
        {"no display", [](ICCDisplayProfile_old&, DisplayProfileSource& s) { s.displayUuid.clear(); }, 1002},
        {"closed", [](ICCDisplayProfile_old& w, DisplayProfileSource&) { w.CloseProfile(); }, kCMParamError},
    };
    for (const Case& c : cases) {
        host.state().reports.clear();
        ICCDisplayProfile_old w;
        prepare(w);
        // A copy for each case, so that clearing the display does not carry over to the next one.
        DisplayProfileSource s = source_;
        c.change(w, s);
        EXPECT_EQ(w.WriteDisplayProfile(s), c.result) << c.name;
        if (c.result != 0) {
            // Exactly one report for a failure, however deep in the write it arose.
            ASSERT_EQ(host.state().reports.size(), 1u) << c.name;
            EXPECT_EQ(host.state().reports[0].id, 9);
            EXPECT_EQ(host.state().reports[0].err, c.result);
            EXPECT_EQ(host.state().reports[0].file, "ICCDisplayProfile_old");
        }
    }
    // An empty description becomes "Brevon " and the date and time as 14 digits.
    ICCDisplayProfile_old w;
    prepare(w, "");
    EXPECT_EQ(w.DescriptionAscii().size(), 21u);
    EXPECT_EQ(w.DescriptionAscii().substr(0, 7), "Brevon ");
    EXPECT_EQ(w.DescriptionAscii().find_first_not_of("0123456789", 7), std::string::npos);

    // Neither a description nor a copyright was ever given.
    ICCDisplayProfile_old bare;
    bare.CreateProfile(file());
    EXPECT_EQ(bare.WriteDisplayProfile(source_), kCMMemFull);
}

TEST_F(CurvantLegacyDisplayProfile, SampledCurvesAndOwnedCurves)
{
    ICCDisplayProfile_old w;
    prepare(w);
    // Zero drops the gammas from prepare(), which leaves the sampled curves below as the ones to
    // write.
    w.SetTRCGamma(0, 0, 0);
    CSpline half;
    half.InitSpline(kSplineLinear, 3, 0.0, 1.0);
    half.SetY(2, 0.5);
    // One local object serves all three channels, so the writer may use these pointers but must
    // not delete them.
    w.SetTRCSplines(&half, &half, &half);
    ASSERT_EQ(w.WriteDisplayProfile(source_), 0);
    const Bytes r = tag(read(), "rTRC");
    ASSERT_EQ(r.size(), 524u);
    // The last of 256 samples. The curve ends at 0.5, and 0.5 * 65535 = 32767.5 is cut to 32767.
    EXPECT_EQ(loadBE16(r.data() + 12 + 2 * 255), 32767);

    // From here the writer uses curves of its own: the last sample rises to 65535, although half
    // still ends at 0.5.
    ASSERT_EQ(w.CreateTRCSplines(), 0);
    ASSERT_EQ(w.WriteDisplayProfile(source_), 0);
    EXPECT_EQ(loadBE16(tag(read(), "gTRC").data() + 12 + 2 * 255), 65535);
}
