/*
 * Exercises writing and reading of calibration target files through BrevonTarget, in a temporary
 * folder made fresh for each test. Writing is checked against a byte image built by hand and by a
 * round trip through a second object. Reading is also checked on profiles assembled tag by tag, so
 * that counts, versions and missing tags can be wrong on purpose. A target needs its path before
 * it is opened or written, and it must be opened before it is read. Results are numeric codes,
 * with 0 for success.
 */
#include "plugins/calibration/profile/BrevonTarget.h"
#include "plugins/calibration/profile/ProfileTags.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace curvant;
namespace fs = std::filesystem;

namespace {

class TargetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/curvant-target-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into the bytes.
    static std::vector<uint8_t> readFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A profile built tag by tag, for the reader's error paths.
    std::string writeProfile(const std::string& name, uint32_t version, uint32_t deviceClass,
                             const std::vector<std::pair<const char*, Bytes>>& tags) const
    {
        qprofile::IccContainer c;
        c.header().version = version;
        c.header().deviceClass = deviceClass;
        c.header().colorSpace = sig("RGB ");
        c.header().pcs = sig("XYZ ");
        // The four characters of a tag name are packed big-endian into the signature, so "rTRC"
        // becomes 0x72545243. The names must have at least four characters.
        for (const auto& [s, data] : tags)
            c.setTag(loadBE32(reinterpret_cast<const uint8_t*>(s)), data);
        const std::string p = path(name);
        EXPECT_TRUE(c.save(p));
        return p;
    }

    std::string dir_;
};

// Builds a 'curv' tag whose stated count is independent of the number of values that follow, so
// the two can disagree. The values are a linear ramp: five of them give 0, 16383, 32767, 49151 and
// 65535. A lone value is 0, and the divisor of 1 then avoids a division by zero.
Bytes curvOfCount(uint32_t count, std::size_t values)
{
    // Twelve bytes come before the values: the type signature, four zero bytes and the count at
    // offset 8.
    Bytes b(12 + 2 * values, 0);
    std::memcpy(b.data(), "curv", 4);
    storeBE32(b.data() + 8, count);
    for (std::size_t i = 0; i < values; ++i)
        storeBE16(b.data() + 12 + 2 * i, uint16_t(i * 65535 / (values > 1 ? values - 1 : 1)));
    return b;
}

} // namespace

TEST_F(TargetFiles, CompleteDefaultTargetFile)
{
    BrevonTarget t;
    t.SetPath(path("default.tgt").c_str());
    t.SetWhitePoint({0.9505, 1.0, 1.0891});
    t.SetWhitePointKelvin(6500);
    t.SetCurveGamma(2.2);
    ASSERT_EQ(t.CreateTarget(), 0);
    ASSERT_EQ(t.WriteTarget(), 0);
    std::vector<uint8_t> b = readFile(path("default.tgt"));
    // 128 bytes of header, 4 of tag count and 5 * 12 of table end at 192. The data adds 20 + 32 +
    // 3 * 16, because each 14-byte curve is padded to a multiple of four.
    ASSERT_EQ(b.size(), 292u);
    // The date (bytes 24..35) is the time of writing.
    std::fill(b.begin() + 24, b.begin() + 36, 0);
    Bytes expected(292, 0);
    auto put = [&](std::size_t off, std::initializer_list<uint8_t> v) { std::copy(v.begin(), v.end(), expected.begin() + off); };
    put(0, {0, 0, 1, 0x24, 'a', 'p', 'p', 'l', 2, 0, 0, 0, 'm', 'n', 't', 'r', 'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '});
    put(36, {'a', 'c', 's', 'p', 'A', 'P', 'P', 'L', 0, 0, 0, 0, 'N', 'O', 'N', 'E'});
    // The D50 illuminant in s15.16: 0xF6D6 / 65536 is 0.9642 and 0xD32D / 65536 is 0.8249. It
    // stays D50 although the target's own white differs.
    put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});
    // Tag table: count 5, then signature, offset, size.
    put(128, {0, 0, 0, 5});
    put(132, {'w', 't', 'p', 't', 0, 0, 0, 0xC0, 0, 0, 0, 20});
    put(144, {'T', 'C', 'P', 't', 0, 0, 0, 0xD4, 0, 0, 0, 32});
    put(156, {'r', 'T', 'R', 'C', 0, 0, 0, 0xF4, 0, 0, 0, 14});
    put(168, {'g', 'T', 'R', 'C', 0, 0, 1, 0x04, 0, 0, 0, 14});
    put(180, {'b', 'T', 'R', 'C', 0, 0, 1, 0x14, 0, 0, 0, 14});
    // 'wtpt': s15.16 of 0.9505, 1.0, 1.0891.
    put(192, {'X', 'Y', 'Z', ' ', 0, 0, 0, 0, 0, 0, 0xF3, 0x54, 0, 1, 0, 0, 0, 1, 0x16, 0xCF});
    // 'TCPt': version 1, flag 0x01 with 6500 kelvin, no luminances.
    put(212, {'T', 'C', 'P', 't', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x19, 0x64});
    // A count of 1 means that the one value is a gamma in 8.8 fixed point: 2.2 * 256 = 563.2 is
    // stored as 563, or 0x0233.
    for (std::size_t off : {244u, 260u, 276u})
        put(off, {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33});
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i], expected[i]) << "byte " << i;

    cmsHPROFILE h = cmsOpenProfileFromFile(path("default.tgt").c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    cmsCloseProfile(h);
}

TEST_F(TargetFiles, ReadBackWhatWasWritten)
{
    {
        // The writer goes out of scope before the reader starts, so what is read below comes from
        // the file and not from a live object.
        BrevonTarget t;
        t.SetPath(path("lum.tgt").c_str());
        t.SetWhitePoint({0.9642, 1.0, 0.8249});
        t.SetWhitePointKelvin(-5000);
        t.SetWhiteLuminance(120.5);
        t.SetBlackLuminance(0.25);
        t.SetCurveGamma(2.2);
        ASSERT_EQ(t.CreateTarget(), 0);
        ASSERT_EQ(t.WriteTarget(), 0);
    }
    BrevonTarget r;
    r.SetPath(path("lum.tgt").c_str());
    ASSERT_EQ(r.OpenTarget(), 0);
    EXPECT_EQ(r.IsDisplayTarget(), 1);
    ASSERT_EQ(r.ReadTarget(), 0);
    EXPECT_EQ(r.GetWhitePointKelvin(), -5000);
    // Both luminances are exact binary fractions and survive fixed point unchanged, whereas the
    // white point's 0.9642 needs a tolerance.
    EXPECT_DOUBLE_EQ(r.GetWhiteLuminance(), 120.5);
    EXPECT_DOUBLE_EQ(r.GetBlackLuminance(), 0.25);
    EXPECT_NEAR(r.GetWhitePoint().X, 0.9642, 1e-4);
    EXPECT_DOUBLE_EQ(r.GetCurveGamma(), 563.0 / 256.0); // 2.19921875
    ASSERT_NE(r.GetRedTarget(), nullptr);
    EXPECT_EQ(r.GetRedTarget()->GetNumberOfPoints(), 11);
    // With 11 points over 0 to 1, index 5 is x = 0.5. The expected value uses the stored gamma
    // 563/256 and not the 2.2 that was set.
    EXPECT_NEAR(r.GetBlueTarget()->GetY(5), std::pow(0.5, 563.0 / 256.0), 1e-9);
    EXPECT_EQ(r.PD_GetVersion(), 1u);
    EXPECT_EQ(r.GetTargetName(), "lum");
    EXPECT_EQ(r.CloseTarget(), 0);
    // Closing drops the display state but keeps the path.
    EXPECT_EQ(r.IsDisplayTarget(), 0);
    EXPECT_EQ(r.GetPath(), path("lum.tgt"));
}

TEST_F(TargetFiles, ColourTemperatureForms)
{
    struct Case {
        int32_t kelvin;
        uint32_t flags;
        int32_t readBack;
    };
    // The sign and value of the kelvin number select the flag: -1 has a flag of its own, other
    // negative values share 0x08, positive ones use 0x01, and 0 sets none. The luminances of -1
    // add no flag bits, so the whole word can be compared.
    for (const Case& c : {Case{-1, 0x10, -1}, Case{-5000, 0x08, -5000}, Case{6500, 0x01, 6500}, Case{0, 0, 0}}) {
        const Bytes b = TargetPrivateBlock(c.kelvin, -1.0, -1.0);
        EXPECT_EQ(loadBE32(b.data() + 12), c.flags) << c.kelvin;
        BrevonTarget t;
        t.SetPath(path("k.tgt").c_str());
        t.SetWhitePointKelvin(c.kelvin);
        t.CreateTarget();
        ASSERT_EQ(t.WriteTarget(), 0);
        ASSERT_EQ(t.OpenTarget(), 0);
        ASSERT_EQ(t.ReadTarget(), 0);
        EXPECT_EQ(t.GetWhitePointKelvin(), c.readBack);
    }
    // The negative form is stored as a positive magnitude at offset 28; the flag alone carries the
    // sign.
    EXPECT_EQ(loadBE32(TargetPrivateBlock(-5000, -1, -1).data() + 28), 5000u);

    // A file's negative magnitude beyond the 32-bit range reads as the lowest value.
    for (uint32_t magnitude : {0x80000000u, 0xFFFFFFFFu}) {
        // Starting from -5 sets the flag for the negative form, so the patched magnitude is the
        // one decoded. 0x80000000 negates to exactly INT32_MIN, while 0xFFFFFFFF would go below it
        // and is clamped.
        Bytes block = TargetPrivateBlock(-5, -1, -1);
        storeBE32(block.data() + 28, magnitude);
        const PrivateBlockRead read = ReadPrivateBlock(block.data(), block.size());
        int32_t kelvin = 0;
        double black = -1.0, white = -1.0;
        DecodeTargetBlockHeader(read.block, &kelvin, &black, &white);
        EXPECT_EQ(kelvin, INT32_MIN) << magnitude;
    }
}

TEST_F(TargetFiles, PointFormsAndCounts)
{
    struct Case {
        uint32_t count;
        int points;
        double curveGamma;
    };
    // An empty curve is the identity and reads as gamma 1.0 with 3 points. Tables of 3, 5 and 11
    // values keep their own count, while 2 and 256 come back as 11 points. A gamma of -1.0 marks
    // point form.
    for (const Case& c : {Case{0, 3, 1.0}, Case{2, 11, -1.0}, Case{3, 3, -1.0}, Case{5, 5, -1.0}, Case{11, 11, -1.0},
                          Case{256, 11, -1.0}}) {
        const Bytes curv = curvOfCount(c.count, c.count);
        const std::string p = writeProfile("c.crv", 0x02000000, sig("mntr"),
                                           {{"rTRC", curv}, {"gTRC", curv}, {"bTRC", curv}});
        BrevonTarget t;
        t.SetPath(p.c_str());
        ASSERT_EQ(t.OpenTarget(), 0);
        ASSERT_EQ(t.ReadTarget(), 0) << c.count;
        EXPECT_EQ(t.GetRedTarget()->GetNumberOfPoints(), c.points) << c.count;
        EXPECT_EQ(t.GetCurveGamma(), c.curveGamma);
        // Every one of these tables is the identity.
        EXPECT_NEAR(t.GetGreenTarget()->GetYValX(0.5), 0.5, 1e-4) << c.count;
        EXPECT_EQ(t.PD_GetVersion(), 0u);
        xyzColor any{};
        // These profiles have no private block, so the version is 0 and the colour query answers
        // 88. One variable can serve for all four outputs because just the code is checked.
        EXPECT_EQ(t.PD_GetRGBW(&any, &any, &any, &any), 88);
        EXPECT_EQ(t.PD_GetDisplayType(), 0);
    }
}

TEST_F(TargetFiles, ReaderErrorCodes)
{
    const Bytes gamma = curvGammaTag(2.2);
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t deviceClass;
        std::vector<std::pair<const char*, Bytes>> tags;
        int16_t result;
    };
    // Ten bytes end before the count is complete, since that field occupies bytes 8 to 11.
    Bytes shortTag(10, 0);
    std::memcpy(shortTag.data(), "curv", 4);
    Bytes overCount = curvOfCount(300, 4); // claims 300 values, holds 4
    // A count of 1 calls for a two-byte gamma, but this tag ends right after the count.
    Bytes gammaWithoutValue = curvOfCount(1, 0);
    const Case cases[] = {
        {"missing rTRC", 0x02400000, sig("mntr"), {{"gTRC", gamma}, {"bTRC", gamma}}, 1},
        {"missing bTRC", 0x02400000, sig("mntr"), {{"rTRC", gamma}, {"gTRC", gamma}}, 1},
        {"old version", 0x01000000, sig("mntr"), {{"rTRC", gamma}, {"gTRC", gamma}, {"bTRC", gamma}}, -208},
        {"short tag", 0x02000000, sig("mntr"), {{"rTRC", shortTag}}, -208},
        {"count beyond tag", 0x02000000, sig("mntr"), {{"rTRC", overCount}}, -208},
        {"gamma without value", 0x02000000, sig("mntr"), {{"rTRC", gammaWithoutValue}}, -208},
        {"printer", 0x02000000, sig("prtr"), {}, 0},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps the reports of one case out of the next.
        testhost::ScopedTestHost host;
        BrevonTarget t;
        t.SetPath(writeProfile("e.icc", c.version, c.deviceClass, c.tags).c_str());
        ASSERT_EQ(t.OpenTarget(), 0) << c.name;
        EXPECT_EQ(t.ReadTarget(), c.result) << c.name;
        const bool reported = !host.state().reports.empty();
        // Among the -208 results, only the version below 2.0 also sends a report to the host;
        // malformed curve data is answered by the code alone.
        EXPECT_EQ(reported, c.result == -208 && c.version < 0x02000000) << c.name;
        if (reported) {
            EXPECT_EQ(host.state().reports[0].id, 30);
            EXPECT_EQ(host.state().reports[0].err, 0);
        }
        // A printer profile needs no curve tags: reading succeeds and leaves three-point identity
        // curves.
        if (c.deviceClass == sig("prtr")) {
            ASSERT_NE(t.GetBlueTarget(), nullptr);
            EXPECT_EQ(t.GetBlueTarget()->GetNumberOfPoints(), 3);
            EXPECT_EQ(t.GetCurveGamma(), 1.0);
        }
    }
}

TEST_F(TargetFiles, OpenAndWriteFailures)
{
    BrevonTarget t;
    // Opening without a path has its own code, -43; a missing file and a file that is no profile
    // both give -4083.
    EXPECT_EQ(t.OpenTarget(), -43);
    EXPECT_EQ(t.ReadTarget(), -4083);
    t.SetPath(path("missing.tgt").c_str());
    EXPECT_EQ(t.OpenTarget(), -4083);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(path("junk.tgt")) << "not a profile";
    t.SetPath(path("junk.tgt").c_str());
    EXPECT_EQ(t.OpenTarget(), -4083);
    // Writing without a path, or point form without curves.
    BrevonTarget w;
    w.CreateTarget();
    EXPECT_EQ(w.WriteTarget(), 129);
    w.SetPath(path("w.tgt").c_str());
    // A negative gamma selects point form, and no curves have been set, so the write is refused
    // before a file appears.
    w.SetCurveGamma(-1.0);
    EXPECT_EQ(w.WriteCurve(), 129);
    EXPECT_FALSE(fs::exists(path("w.tgt")));
}
