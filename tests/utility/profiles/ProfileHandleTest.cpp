/*
 * Writes small ICC profiles into a temporary folder, opens them again through ProfileHandle and
 * compares what it reports with what the fixture put in. Raw tags built byte by byte cover
 * encodings and lengths that Little CMS would not write itself. Other tests go past the handle, to
 * the helpers that read header bytes straight from a file, encode and decode description tags, or
 * take names apart. Input that cannot be read is expected to give empty text, zero or an empty
 * optional.
 */
#include "utility/profiles/ProfileHandle.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/profiles/ProfileText.h"

#include "tests/utility/profiles/FixtureProfiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace UtilityProfiles;
using fixtures::sig;

namespace {

TEST(ProfileHandle, ReadsTheFactsOfAProfile)
{
    fixtures::TempFolder dir;
    fixtures::ProfileSpec spec;
    spec.description = "Studio Display";
    spec.copyright = "Copyright Veltrano 2024";
    spec.rawTags = {{sig("vcgt"), fixtures::rawTag("vcgt")},
                    {sig("TCPt"), fixtures::rawTag("TCPt", {0x00, 0x00, 0x01, 0x02, 0xAA})}};
    const std::string path = fixtures::writeProfile(dir / "studio.icc", spec);

    const ProfileHandle p = ProfileHandle::open(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.path(), path);
    EXPECT_EQ(p.description(), "Studio Display");
    EXPECT_EQ(p.copyright(), "Copyright Veltrano 2024");
    EXPECT_EQ(p.deviceClass(), sig("mntr"));
    EXPECT_EQ(p.colorSpace(), sig("RGB "));
    // The version passes through the header's own encoding and comes back as a double, so it is
    // compared with a tolerance.
    EXPECT_NEAR(p.version(), 2.4, 1e-9);
    // The default fixture is built from primaries and gamma curves, which makes it a matrix
    // profile with no A2B0 table.
    EXPECT_TRUE(p.isMatrixShaper());
    EXPECT_TRUE(p.hasTag(sig("vcgt")));
    EXPECT_FALSE(p.hasTag(sig("A2B0")));
    // rawTag() puts 8 bytes before the payload, so the version is the payload's first four bytes,
    // 00 00 01 02. The trailing 0xAA is no part of it but counts in the size: 8 + 5 = 13.
    EXPECT_EQ(p.privateDataVersion(), 0x00000102u);
    EXPECT_EQ(p.rawTag(sig("TCPt")).size(), 13u);
    ASSERT_TRUE(p.creationDate());
    EXPECT_EQ(*p.creationDate(), (HeaderDateTime{2024, 3, 14, 10, 5, 0}));
}

// A raw text tag: its type, four reserved bytes, then the body as given.
std::vector<uint8_t> textTag(const char (&type)[5], std::vector<uint8_t> body)
{
    return fixtures::rawTag(type, std::move(body));
}

// Numbers in ICC files are big-endian, whatever the machine's own byte order.
std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ProfileHandle, DescriptionsAndCopyrightsReadInUnicodeAsTheProfileHoldsThem)
{
    fixtures::TempFolder dir;
    const std::string gruen = "Gr\u00fcn R\u00e9f\u00e9rence";
    struct Case {
        const char* what;
        double version;
        std::string description;                 // through Little CMS
        std::vector<uint8_t> rawDesc;            // or this tag as it stands
        std::vector<uint8_t> rawCopyright;
        std::string expectedDescription;
        std::string expectedCopyright = "No copyright, use freely"; // what Little CMS puts in
    };
    // A 'desc' body is an ASCII count that includes the final zero, the text, a Unicode language
    // code and count, then 70 bytes of script text fields. A lone 0xFC is not valid UTF-8 and has
    // to be read as Latin-1, while 0xC3 0xBC is one UTF-8 letter; both give the same name. The
    // 'mluc' text starts at 28, after the 8-byte tag start and five 4-byte numbers. Its pair D834
    // DD1E joins to U+1D11E, and the lone DC00 is dropped without losing the letters after it.
    const std::vector<Case> cases = {
        {"version 2 'desc' written by Little CMS", 2.4, gruen, {}, {}, gruen},
        {"version 4 'mluc' written by Little CMS", 4.3, gruen, {}, {}, gruen},
        {"'desc' with a Latin-1 ASCII part and no Unicode part", 2.4, "",
         textTag("desc", join({be32(5), {'G', 'r', 0xFC, 'n', 0}, be32(0), be32(0), std::vector<uint8_t>(70, 0)})), {},
         "Gr\u00fcn"},
        {"'desc' with UTF-8 in its ASCII part", 2.4, "",
         textTag("desc", join({be32(6), {'G', 'r', 0xC3, 0xBC, 'n', 0}, be32(0), be32(0), std::vector<uint8_t>(70, 0)})),
         {}, "Gr\u00fcn"},
        {"'mluc' with a surrogate pair and a lone surrogate", 4.3, "",
         textTag("mluc", join({be32(1), be32(12), be32(0), be32(12), be32(28),
                               {0x00, 'C', 0xD8, 0x34, 0xDD, 0x1E, 0xDC, 0x00, 0x00, 'x', 0x00, '!'}})),
         {}, "C\U0001D11Ex!"},
        {"'text' copyright in Latin-1", 2.4, "Plain", {}, textTag("text", {0xA9, ' ', 'M', 'a', 'k', 'e', 'r', 0}),
         "Plain", "\u00a9 Maker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::ProfileSpec spec;
        spec.version = c.version;
        spec.description = c.description.empty() ? "placeholder" : c.description;
        if (!c.rawDesc.empty())
            spec.rawTags.push_back({sig("desc"), c.rawDesc});
        if (!c.rawCopyright.empty())
            spec.rawTags.push_back({sig("cprt"), c.rawCopyright});
        const ProfileHandle p = ProfileHandle::open(fixtures::writeProfile(dir / "case.icc", spec));
        ASSERT_TRUE(p);
        EXPECT_EQ(p.description(), c.expectedDescription);
        EXPECT_EQ(p.copyright(), c.expectedCopyright);
    }
}

TEST(ProfileText, DescriptionTagsKeepEveryLetterInBothVersions)
{
    fixtures::TempFolder dir;
    // Letters whose low byte is 0 (U+0100, U+4E00) end the text where Little CMS
    // writes a version 2 'desc' itself; one outside the first plane needs a pair.
    const std::string text = "\u0100b\u4e00c \U0001D11E Gr\u00fcn";
    for (const double version : {2.4, 4.3}) {
        SCOPED_TRACE(version);
        fixtures::ProfileSpec spec;
        spec.version = version;
        // The raw tag takes the place of the description Little CMS wrote, so the text read back
        // comes from descriptionTag() alone.
        spec.rawTags = {{sig("desc"), descriptionTag(text, version)}};
        const std::string path = fixtures::writeProfile(dir / "written.icc", spec);
        EXPECT_EQ(ProfileHandle::open(path).description(), text);
        // Opened with Little CMS directly, to see what a reader other than ProfileHandle finds.
        cmsHPROFILE lcms = cmsOpenProfileFromFile(path.c_str(), "r");
        ASSERT_NE(lcms, nullptr);
        char ascii[64] = {};
        cmsGetProfileInfoASCII(lcms, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, ascii, sizeof ascii);
        // Only the version 2 tag has an ASCII part of its own. A letter outside ASCII becomes one
        // question mark there, even U+1D11E, which takes two units in UTF-16.
        if (version < 4)
            EXPECT_STREQ(ascii, "?b?c ? Gr?n") << "other readers find a clean ASCII part";
        cmsCloseProfile(lcms);
    }
    // An empty description is still a description, so it comes back as an empty string, while a
    // type that holds no text gives no value. The last tag is 12 bytes long but claims 1000
    // characters, and must be refused before anything past its end is read.
    EXPECT_EQ(textFromRawTag(descriptionTag("", 2.4)), std::optional<std::string>(""));
    EXPECT_EQ(textFromRawTag(fixtures::rawTag("XYZ ")), std::nullopt);
    EXPECT_EQ(textFromRawTag(textTag("desc", be32(1000))), std::nullopt) << "counts past the tag's end";
}

TEST(ProfileHandle, PrivateDataVersionIsTheBigEndianWordAtByteEight)
{
    fixtures::TempFolder dir;
    struct Case {
        std::vector<uint8_t> payload; // after the 8-byte type and reserved field
        bool present;
        uint32_t expected;
    };
    // Zero stands both for a missing tag and for one too short to hold the word, so the version
    // alone cannot tell them apart. Bytes after the word are ignored: 01 02 03 04 FF gives
    // 0x01020304.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x07}, true, 7},
        {{0x01, 0x02, 0x03, 0x04, 0xFF}, true, 0x01020304},
        {{0x01, 0x02}, true, 0},   // too short for a version
        {{}, false, 0},            // no tag
    };
    for (const Case& c : cases) {
        fixtures::ProfileSpec spec;
        if (c.present)
            spec.rawTags = {{sig("TCPt"), fixtures::rawTag("TCPt", c.payload)}};
        const ProfileHandle p = ProfileHandle::open(fixtures::writeProfile(dir / "p.icc", spec));
        ASSERT_TRUE(p);
        EXPECT_EQ(p.privateDataVersion(), c.expected);
    }
}

TEST(ProfileHandle, CreationDatesOrderAndAZeroHeaderHasNone)
{
    fixtures::TempFolder dir;
    fixtures::ProfileSpec older, newer, none;
    older.created = fixtures::Date{1999, 12, 31, 23, 59, 59};
    newer.created = fixtures::Date{2000, 1, 1, 0, 0, 0};
    // A default spec carries a date, so it has to be cleared for makeProfile() to write the zeros
    // that count as no date.
    none.created.reset();
    const auto a = ProfileHandle::open(fixtures::writeProfile(dir / "a.icc", older)).creationDate();
    const auto b = ProfileHandle::open(fixtures::writeProfile(dir / "b.icc", newer)).creationDate();
    ASSERT_TRUE(a && b);
    // The two dates lie on either side of a year's end, one second apart, so a carry missed in any
    // field would show.
    EXPECT_DOUBLE_EQ(b->secondsSinceEpoch() - a->secondsSinceEpoch(), 1.0);
    // Seconds count from the start of 1 January 1904, so one day later is 24 * 3600 = 86400.
    EXPECT_DOUBLE_EQ((HeaderDateTime{1904, 1, 2, 0, 0, 0}.secondsSinceEpoch()), 86400.0);
    EXPECT_FALSE(ProfileHandle::open(fixtures::writeProfile(dir / "c.icc", none)).creationDate());
}

TEST(ProfileHandle, OutsideFilesThatAreNoProfileGiveAClosedHandle)
{
    fixtures::TempFolder dir;
    const std::vector<uint8_t> whole = fixtures::makeProfile({});
    // An ICC header takes 128 bytes, so 100 bytes of a good profile cut it short, while the 400
    // bytes of garbage are long enough but hold no valid header.
    fixtures::writeBytes(dir / "short.icc", std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
    fixtures::writeBytes(dir / "garbage.icc", std::vector<uint8_t>(400, 0x41));
    fixtures::writeBytes(dir / "empty.icc", {});
    std::filesystem::create_directories(dir / "folder.icc");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain
    // blocking open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.icc").c_str(), 0600), 0);

    for (const char* name : {"missing.icc", "short.icc", "garbage.icc", "empty.icc", "folder.icc", "fifo.icc"}) {
        const ProfileHandle p = ProfileHandle::open(dir / name);
        EXPECT_FALSE(p) << name;
        // A closed handle still knows the path it was asked to open; its other accessors fall back
        // to empty or zero.
        EXPECT_EQ(p.path(), dir / name);
        EXPECT_EQ(p.description(), "") << name;
        EXPECT_EQ(p.deviceClass(), 0u) << name;
        EXPECT_FALSE(p.creationDate()) << name;
        EXPECT_TRUE(p.toBytes().empty()) << name;
    }
    // This check goes by length and not by content, which is why the garbage file passes although
    // it does not open as a profile.
    EXPECT_FALSE(hasWholeHeader(dir / "short.icc"));
    EXPECT_TRUE(hasWholeHeader(dir / "garbage.icc"));
}

TEST(ProfileHandle, MovingHandsTheProfileOver)
{
    fixtures::TempFolder dir;
    ProfileHandle a = ProfileHandle::open(fixtures::writeProfile(dir / "a.icc", {}));
    ASSERT_TRUE(a);
    ProfileHandle b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    // Here the target already holds an open profile, unlike the move construction above, and its
    // path has to change along with the profile.
    b = ProfileHandle::open(fixtures::writeProfile(dir / "b.icc", {}));
    EXPECT_TRUE(b);
    EXPECT_EQ(b.path(), dir / "b.icc");
}

TEST(ProfileHeader, PlatformFieldReadsWithinTheFile)
{
    fixtures::TempFolder dir;
    fixtures::ProfileSpec ms;
    ms.platform = sig("MSFT");
    const std::string path = fixtures::writeProfile(dir / "ms.icc", ms);
    EXPECT_EQ(platformFromHeader(path), int64_t(sig("MSFT")));
    EXPECT_EQ(signatureText(uint32_t(platformFromHeader(path))), "MSFT");
    // Zero gives four NUL characters and not an empty string, so the text keeps its length of
    // four.
    EXPECT_EQ(signatureText(0), std::string(4, '\0'));

    const std::vector<uint8_t> bytes = fixtures::readBytes(path);
    // The platform field fills bytes 40 to 43, so 44 bytes are just enough and 43 are one short.
    // The rest of the header is not needed. A short, missing or unnamed file gives 0, the same as
    // a header whose field is zero.
    fixtures::writeBytes(dir / "43.icc", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 43));
    fixtures::writeBytes(dir / "44.icc", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 44));
    EXPECT_EQ(platformFromHeader(dir / "43.icc"), 0);
    EXPECT_EQ(platformFromHeader(dir / "44.icc"), int64_t(sig("MSFT")));
    EXPECT_EQ(platformFromHeader(dir / "missing.icc"), 0);
    EXPECT_EQ(platformFromHeader(""), 0);
}

TEST(ProfileNaming, ShownNameTakesTheFirstOfSixFileNameParts)
{
    fixtures::TempFolder dir;
    struct Case {
        const char* file;
        bool skipFileName;
        const char* expected;
    };
    // Hyphens divide the name, and only exactly six parts make the first one the shown name;
    // otherwise the description is used. The temporary folder's own name has hyphens too, so the
    // parts must be counted in the file name and not in the whole path.
    const Case cases[] = {
        {"Studio-1-2-3-4-5.icc", false, "Studio"},
        {"Studio-1-2-3-4-5.icc", true, "Described"},
        {"Studio-1-2-3-4.icc", false, "Described"},       // five parts
        {"Studio-1-2-3-4-5-6.icc", false, "Described"},   // seven parts
        {"-1-2-3-4-5.icc", false, ""},                    // the first part may be empty
    };
    fixtures::ProfileSpec spec;
    spec.description = "Described";
    for (const Case& c : cases) {
        const ProfileHandle p = ProfileHandle::open(fixtures::writeProfile(dir / c.file, spec));
        EXPECT_EQ(GetNameFromDesc(p, c.skipFileName), c.expected) << c.file;
    }
    // A handle that was never opened has neither a file name nor a description to offer.
    EXPECT_EQ(GetNameFromDesc(ProfileHandle(), false), "");
}

TEST(ProfileNaming, RoomLightSuffixes)
{
    struct Case {
        const char* name;
        bool rls, low, med, high;
        const char* base;
    };
    // The suffix matches in any letter case but needs its underscore and its full word. What
    // stands before it becomes the base, which may be empty, as for "_low".
    const Case cases[] = {
        {"Studio_low", true, true, false, false, "Studio"},
        {"Studio_MED", true, false, true, false, "Studio"},
        {"Studio_High", true, false, false, true, "Studio"},
        {"_low", true, true, false, false, ""},
        {"Studio_lo", false, false, false, false, "unchanged"},
        {"Studiolow", false, false, false, false, "unchanged"},
        {"", false, false, false, false, "unchanged"},
    };
    for (const Case& c : cases) {
        // The flags start as true so that a name without a suffix shows them being cleared, while
        // the base keeps its starting text because it is written only on a match.
        bool low = true, med = true, high = true;
        std::string base = "unchanged";
        EXPECT_EQ(IsRLSProfileName(c.name, low, med, high, base), c.rls) << c.name;
        EXPECT_EQ(low, c.low) << c.name;
        EXPECT_EQ(med, c.med) << c.name;
        EXPECT_EQ(high, c.high) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
    }
}

} // namespace
