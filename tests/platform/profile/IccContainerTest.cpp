/*
 * Builds a small display profile in memory, serialises it, and checks the bytes against the ICC
 * layout, against Little CMS and against a second parse. The tests start from sampleProfile, whose
 * tag data comes from typed and xyz; be32 and put32 then read or patch the big-endian bytes, and
 * LcmsProfile hands them to Little CMS. Later tests damage the bytes, edit tags that share data,
 * and go through real files. No state is shared between tests, since a fresh sample is built
 * wherever one is needed.
 */
#include "platform/profile/IccContainer.h"

#include <QFile>
#include <QTemporaryDir>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

using namespace qprofile;

namespace {

// Lays out tag data as a four-character type signature, four reserved zero bytes and the body, so
// a 5-byte body gives 13 bytes. Exactly four characters are read from type, so it must not be
// shorter.
std::vector<uint8_t> typed(const char* type, std::vector<uint8_t> body)
{
    // Sized once and filled in place: growing it by insert() draws a false out-of-bounds
    // report from GCC 12 at -O3 on libstdc++'s regrowth path (-Warray-bounds).
    std::vector<uint8_t> t(8 + body.size(), 0);
    std::copy(type, type + 4, t.begin());
    std::copy(body.begin(), body.end(), t.begin() + 8);
    return t;
}

std::vector<uint8_t> xyz(double X, double Y, double Z)
{
    std::vector<uint8_t> body;
    for (double v : {X, Y, Z}) {
        // The unsigned cast keeps the bit pattern of a negative value, and the loop then emits it
        // high byte first. 1.0 is 0x00010000 and becomes 00 01 00 00; three values plus the 8-byte
        // type header make 20 bytes.
        const auto f = uint32_t(toS15Fixed16(v));
        for (int s = 24; s >= 0; s -= 8)
            body.push_back(uint8_t(f >> s));
    }
    return typed("XYZ ", body);
}

// A small display profile: odd-sized tags for the padding, three curves sharing one
// block and a 'vcgt' that 'VT00' shares.
IccContainer sampleProfile()
{
    IccContainer c;
    IccHeader& h = c.header();
    h.cmmType = sig("lcms");
    // The version is binary-coded in the top bytes: 0x02400000 is 2.4.
    h.version = 0x02400000;
    h.deviceClass = sig("mntr");
    h.colorSpace = sig("RGB ");
    h.pcs = sig("XYZ ");
    // A leap day, so a date check that forgets leap years would show up in the round trip.
    h.dateTime = {2024, 2, 29, 13, 45, 7};
    h.platform = sig("APPL");
    h.flags = 0;
    h.manufacturer = sig("NONE");
    h.renderingIntent = 1;
    h.illuminant = {toS15Fixed16(0.9642), toS15Fixed16(1.0), toS15Fixed16(0.8249)};
    h.creator = sig("MaQu");

    std::vector<uint8_t> desc = typed("desc", {0, 0, 0, 4, 'A', 'b', 'c', 0});
    // These zeros stand for the empty Unicode and ScriptCode parts that a version 2 description
    // carries after its ASCII text. The tag comes to 16 + 78 = 94 bytes, which needs 2 bytes of
    // padding.
    desc.insert(desc.end(), 78, 0);
    c.setTag(sig("desc"), desc);
    c.setTag(sig("cprt"), typed("text", {'N', 'o', 'n', 'e', 0})); // 13 bytes
    c.setTag(sig("wtpt"), xyz(0.9505, 1.0, 1.089));
    c.setTag(sig("rXYZ"), xyz(0.4361, 0.2225, 0.0139));
    c.setTag(sig("gXYZ"), xyz(0.3851, 0.7169, 0.0971));
    c.setTag(sig("bXYZ"), xyz(0.1431, 0.0606, 0.7141));
    // A curve with a count of 1 holds a single gamma in 8.8 fixed point: 0x0233 is 563 / 256,
    // about 2.2.
    c.setTag(sig("rTRC"), typed("curv", {0, 0, 0, 1, 0x02, 0x33})); // 14 bytes
    // The first argument is the new name and the second the tag whose data it shares. That tag
    // must exist already, so rTRC is set before the links.
    c.linkTag(sig("gTRC"), sig("rTRC"));
    c.linkTag(sig("bTRC"), sig("rTRC"));
    c.setTag(sig("vcgt"), encodeVcgt(qdisplay::GammaTable::identity(), 1));
    c.linkTag(sig("VT00"), sig("vcgt"));
    return c;
}

// Does no range check: the four bytes from at onwards must lie inside the vector. The same holds
// for put32.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

void put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    // The shift runs 24, 16, 8, 0, so 0x20 is stored as 00 00 00 20.
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Closes the profile when the scope ends, even if an ASSERT leaves the test early. The handle is
// null when Little CMS refuses the bytes, so test it before use.
struct LcmsProfile {
    explicit LcmsProfile(const std::vector<uint8_t>& bytes)
        : handle(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())))
    {
    }
    ~LcmsProfile()
    {
        if (handle)
            cmsCloseProfile(handle);
    }
    cmsHPROFILE handle;
};

} // namespace

TEST(PlatformIccContainer, SerialisesAlignedAndRoundTripsByteExact)
{
    const IccContainer c = sampleProfile();
    const std::vector<uint8_t> bytes = c.toBytes();

    EXPECT_EQ(bytes.size() % 4, 0u);
    EXPECT_EQ(be32(bytes, 0), bytes.size());
    EXPECT_EQ(be32(bytes, 8), 0x02400000u);     // host-order field written big-endian
    EXPECT_EQ(be32(bytes, 36), sig("acsp"));
    // The tag count follows the 128-byte header. Eight tags with data of their own plus the links
    // gTRC, bTRC and VT00 make 11.
    const uint32_t count = be32(bytes, 128);
    ASSERT_EQ(count, 11u);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> table;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: signature, offset, size. With 11 entries the table ends at 132 +
        // 132 = 264, so no tag data may start before that.
        const std::size_t e = 132 + 12 * i;
        table[be32(bytes, e)] = {be32(bytes, e + 4), be32(bytes, e + 8)};
        EXPECT_EQ(be32(bytes, e + 4) % 4, 0u);
        EXPECT_GE(be32(bytes, e + 4), 132 + 12 * count);
    }
    EXPECT_EQ(table[sig("cprt")].second, 13u); // the true size, padding not counted
    // Equal pairs of offset and size mean that both names point at the same block in the file.
    EXPECT_EQ(table[sig("gTRC")], table[sig("rTRC")]);
    EXPECT_EQ(table[sig("bTRC")], table[sig("rTRC")]);
    EXPECT_EQ(table[sig("VT00")], table[sig("vcgt")]);
    // Shared data is written once: the profile holds each distinct block once.
    std::size_t expected = 132 + 12 * count;
    // The three linked names are left out on purpose, since they add no data. Sizes are rounded up
    // to a multiple of four: 13 counts as (13 + 3) / 4 * 4 = 16.
    for (uint32_t s : {sig("desc"), sig("cprt"), sig("wtpt"), sig("rXYZ"), sig("gXYZ"), sig("bXYZ"), sig("rTRC"),
                       sig("vcgt")})
        expected += (c.tagData(s)->size() + 3) / 4 * 4;
    EXPECT_EQ(bytes.size(), expected);

    std::string error;
    const auto parsed = IccContainer::fromBytes(bytes, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->toBytes(), bytes);
    EXPECT_EQ(parsed->header().dateTime, (IccDateTime{2024, 2, 29, 13, 45, 7}));
    EXPECT_EQ(parsed->header().renderingIntent, 1u);
    EXPECT_TRUE(parsed->sharesData(sig("rTRC"), sig("bTRC")));
    EXPECT_EQ(parsed->tagSignatures(), c.tagSignatures());
    EXPECT_EQ(*parsed->tagData(sig("cprt")), *c.tagData(sig("cprt")));
}

TEST(PlatformIccContainer, LittleCmsReadsWhatWeWrite)
{
    const std::vector<uint8_t> bytes = sampleProfile().toBytes(IccContainer::ProfileIdMode::Compute);
    LcmsProfile p(bytes);
    ASSERT_NE(p.handle, nullptr);
    EXPECT_EQ(cmsGetEncodedICCversion(p.handle), 0x02400000u);
    EXPECT_EQ(cmsGetDeviceClass(p.handle), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(p.handle), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(p.handle), cmsSigXYZData);
    EXPECT_EQ(cmsGetHeaderCreator(p.handle), sig("MaQu"));
    EXPECT_EQ(cmsGetHeaderManufacturer(p.handle), sig("NONE"));
    EXPECT_EQ(cmsGetHeaderRenderingIntent(p.handle), 1u);
    struct tm when {};
    ASSERT_TRUE(cmsGetHeaderCreationDateTime(p.handle, &when));
    // struct tm counts years from 1900 and months from 0, hence the two corrections.
    EXPECT_EQ(when.tm_year + 1900, 2024);
    EXPECT_EQ(when.tm_mon + 1, 2);
    EXPECT_EQ(when.tm_mday, 29);
    EXPECT_EQ(when.tm_hour, 13);

    // The pointers returned by cmsReadTag belong to the profile: they must not be freed, and they
    // are valid while p is open.
    const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(p.handle, cmsSigMediaWhitePointTag));
    ASSERT_NE(white, nullptr);
    EXPECT_NEAR(white->X, 0.9505, 1e-4);
    EXPECT_NEAR(white->Z, 1.089, 1e-4);
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(p.handle, cmsSigGreenTRCTag));
    ASSERT_NE(curve, nullptr);
    // cmsEstimateGamma returns -1 if the curve strays too far from a pure power, so this also
    // checks the shape. The expected value is about 2.199.
    EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), 0x0233 / 256.0, 0.01);
    // All three curves share one block, so Little CMS may name either of the other two as the link
    // target.
    const cmsTagSignature linked = cmsTagLinkedTo(p.handle, cmsSigBlueTRCTag);
    EXPECT_TRUE(linked == cmsSigRedTRCTag || linked == cmsSigGreenTRCTag);

    // The raw bytes of a tag come back unchanged, and the profile ID is the one
    // Little CMS computes for the same bytes.
    std::vector<uint8_t> raw(64);
    const cmsUInt32Number n = cmsReadRawTag(p.handle, cmsTagSignature(sig("cprt")), raw.data(), 64);
    // Cut to the number of bytes read, so that the comparison covers the length of 13 as well as
    // the content.
    raw.resize(n);
    EXPECT_EQ(raw, *sampleProfile().tagData(sig("cprt")));
    cmsUInt8Number id[16];
    cmsGetHeaderProfileID(p.handle, id);
    // The bytes already carry the ID in their header, so this match also needs computeProfileId to
    // leave that field out of its sum.
    EXPECT_EQ(std::memcmp(id, IccContainer::computeProfileId(bytes).data(), 16), 0);
}

TEST(PlatformIccContainer, ProfileIdAgreesWithLittleCmsAndIgnoresFlagsAndIntent)
{
    // Little CMS stamps its own profile with the MD5 ID; ours must find the same value.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsMD5computeID(srgb));
    cmsUInt32Number size = 0;
    // With a null buffer the call just reports the size needed; the second call fills the buffer.
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
    std::vector<uint8_t> lcmsBytes(size);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, lcmsBytes.data(), &size));
    cmsCloseProfile(srgb);
    const auto lcmsId = IccContainer::computeProfileId(lcmsBytes);
    // The 16-byte profile ID sits at offset 84 of the header.
    EXPECT_TRUE(std::equal(lcmsId.begin(), lcmsId.end(), lcmsBytes.begin() + 84));

    IccContainer c = sampleProfile();
    const auto id = IccContainer::computeProfileId(c.toBytes());
    // Flags, rendering intent and the ID field itself do not count towards the ID, so changing all
    // three must leave it alone. The creator does count, which the check after it shows.
    c.header().flags = 3;
    c.header().renderingIntent = 2;
    c.header().profileId.fill(0xAB);
    EXPECT_EQ(IccContainer::computeProfileId(c.toBytes()), id);
    c.header().creator = sig("XXXX");
    EXPECT_NE(IccContainer::computeProfileId(c.toBytes()), id);

    // The container still holds the 0xAB filler, so Compute has to replace it in the output, and
    // Zero below has to clear it.
    const auto stamped = IccContainer::fromBytes(c.toBytes(IccContainer::ProfileIdMode::Compute));
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->header().profileId, IccContainer::computeProfileId(c.toBytes()));
    const auto zeroed = IccContainer::fromBytes(c.toBytes(IccContainer::ProfileIdMode::Zero));
    EXPECT_EQ(zeroed->header().profileId, (std::array<uint8_t, 16>{}));
}

TEST(PlatformIccContainer, RefusesDamagedOrHostileFiles)
{
    const std::vector<uint8_t> good = sampleProfile().toBytes();
    const std::size_t firstEntry = 132;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Takes a fresh copy of the good profile for one named change, so a refusal can be put down to
    // that change.
    auto with = [&](const char* what, auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        cases.push_back({what, b});
    };
    cases.push_back({"empty", {}});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 128)});
    with("size beyond the data", [&](auto& b) { put32(b, 0, uint32_t(b.size() + 4)); });
    with("size below the minimum", [&](auto& b) { put32(b, 0, 100); });
    with("no acsp", [&](auto& b) { b[36] = 'x'; });
    with("huge tag count", [&](auto& b) { put32(b, 128, 0x7FFFFFFF); });
    // The smallest count whose table no longer fits, unlike the huge one above, which a coarse
    // limit would catch.
    with("tag count past the data", [&](auto& b) { put32(b, 128, uint32_t((b.size() - 132) / 12 + 1)); });
    with("offset past the end", [&](auto& b) { put32(b, firstEntry + 4, uint32_t(b.size() + 8)); });
    // The size alone would fit, but the data starts after the table, so offset plus size runs past
    // the end.
    with("size past the end", [&](auto& b) { put32(b, firstEntry + 8, uint32_t(b.size())); });
    with("offset plus size wraps", [&](auto& b) {
        // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would pass a plain comparison of the
        // sum with the file size.
        put32(b, firstEntry + 4, 0xFFFFFFF0u);
        put32(b, firstEntry + 8, 0x20);
    });
    with("data inside the header", [&](auto& b) { put32(b, firstEntry + 4, 16); });
    // The table covers bytes 132 to 263, so 140 falls inside it.
    with("data inside the tag table", [&](auto& b) { put32(b, firstEntry + 4, 140); });
    // The second entry starts 12 bytes after the first and is given the first one's signature.
    with("one signature twice", [&](auto& b) { put32(b, firstEntry + 12, be32(b, firstEntry)); });

    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(IccContainer::fromBytes(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Every cut of a good profile is refused, whatever the cut hits.
    for (std::size_t n = 0; n < good.size(); n += 3)
        EXPECT_FALSE(IccContainer::fromBytes(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n))))
            << n;
    // Bytes after the declared size are not part of the profile.
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3});
    const auto parsed = IccContainer::fromBytes(trailing);
    ASSERT_TRUE(parsed);
    // Serialising gives the good bytes again, so the three extra ones were dropped rather than
    // kept in some tag.
    EXPECT_EQ(parsed->toBytes(), good);
}

TEST(PlatformIccContainer, EditingTagsKeepsOrderAndSharing)
{
    IccContainer c = sampleProfile();
    const auto order = c.tagSignatures();

    c.setTag(sig("wtpt"), xyz(0.9642, 1.0, 0.8249)); // in place
    EXPECT_EQ(c.tagSignatures(), order);

    // Setting a linked tag gives it data of its own and leaves the block it shared untouched, so
    // bTRC stays linked to rTRC.
    c.setTag(sig("gTRC"), typed("curv", {0, 0, 0, 0})); // breaks one link only
    EXPECT_FALSE(c.sharesData(sig("gTRC"), sig("rTRC")));
    EXPECT_TRUE(c.sharesData(sig("bTRC"), sig("rTRC")));

    EXPECT_TRUE(c.removeTag(sig("vcgt")));
    ASSERT_NE(c.tagData(sig("VT00")), nullptr); // the other name keeps the data
    EXPECT_EQ(decodeVcgt(*c.tagData(sig("VT00"))), qdisplay::GammaTable::identity());
    // The name is already gone, so a second removal reports false.
    EXPECT_FALSE(c.removeTag(sig("vcgt")));
    // A link needs an existing source, and a tag cannot be linked to itself; both are refused with
    // false.
    EXPECT_FALSE(c.linkTag(sig("xxxx"), sig("nope")));
    EXPECT_FALSE(c.linkTag(sig("rTRC"), sig("rTRC")));

    const auto back = IccContainer::fromBytes(c.toBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toBytes(), c.toBytes());
    EXPECT_EQ(back->tagSignatures(), c.tagSignatures());
}

TEST(PlatformIccContainer, SavesAtomicallyAndReadsBack)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("p.icc").toStdString();
    const IccContainer c = sampleProfile();
    std::string error;
    ASSERT_TRUE(c.save(path, IccContainer::ProfileIdMode::Keep, &error)) << error;
    const auto back = IccContainer::fromFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->toBytes(), c.toBytes());

    // Saving does not create missing folders: it fails and leaves no file behind.
    EXPECT_FALSE(c.save(dir.filePath("missing/p.icc").toStdString(), IccContainer::ProfileIdMode::Keep, &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/p.icc")));
    EXPECT_FALSE(IccContainer::fromFile(dir.path().toStdString(), &error)); // a folder
    EXPECT_FALSE(IccContainer::fromFile("/dev/zero", &error));              // never read endlessly
    EXPECT_FALSE(IccContainer::fromFile(dir.filePath("none.icc").toStdString(), &error));
}
