// Our profile readers over profiles that no code of ours wrote, each answer compared
// with what Little CMS reads from the same bytes.

#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"
#include "plugins/calibration/profile/BrevonTarget.h"

#include "tests/platform/profile/RealProfileCorpus.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace qprofile;
using realprofiles::Profile;

namespace {

// Each field uses EXPECT rather than ASSERT, so one mismatch does not hide those after it. Little
// CMS returns its signatures as enums, which are cast to the plain 32-bit values our header holds.
void checkHeader(const IccHeader& hd, cmsHPROFILE h)
{
    EXPECT_EQ(hd.renderingIntent, cmsGetHeaderRenderingIntent(h));
    EXPECT_EQ(hd.colorSpace, uint32_t(cmsGetColorSpace(h)));
    EXPECT_EQ(hd.pcs, uint32_t(cmsGetPCS(h)));
    EXPECT_EQ(hd.deviceClass, uint32_t(cmsGetDeviceClass(h)));
    // Little CMS drops the two reserved bytes of the version; we keep them as stored.
    EXPECT_EQ(hd.version & 0xFFFF0000u, cmsGetEncodedICCversion(h));
    EXPECT_EQ(hd.flags, cmsGetHeaderFlags(h));
    EXPECT_EQ(hd.manufacturer, cmsGetHeaderManufacturer(h));
    EXPECT_EQ(hd.model, cmsGetHeaderModel(h));
    EXPECT_EQ(hd.creator, cmsGetHeaderCreator(h));
    cmsUInt64Number attributes = 0;
    cmsGetHeaderAttributes(h, &attributes);
    EXPECT_EQ(hd.attributes, attributes);
    std::array<uint8_t, 16> id{};
    cmsGetHeaderProfileID(h, id.data());
    EXPECT_EQ(hd.profileId, id);
    struct tm when {};
    // struct tm counts years from 1900 and months from 0, so a stored 2015-03 comes back as
    // tm_year 115 and tm_mon 2. The date is compared only when Little CMS could decode it.
    if (cmsGetHeaderCreationDateTime(h, &when)) {
        EXPECT_EQ(hd.dateTime.year, when.tm_year + 1900);
        EXPECT_EQ(hd.dateTime.month, when.tm_mon + 1);
        EXPECT_EQ(hd.dateTime.day, when.tm_mday);
        EXPECT_EQ(hd.dateTime.hours, when.tm_hour);
        EXPECT_EQ(hd.dateTime.minutes, when.tm_min);
        EXPECT_EQ(hd.dateTime.seconds, when.tm_sec);
    }
}

void checkTagTable(const IccContainer& c, cmsHPROFILE h)
{
    std::vector<uint32_t> lcmsOrder;
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i)
        lcmsOrder.push_back(uint32_t(cmsGetTagSignature(h, cmsUInt32Number(i))));
    // The order counts too: our reader must list the tags in the sequence Little CMS does, not
    // merely the same set.
    EXPECT_EQ(c.tagSignatures(), lcmsOrder);
    for (uint32_t s : c.tagSignatures()) {
        SCOPED_TRACE("tag '" + sigText(s) + "'");
        ASSERT_TRUE(cmsIsTag(h, cmsTagSignature(s)));
        const std::vector<uint8_t>& ours = *c.tagData(s);
        // With a null buffer Little CMS only returns the tag's size; the second call below fills a
        // buffer of that length.
        const cmsUInt32Number size = cmsReadRawTag(h, cmsTagSignature(s), nullptr, 0);
        ASSERT_EQ(ours.size(), size);
        std::vector<uint8_t> theirs(size);
        cmsReadRawTag(h, cmsTagSignature(s), theirs.data(), size);
        EXPECT_TRUE(ours == theirs);
    }
}

// Writes the container, parses the result and writes it again: the content must survive, and the
// second write must give the same bytes as the first.
void checkRoundTrip(const IccContainer& c)
{
    const std::vector<uint8_t> bytes = c.toBytes();
    const auto again = IccContainer::fromBytes(bytes);
    ASSERT_TRUE(again);
    IccContainer expected = c;
    // The written file may differ in length from the one read, so the expected header takes the
    // new length; everything else must be unchanged.
    expected.header().size = uint32_t(bytes.size());
    EXPECT_TRUE(*again == expected);
    EXPECT_TRUE(again->toBytes() == bytes);
    EXPECT_TRUE(realprofiles::openLcms(bytes));
}

void checkProfileId(const Profile& p, const IccContainer& c)
{
    // A stored ID must be that of the file's own bytes. Before version 4 the field was
    // reserved, and some files carry other bytes there.
    if (c.header().version >= 0x04000000 && realprofiles::nonZero(c.header().profileId)) {
        // The hashed bytes still contain the stored ID, so this holds only if computeProfileId
        // leaves that field out of the hash.
        EXPECT_EQ(IccContainer::computeProfileId(p.bytes), c.header().profileId);
    }
    // And ours must be Little CMS's over the same bytes, where the two agree on what is
    // hashed.
    const realprofiles::LcmsId lcms = realprofiles::lcmsProfileId(p.bytes);
    // Also false when Little CMS could not open the bytes, since lcmsProfileId then returns its
    // defaults.
    if (!lcms.comparable)
        return;
    ASSERT_FALSE(lcms.saved.empty());
    EXPECT_EQ(IccContainer::computeProfileId(lcms.saved), lcms.id);
}

// Counts the profiles whose 'vcgt' Little CMS reads too.
void checkVcgt(const IccContainer& c, cmsHPROFILE h, int* compared)
{
    const std::vector<uint8_t>* tag = c.tagData(sig("vcgt"));
    // The curves belong to the profile handle and must not be freed here; they last until it is
    // closed.
    const auto* curves = tag ? static_cast<cmsToneCurve**>(cmsReadTag(h, cmsSigVcgtTag)) : nullptr;
    if (!curves) // Little CMS reads three-channel tags only
        return;
    const auto decoded = decodeVcgt(*tag);
    ASSERT_TRUE(decoded);
    const std::vector<uint16_t>* ours[3] = {&decoded->red, &decoded->green, &decoded->blue};
    for (int ch = 0; ch < 3; ++ch) {
        // A decoded channel has 256 entries whatever the tag's table size, so the made 1024-entry
        // tables must come out at 256 as well.
        ASSERT_EQ(ours[ch]->size(), 256u);
        for (int i = 0; i < 256; ++i) {
            // Entry i stands for input i/255, scaled to 16 bits. Where Little CMS gives 0.5,
            // theirs is 32767.5 and our values from 32766 to 32769 pass.
            const double theirs = cmsEvalToneCurveFloat(curves[ch], float(i / 255.0)) * 65535.0;
            ASSERT_NEAR((*ours[ch])[std::size_t(i)], theirs, 1.5) << "channel " << ch << " entry " << i;
        }
    }
    // Reached only when all three channels matched, because a failed ASSERT returns from this
    // function first.
    ++*compared;
}

// Curvant's target reader on a display's profile: the three tone curves as Little CMS
// evaluates them (the reader keeps at most 11 points, so compare there).
void checkTargetReader(const IccContainer& c, cmsHPROFILE h)
{
    const bool printer = c.header().deviceClass == sig("prtr");
    const bool hasTRCs = c.hasTag(sig("rTRC")) && c.hasTag(sig("gTRC")) && c.hasTag(sig("bTRC"));
    // A printer profile goes on even without tone curves: the reader must still accept it, but no
    // curves are compared.
    if (!printer && !hasTRCs)
        return;
    curvant::BrevonTarget target;
    // The target receives its own copy, so the caller's container stays untouched for other
    // checks.
    ASSERT_EQ(target.SetProfileRefV2(std::make_unique<IccContainer>(c)), 0);
    ASSERT_EQ(target.ReadTarget(), 0);
    EXPECT_EQ(target.PD_GetPrivateData(), nullptr);
    if (printer)
        return;
    const curvant::CSpline* ours[3] = {target.GetRedTarget(), target.GetGreenTarget(), target.GetBlueTarget()};
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int ch = 0; ch < 3; ++ch) {
        const auto* trc = static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[ch]));
        ASSERT_TRUE(trc && ours[ch]);
        for (int i = 0; i <= 10; ++i) {
            const double x = i / 10.0;
            EXPECT_NEAR(ours[ch]->GetYValX(x), cmsEvalToneCurveFloat(trc, float(x)), 2e-3)
                << "channel " << ch << " x " << x;
        }
    }
}

// Parses the same bytes with both libraries and hands the pair to every check. A failed ASSERT
// inside a check leaves only that check, but one here, when either library rejects a profile, ends
// the loop and the remaining profiles go unchecked.
void checkAll(const std::vector<Profile>& profiles, int* vcgts)
{
    for (const Profile& p : profiles) {
        SCOPED_TRACE(p.name);
        std::string error;
        const auto c = IccContainer::fromBytes(p.bytes, &error);
        ASSERT_TRUE(c) << error;
        const auto h = realprofiles::openLcms(p.bytes);
        ASSERT_TRUE(h);
        checkHeader(c->header(), h.get());
        checkTagTable(*c, h.get());
        checkRoundTrip(*c);
        checkProfileId(p, *c);
        checkVcgt(*c, h.get(), vcgts);
        checkTargetReader(*c, h.get());
    }
}

} // namespace

TEST(PlatformRealProfiles, InstalledProfilesReadAsLittleCmsReadsThem)
{
    const std::vector<std::string> paths = realprofiles::installedPaths();
    if (paths.empty())
        GTEST_SKIP() << "no installed profiles: install icc-profiles-free (/usr/share/color/icc) "
                        "or name folders in QUELLO_ICC_CORPUS";
    for (const std::string& path : paths)
        EXPECT_TRUE(isReadableProfile(path)) << path;
    // Needed by checkAll but not tested, since an installed profile need not carry a 'vcgt'.
    int vcgts = 0;
    checkAll(realprofiles::installedProfiles(), &vcgts);
}

TEST(PlatformRealProfiles, MadeProfilesWithEveryVcgtForm)
{
    const std::vector<Profile> made = realprofiles::generatedProfiles();
    int vcgts = 0;
    checkAll(made, &vcgts);
    // Every recipe writes a 'vcgt', so the count must equal the number of profiles. Without this,
    // a tag Little CMS could not read would pass unnoticed through the early return in checkVcgt.
    EXPECT_EQ(vcgts, int(made.size()));
}
