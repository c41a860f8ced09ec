/*
 * Exercises BrevonTarget_old, which loads calibration targets from plain text or from ICC profiles
 * and writes them as profiles. A path ending in .txt yields its curves in OpenTarget(), while
 * other paths are opened as profiles and need ReadTarget() for the curves. Files are made by the
 * fixture or by the class itself, then read back by it and, in one test, by the current
 * BrevonTarget. Failures are checked twice: by result code and by the report left in the test
 * host's state, which is cleared between cases where the number or source of reports matters.
 */
#include "plugins/calibration/profile/BrevonTarget.h"
#include "plugins/calibration/profile/BrevonTarget_old.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/variants/CCalG.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace curvant;
namespace fs = std::filesystem;

namespace {

class CurvantLegacyTarget : public testhost::VirtualWorldTest {
protected:
    void SetUp() override
    {
        VirtualWorldTest::SetUp();
        // Host texts 28 and 29 are the openings of the read and write failure messages, which the
        // tests below compare in full.
        host_.state().strings[28] = "Cannot read the target";
        host_.state().strings[29] = "Cannot write the target";
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string writeText(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(path(name)) << text;
        return path(name);
    }
    std::string writeProfile(const std::string& name, uint32_t version, uint32_t deviceClass,
                             const std::vector<std::pair<const char*, Bytes>>& tags) const
    {
        qprofile::IccContainer c;
        c.header().version = version;
        c.header().deviceClass = deviceClass;
        for (const auto& [s, data] : tags)
            c.setTag(loadBE32(reinterpret_cast<const uint8_t*>(s)), data);
        // A non-fatal check, because the fatal form cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(c.save(path(name)));
        return path(name);
    }
    const testhost::HostReport& lastReport() const
    {
        // Stands in when nothing was reported: the comparison then fails instead of reading the
        // back of an empty list. It is static because a reference to it is returned.
        static const testhost::HostReport none;
        return hostState().reports.empty() ? none : hostState().reports.back();
    }
    static testhost::HostState& hostState() { return testhost::hostState(); }

    // A member, so the host is in place before SetUp() fills its texts and stays until the test
    // object goes.
    testhost::ScopedTestHost host_;
};

// Builds a 'curv' tag whose count field need not match the number of values that follow, to show
// which of the two a reader trusts. The values climb evenly and are cut to whole numbers: five
// words give 0, 16383, 32767, 49151 and 65535. With one word the divisor is 1, which avoids a
// division by zero and gives the value 0.
Bytes curvWithCount(uint32_t countField, std::size_t words)
{
    Bytes b(12 + 2 * words, 0);
    std::memcpy(b.data(), "curv", 4);
    storeBE32(b.data() + 8, countField);
    for (std::size_t i = 0; i < words; ++i)
        storeBE16(b.data() + 12 + 2 * i, uint16_t(i * 65535 / (words > 1 ? words - 1 : 1)));
    return b;
}

// A null curve gives an empty list, so a comparison fails without a crash.
std::vector<double> ys(const CSpline* c)
{
    std::vector<double> v;
    for (int i = 0; c && i < c->GetNumberOfPoints(); ++i)
        v.push_back(c->GetY(i));
    return v;
}

} // namespace

TEST_F(CurvantLegacyTarget, TextTargetOfThreeValues)
{
    // The ending selects the text reader whatever its case.
    for (const char* name : {"target.txt", "TARGET.TXT"}) {
        BrevonTarget_old t;
        t.SetCFURL(writeText(name, "3\n0.0 0.5\t1.0\n"));
        ASSERT_EQ(t.OpenTarget(), 0) << name;
        for (const CSpline* c : {t.GetRedTarget(), t.GetGreenTarget(), t.GetBlueTarget()}) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->GetSplineType(), kSplineLinear);
            EXPECT_EQ(ys(c), (std::vector<double>{0.0, 0.5, 1.0}));
        }
        // A text file holds no white point, so the target takes that of 6500 K.
        const xyzColor d65ish = Kelvin2XYZ(6500);
        EXPECT_DOUBLE_EQ(t.GetWhitePoint().X, d65ish.X);
        EXPECT_DOUBLE_EQ(t.GetWhitePoint().Z, d65ish.Z);
        // Minus one means that the curves are sampled and no single gamma describes them.
        EXPECT_EQ(t.GetCurveGamma(), -1.0);
        // The curves are there already: no profile is needed, and none is read.
        EXPECT_EQ(t.ReadTarget(), 0);
    }
}

TEST_F(CurvantLegacyTarget, TextTargetCountsAndShortFiles)
{
    struct Case {
        std::string text;
        int16_t result;
        int points;          // of each curve when read
        int32_t type;        // of each curve when read
        const char* message; // of the report when refused
    };
    std::string full = "256";
    // A char, not " ": GCC 12 bug 105329 (-Wrestrict) at -O3.
    for (int i = 0; i < 256; ++i)
        full += ' ' + std::to_string(i / 255.0);
    // Counts from 2 to 256 appear among the accepted files; 1, 300 and negative counts are
    // refused. A count of 5 or 256 is kept as it is, while 2 and 4 are resampled to 11 points. The
    // twenty-digit count is too large for a 64-bit integer and is refused like an empty file.
    // "nan" and "x" both end the list early, so they are reported as too few values, not as bad
    // ones.
    const std::vector<Case> cases = {
        {full, 0, 256, kSplineData, nullptr},
        {"5 0 0.1 0.3 0.6 1", 0, 5, kSplineLinear, nullptr},
        {"4 0 0.2 0.6 1", 0, 11, kSplineLinear, nullptr},
        {"2 0.25 0.75", 0, 11, kSplineLinear, nullptr},
        {"1 0.5", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText-goofy point value"},
        {"300 0 1", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText-goofy point value"},
        {"-3 0 1", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText-goofy point value"},
        {"", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText-goofy point value"},
        {"99999999999999999999 1", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText-goofy point value"},
        {"5 0 0.1 0.3", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText - too few point values"},
        {"3 0 nan 1", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText - too few point values"},
        {"3 0 x 1", 2, 0, 0, "BrevonTarget_old::ReadTargetFromText - too few point values"},
    };
    for (const Case& c : cases) {
        hostState().reports.clear();
        BrevonTarget_old t;
        EXPECT_EQ(t.ReadTargetFromTextData(c.text), c.result) << c.text.substr(0, 20);
        if (c.result == 0) {
            ASSERT_NE(t.GetBlueTarget(), nullptr);
            EXPECT_EQ(t.GetBlueTarget()->GetNumberOfPoints(), c.points);
            EXPECT_EQ(t.GetBlueTarget()->GetSplineType(), c.type);
            EXPECT_TRUE(hostState().reports.empty());
        } else {
            // A refused text leaves no curve behind, not even from the values read before the
            // fault.
            EXPECT_EQ(t.GetRedTarget(), nullptr);
            EXPECT_EQ(lastReport().message, c.message);
            EXPECT_EQ(lastReport().err, 2);
            EXPECT_EQ(lastReport().file, kBrevonTargetOldSource);
        }
    }
    // A count of 4 resampled to 11 points follows the straight lines between its values.
    BrevonTarget_old t;
    ASSERT_EQ(t.ReadTargetFromTextData("4 0 0.2 0.6 1"), 0);
    const std::vector<double> y = ys(t.GetRedTarget());
    // Point 5 lies at 0.5, halfway between the second value at 1/3 and the third at 2/3: (0.2 +
    // 0.6) / 2 = 0.4. Point 9 lies at 0.9, and 0.9 * 3 = 2.7, so it is seven tenths of the way
    // from 0.6 to 1.
    EXPECT_NEAR(y[5], 0.4, 1e-6);
    EXPECT_NEAR(y[9], 0.6 + 0.4 * 0.7, 1e-6);
}

TEST_F(CurvantLegacyTarget, OpenFailures)
{
    BrevonTarget_old t;
    // No path has been set yet.
    EXPECT_EQ(t.OpenTarget(), kCMFileNotFound);
    t.SetCFURL(path("missing.txt"));
    // A missing text file gives 1 and a report, whereas a missing profile, checked last in this
    // test, gives kCMFileNotFound.
    EXPECT_EQ(t.OpenTarget(), 1);
    EXPECT_EQ(lastReport().message, "BrevonTarget_old::ReadTargetFromText - error opening Target.txt");
    EXPECT_EQ(lastReport().line, 454);
    // Short names are opened as profiles and never read before their start.
    t.SetCFURL(writeText("a", "3 0 0.5 1"));
    // The content would do as a text target, but without the .txt ending it is opened as a profile
    // and refused.
    EXPECT_EQ(t.OpenTarget(), kCMProfileError);
    t.SetCFURL(path("nothing.tgt"));
    EXPECT_EQ(t.OpenTarget(), kCMFileNotFound);
}

TEST_F(CurvantLegacyTarget, WritesWhatTheCurrentReaderReads)
{
    // Declared before the writer, so it outlives it; the setters get only the bare pointer. Moving
    // the middle point from 0.5 to 0.3 makes the curve differ from a straight line, which a lost
    // curve could otherwise pass for.
    auto curve = GammaTargetCurve(1.0, 5);
    curve->SetY(2, 0.3);
    BrevonTarget_old writer;
    writer.SetCFURL(path("t.tgt"));
    writer.SetRedTarget(curve.get());
    writer.SetGreenTarget(curve.get());
    writer.SetBlueTarget(curve.get());
    writer.SetCurveGamma(-1.0);
    // A negative temperature must survive the round trip with its sign.
    writer.SetWhitePointKelvin(-5000);
    writer.SetWhiteLuminance(120.5);
    writer.SetWhitePoint({0.95, 1.0, 1.09});
    // CreateTarget() has to come before the write, as it makes the file or opens the existing one.
    // IsDisplayTarget() answers 1 until CloseTarget().
    ASSERT_EQ(writer.CreateTarget(), 0);
    ASSERT_EQ(writer.WriteTarget(), 0);
    EXPECT_EQ(writer.IsDisplayTarget(), 1);
    EXPECT_EQ(writer.CloseTarget(), 0);
    EXPECT_EQ(writer.IsDisplayTarget(), 0);

    BrevonTarget current;
    current.SetPath(path("t.tgt").c_str());
    ASSERT_EQ(current.OpenTarget(), 0);
    ASSERT_EQ(current.ReadTarget(), 0);
    EXPECT_EQ(current.GetWhitePointKelvin(), -5000);
    // Exact equality holds because 120.5 fits a whole part and a fraction of 65536ths. The black
    // luminance was never set and reads back as -1.
    EXPECT_EQ(current.GetWhiteLuminance(), 120.5);
    EXPECT_EQ(current.GetBlackLuminance(), -1.0);
    // Samples have 16 bits, a step of about 0.000015, so the tolerance covers the rounding.
    EXPECT_NEAR(current.GetRedTarget()->GetY(2), 0.3, 1e-4);

    BrevonTarget_old reader;
    reader.SetCFURL(path("t.tgt"));
    ASSERT_EQ(reader.OpenTarget(), 0);
    ASSERT_EQ(reader.ReadTarget(), 0);
    EXPECT_EQ(reader.GetWhitePointKelvin(), -5000);
    EXPECT_EQ(reader.GetWhiteLuminance(), 120.5);
    EXPECT_NEAR(reader.GetWhitePoint().Z, 1.09, 1e-4);
    EXPECT_EQ(reader.PD_GetVersion(), 1u);
    EXPECT_EQ(reader.GetBlueTarget()->GetNumberOfPoints(), 5);
    EXPECT_NEAR(reader.GetBlueTarget()->GetY(2), 0.3, 1e-4);
    EXPECT_EQ(reader.GetCurveGamma(), -1.0);

    // Writing again over the file opens it and updates it in place.
    writer.SetCurveGamma(2.2);
    ASSERT_EQ(writer.CreateTarget(), 0);
    // The test does not close the writer after this, so WriteCurve() itself must bring the file up
    // to date for the next reader.
    ASSERT_EQ(writer.WriteCurve(), 0);
    BrevonTarget_old again;
    again.SetCFURL(path("t.tgt"));
    ASSERT_EQ(again.OpenTarget(), 0);
    ASSERT_EQ(again.ReadTarget(), 0);
    // 2.2 * 256 = 563.2 is stored as 563, so 2.19921875 comes back. A gamma read from a profile is
    // turned into a curve of 11 points.
    EXPECT_DOUBLE_EQ(again.GetCurveGamma(), 563.0 / 256.0);
    EXPECT_EQ(again.GetRedTarget()->GetNumberOfPoints(), 11);
}

TEST_F(CurvantLegacyTarget, ReadsCountsFromTheTagSize)
{
    struct Case {
        const char* name;
        Bytes red;
        Bytes others;
        int16_t result;
        int points;
        double curveGamma;
    };
    Bytes gamma18 = curvWithCount(1, 1);
    storeBE16(gamma18.data() + 12, 0x01CC);
    // The number of values comes from the tag size, so the count fields are wrong on purpose in
    // several cases. No values at all mean a straight line with gamma 1.0 and 3 points. One value
    // is a gamma: 0x01CC is 460 / 256 = 1.796875. Five are kept, and 256 become 11 points. A tag
    // of 10 bytes is shorter than its 12-byte head, and three green values do not match five red
    // ones; both are refused.
    const std::vector<Case> cases = {
        // The count field says 99; the size holds one value: the gamma form.
        {"gamma", [&] { Bytes b = gamma18; storeBE32(b.data() + 8, 99); return b; }(), gamma18, 0, 11, 0x01CC / 256.0},
        {"empty", curvWithCount(7, 0), curvWithCount(7, 0), 0, 3, 1.0},
        {"five", curvWithCount(0, 5), curvWithCount(5, 5), 0, 5, -1.0},
        {"resampled", curvWithCount(256, 256), curvWithCount(256, 256), 0, 11, -1.0},
        {"no head", Bytes(10, 0), curvWithCount(5, 5), kOldTargetBadTag, 0, 2.2},
        {"short green", curvWithCount(5, 5), curvWithCount(3, 3), kOldTargetBadTag, 0, 2.2},
    };
    for (const Case& c : cases) {
        hostState().reports.clear();
        const std::string p = writeProfile(std::string(c.name) + ".icc", 0x02100000, sig("mntr"),
                                           {{"rTRC", c.red}, {"gTRC", c.others}, {"bTRC", c.others}});
        BrevonTarget_old t;
        t.SetCFURL(p);
        ASSERT_EQ(t.OpenTarget(), 0);
        EXPECT_EQ(t.ReadTarget(), c.result) << c.name;
        EXPECT_DOUBLE_EQ(t.GetCurveGamma(), c.curveGamma) << c.name;
        if (c.result == 0) {
            ASSERT_NE(t.GetBlueTarget(), nullptr);
            EXPECT_EQ(t.GetBlueTarget()->GetNumberOfPoints(), c.points) << c.name;
        } else {
            // The short green case has a sound red tag, yet no red curve remains: the three are
            // accepted together or not at all.
            EXPECT_EQ(t.GetRedTarget(), nullptr);
            EXPECT_EQ(lastReport().line, 1068);
            EXPECT_EQ(lastReport().err, c.result);
        }
    }
}

TEST_F(CurvantLegacyTarget, RefusedProfilesAndMissingCurves)
{
    const Bytes curv = curvWithCount(1, 1);
    struct Case {
        uint32_t version;
        uint32_t deviceClass;
        std::vector<std::pair<const char*, Bytes>> tags;
        int16_t result;
        int64_t hostText; // of the report; 0: a message report
    };
    // A version 1 profile and a printer profile are refused with host texts of their own, 30 and
    // 31. The last two lack the red and the blue curve and give 130 with a composed message.
    const std::vector<Case> cases = {
        {0x01000000, sig("mntr"), {{"rTRC", curv}}, 1, 30},
        {0x02000000, sig("prtr"), {{"rTRC", curv}}, 1, 31},
        {0x02000000, sig("mntr"), {{"gTRC", curv}}, 130, 0},
        {0x02000000, sig("mntr"), {{"rTRC", curvWithCount(5, 5)}, {"gTRC", curvWithCount(5, 5)}}, 130, 0},
    };
    for (const Case& c : cases) {
        hostState().reports.clear();
        BrevonTarget_old t;
        t.SetCFURL(writeProfile("p.icc", c.version, c.deviceClass, c.tags));
        ASSERT_EQ(t.OpenTarget(), 0);
        EXPECT_EQ(t.ReadTarget(), c.result);
        ASSERT_EQ(hostState().reports.size(), 1u);
        EXPECT_EQ(lastReport().id, c.hostText);
        if (c.hostText == 0) {
            // The stage tells how far the read came. With one tag, the green one, it stops at red,
            // stage 6; with red and green it gets as far as blue, stage 12.
            const std::string stage = c.tags.size() == 1 ? "6" : "12";
            EXPECT_EQ(lastReport().message, "Cannot read the target (" + stage + ") [" + path("p.icc") + "]");
        }
    }
    // Without a profile: stage 1, and no file name to tell.
    BrevonTarget_old none;
    EXPECT_EQ(none.ReadTarget(), kCMParamError);
    EXPECT_EQ(lastReport().message, "Cannot read the target (1) [??Unknown File Name??]");
}

TEST_F(CurvantLegacyTarget, SaveUsesSinglePrecisionLuminancesAndReportsFailures)
{
    CCalG gamma;
    ASSERT_EQ(gamma.CreateDefault(), 0);
    gamma.mLuminanceMode = 1;
    gamma.SetTargetFileWhiteLuminance(120.3);
    gamma.SetTargetFileBlackLuminance(0.35);
    BrevonTarget_old t;
    t.SetCFURL(path("save.tgt"));
    ASSERT_EQ(t.SaveTargetFile(&gamma), 0);
    // Saving writes the rounded value back into the object: 120.3 becomes 120.30000305, the
    // nearest single-precision number.
    EXPECT_EQ(gamma.GetTargetFileWhiteLuminance(), double(float(120.3)));
    EXPECT_EQ(gamma.GetTargetFileBlackLuminance(), double(float(0.35)));
    BrevonTarget_old reader;
    reader.SetCFURL(path("save.tgt"));
    ASSERT_EQ(reader.OpenTarget(), 0);
    ASSERT_EQ(reader.ReadTarget(), 0);
    // The expected value takes the same route as the file, through a whole part and a fraction:
    // 120 and 19661 / 65536. This allows an exact comparison.
    const U16Pair white = toU16Pair(double(float(120.3)));
    EXPECT_EQ(reader.GetWhiteLuminance(), fromU16Pair(white.integer, white.fraction));

    // Visual mode: neither luminance, and the object is told so.
    gamma.mLuminanceMode = 0;
    ASSERT_EQ(t.SaveCurveFile(&gamma), 0);
    ASSERT_EQ(t.SaveTargetFile(&gamma), 0);
    // Minus one marks a luminance as not measured and replaces the value left by the first save.
    EXPECT_EQ(gamma.GetTargetFileWhiteLuminance(), -1.0);

    // A file that cannot be made is the result, not the close that follows.
    hostState().reports.clear();
    t.SetCFURL(path("no/such/folder/x.tgt"));
    EXPECT_EQ(t.SaveTargetFile(&gamma), kCMIoError);
    EXPECT_EQ(lastReport().message, "Cannot write the target (" + path("no/such/folder/x.tgt") + ")");
    EXPECT_EQ(lastReport().line, 712);
    // An existing file that is no profile is not written over.
    t.SetCFURL(writeText("notes.crv", "hello"));
    EXPECT_EQ(t.SaveCurveFile(&gamma), kCMProfileError);
}

TEST_F(CurvantLegacyTarget, NamesAndRampEntries)
{
    BrevonTarget_old t;
    // With no path set, the answer is the method's own name, whereas GetTargetName() gives an
    // empty text.
    EXPECT_EQ(t.GetTargetPath(), "BrevonTarget_old::GetTargetPath");
    EXPECT_EQ(t.GetTargetName(), "");
    t.SetCFURL("/home/me/Targets/a:b.tgt");
    EXPECT_EQ(t.GetTargetName(), "a:b.tgt");
    // The path takes the old Mac form: colons part the folders, the leading slash goes, and a
    // colon inside a name turns into a slash.
    EXPECT_EQ(t.GetTargetPath(), "home:me:Targets:a/b.tgt");

    // Every output takes the entry at the red count, whatever the other counts say.
    CMColorparType block{};
    auto put = [&](std::size_t off, int32_t v) { storeHost<int32_t>(block.bytes + off, v); };
    // An entry is three 4-byte values, X, Y and Z, and the offset of 4 selects Y. The number
    // stored names its place: ramp 3, entry 1 holds 301.
    for (int ramp = 0; ramp < 4; ++ramp)
        for (int e = 0; e < 64; ++e)
            put(privblock::kUncRamps + ramp * privblock::kRampBytes + e * 12 + 4, X2Fix(ramp * 100 + e));
    xyzColor r{}, g{}, b{}, w{};
    struct Case {
        int32_t red;
        int32_t result;
    };
    // A count of 2 selects entry 1, so red Y is 1, green 101 and white 301; 64 reaches the last
    // entry. Zero has a result of its own, 888, and counts outside 0 to 64 give 2.
    for (const Case c : {Case{2, 0}, Case{64, 0}, Case{0, 888}, Case{65, 2}, Case{-1, 2}}) {
        // Only the red count is filled in. The other three stay 0, so a lookup that used them
        // would not find these entries.
        put(privblock::kUncCounts, c.red);
        EXPECT_EQ(PD_GetRGBWByRedCount(&block, &r, &g, &b, &w), c.result) << c.red;
        if (c.result == 0) {
            EXPECT_NEAR(r.Y, c.red - 1, 1e-4);
            EXPECT_NEAR(g.Y, 100 + c.red - 1, 1e-4);
            EXPECT_NEAR(w.Y, 300 + c.red - 1, 1e-4);
        }
    }
    // This target has a path but was never read, so it has no block to look in.
    EXPECT_EQ(t.PD_GetRGBW(&r, &g, &b, &w), 88);
}
