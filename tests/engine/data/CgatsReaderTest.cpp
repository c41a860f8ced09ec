/*
 * Feeds small CGATS texts to the reader and checks the resulting CollectData, then checks two
 * tokenizer functions directly. Most tests build the text as a string and pass it through
 * ReadText, which returns the reader's status together with the filled set; the status is tested
 * before the entries are trusted. Spectral generates the spectral inputs, whose flat 50% curve
 * makes the expected colour easy to predict. One test goes through a temporary folder instead,
 * because CollectTheData and CreateSpectrum take paths. Each test makes its own input, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/data/CgatsReader.h"
#include "engine/data/CgatsTokenizer.h"
#include "engine/data/CollectData.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

struct Read {
    std::unique_ptr<CollectData> set = std::make_unique<CollectData>();
    short status = 0;
    CollectData& operator*() { return *set; }
    CollectData* operator->() { return set.get(); }
};

Read ReadText(const std::string& text)
{
    Read r;
    // The reader wants the address of a pointer, so it gets a local copy; ownership stays with
    // r.set.
    CollectData* p = r.set.get();
    r.status = CollectTheDataBuffer(text.data(), int(text.size()), &p);
    return r;
}

std::string Spectral(bool percent, int step)
{
    std::string names, values;
    int n = 0;
    // Step 10 gives 36 bands ending at 730. Step 20 gives 18 ending at 720, because 740 is past
    // the limit.
    for (int nm = 380; nm <= 730; nm += step, ++n) {
        names += " R_" + std::to_string(nm);
        values += percent ? " 50.0" : " 0.5";
    }
    return "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID" + names + "\nEND_DATA_FORMAT\nBEGIN_DATA\n1" + values +
           "\n2" + values + "\nEND_DATA\n";
}

}  // namespace

TEST(CgatsReader, SampleNamesAndPositionsWithRgbDevice)
{
    // The ids 7 to 9 differ from the row positions on purpose: with SAMPLE_NAME present the name
    // comes from that column and sampleNumber is the row index 0 to 2.
    auto r = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_NAME RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                      "BEGIN_DATA\n7 A1 255 0 0\n8 A2 0 255 0\n9 A3 0 0 255\nEND_DATA\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r->mCount, 3);
    EXPECT_STREQ(r->mEntries[1].name, "A2");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r->mEntries[i].sampleNumber, i);
    EXPECT_EQ(r->mDataSpace, kSigRGB);
    EXPECT_EQ(r->mNumChannels, 3);
    EXPECT_EQ(r->mPCS, kSigNone);
    EXPECT_EQ(r->mEntries[1].device[1], 255);
    EXPECT_STREQ(r->mChannelNames[2], "RGB_B");
}

TEST(CgatsReader, SampleIdBeforeSampleLocGivesNumbersFromZero)
{
    // With SAMPLE_LOC after it, SAMPLE_ID does supply the number. Ids starting at 1 or above are
    // lowered by one, so 5, 6, 7 become 4, 5, 6, while ids that start at 0 stay as they are.
    struct Case {
        const char* ids[3];
        int expected[3];
    } cases[] = {{{"1", "2", "3"}, {0, 1, 2}}, {{"0", "1", "2"}, {0, 1, 2}}, {{"5", "6", "7"}, {4, 5, 6}}};
    for (const Case& c : cases) {
        std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
        for (int i = 0; i < 3; ++i)
            text += std::string(c.ids[i]) + " L" + std::to_string(i) + " 50 1 2\n";
        auto r = ReadText(text + "END_DATA\n");
        ASSERT_EQ(r.status, 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r->mEntries[i].sampleNumber, c.expected[i]) << c.ids[0];
            // A char, not "L": GCC 12 bug 105329 (-Wrestrict) at -O3.
            EXPECT_EQ(r->mEntries[i].name, 'L' + std::to_string(i));
        }
        EXPECT_EQ(r->mDataSpace, kSigLab);
        EXPECT_GT(r->mEntries[0].xyz.Y, 0);   // XYZ derived from L*a*b* for Lab-only sets
    }
}

TEST(CgatsReader, KeywordColumns)
{
    // Two KEYWORD lines but one counted keyword: SAMPLE_LOC is a known column and supplies the
    // name, while INK_DENSITY becomes an extra channel after the four inks, at index 4. The data
    // space stays CMYK although there are five channels.
    auto r = ReadText("KEYWORD \"SAMPLE_LOC\"\nKEYWORD\tINK_DENSITY\nBEGIN_DATA_FORMAT\n"
                      "SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K INK_DENSITY\nEND_DATA_FORMAT\n"
                      "BEGIN_DATA\nA1 10 20 30 40 1.25\nEND_DATA\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_STREQ(r->mEntries[0].name, "A1");
    EXPECT_EQ(r->mNumKeywords, 1);
    EXPECT_EQ(r->mNumChannels, 5);
    EXPECT_STREQ(r->mChannelNames[4], "INK_DENSITY");
    EXPECT_FLOAT_EQ(r->mEntries[0].device[4], 1.25f);
    EXPECT_EQ(r->mDataSpace, kSigCMYK);
}

TEST(CgatsReader, SpectraAsFractionsOrPercentGiveTheSameSet)
{
    auto fractions = ReadText(Spectral(false, 10));
    auto percent = ReadText(Spectral(true, 10));
    ASSERT_EQ(fractions.status, 0);
    ASSERT_EQ(percent.status, 0);
    // Pointers, because Read holds a unique_ptr and cannot be copied into the list.
    for (auto* r : {&fractions, &percent}) {
        const G_COLOR& e = (*r)->mEntries[0];
        EXPECT_TRUE((*r)->mHasSpectrum);
        EXPECT_EQ((*r)->mDataSpace, kSigLab);
        EXPECT_EQ(e.spectrum.start, 380);
        EXPECT_EQ(e.spectrum.end, 730);
        EXPECT_EQ(e.spectrum.step, 10);
        // Index 35 is the 730 nm band, (730 - 380) / 10. Values are held in percent, so the file's
        // 0.5 must arrive as 50. A flat half-reflecting curve is neutral, hence Y near 50 and a*
        // near 0.
        EXPECT_DOUBLE_EQ(e.spectrum.values[35], 50.0);
        EXPECT_NEAR(e.xyz.Y, 50.0, 1.0);
        EXPECT_NEAR(e.lab.a, 0.0, 1.5);
    }
    EXPECT_NEAR(fractions->mEntries[1].xyz.Y, percent->mEntries[1].xyz.Y, 1e-3);
    EXPECT_NEAR(fractions->mEntries[1].lab.L, percent->mEntries[1].lab.L, 1e-3);
}

TEST(CgatsReader, TwentyNanometreSpectraAreStoredInTenNanometreSteps)
{
    auto r = ReadText(Spectral(true, 20));
    ASSERT_EQ(r.status, 0);
    const SPECTRUM& s = r->mEntries[0].spectrum;
    EXPECT_EQ(s.step, 10);
    EXPECT_EQ(s.start, 380);
    // The 18 samples have 17 gaps, and each gap gains one midpoint: 18 + 17 = 35.
    EXPECT_EQ(SpectralCount(s), 35);   // 380..720 from 18 samples
}

TEST(CgatsReader, XyzOnlyLabRelativeToBrightestAboveHundred)
{
    // Y of 120 exceeds 100, so the brightest patch itself becomes the white. The tight limit on a*
    // shows that its X is used too: D50 scaled to Y 120 has X near 115.7 instead of 115, which
    // would put a* near -1.
    auto bright = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                           "1 20 21 22\n2 115 120 99\nEND_DATA\n");
    ASSERT_EQ(bright.status, 0);
    EXPECT_EQ(bright->mDataSpace, kSigXYZ);
    EXPECT_FLOAT_EQ(bright->mEntries[1].lab.L, 100.0f);
    EXPECT_NEAR(bright->mEntries[1].lab.a, 0.0f, 1e-3);

    // Nothing is above 100 here, so L* is relative to D50, whose XYZ is the first row. Y of 95
    // then gives L* of about 98.
    auto dim = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                        "1 96.422 100 82.521\n2 92 95 78\nEND_DATA\n");
    ASSERT_EQ(dim.status, 0);
    EXPECT_NEAR(dim->mEntries[0].lab.L, 100.0f, 1e-3);
    EXPECT_LT(dim->mEntries[1].lab.L, 99.0f);
}

TEST(CgatsReader, ColourCountsAndSingleLetterFields)
{
    auto six = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID CLR_1 CLR_2 CLR_3 CLR_4 CLR_5 CLR_6 LAB_L LAB_A LAB_B\n"
                        "END_DATA_FORMAT\nBEGIN_DATA\n1 1 2 3 4 5 6 50 0 0\nEND_DATA\n");
    ASSERT_EQ(six.status, 0);
    EXPECT_EQ(six->mDataSpace, kSig6CLR);
    EXPECT_EQ(six->mNumChannels, 6);
    // Channel names are normalised: CLR_1 in the file is stored as CLR1.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(six->mChannelNames[c], "CLR" + std::to_string(c + 1));
    EXPECT_EQ(six->mEntries[0].device[5], 6);
    // The measurements of an n-colour set stay reachable.
    EXPECT_EQ(six->mPCS, kSigLab);
    LABCol lab;
    EXPECT_EQ(six->mLAB_Entry(0, &lab), 0);

    // Single letters are accepted as CMYK fields and stored under the full names, so lookups by
    // channel name work for both spellings.
    auto cmyk = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID C M Y K\nEND_DATA_FORMAT\nBEGIN_DATA\n1 10 20 30 40\nEND_DATA\n");
    ASSERT_EQ(cmyk.status, 0);
    EXPECT_EQ(cmyk->mDataSpace, kSigCMYK);
    EXPECT_EQ(cmyk->mNumChannels, 4);
    EXPECT_STREQ(cmyk->mChannelNames[0], "CMYK_C");
    EXPECT_STREQ(cmyk->mChannelNames[3], "CMYK_K");
    EXPECT_EQ(cmyk->mEntries[0].device[3], 40);
}

TEST(CgatsReader, CommentLinesAndShortDataLines)
{
    auto r = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                      "# a comment\n1 1 2 3\n#\n2 4 5\n3 7 8 9\nEND_DATA\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r->mCount, 3);
    // A short line takes its missing value from the start of the next line.
    EXPECT_EQ(r->mEntries[1].device[2], 3);
    // Borrowing the 3 does not consume it: the next row is still read from its own start.
    // Otherwise 7 would be taken as its id and 8 would land here.
    EXPECT_EQ(r->mEntries[2].device[0], 7);
}

TEST(CgatsReader, FilesAndInvertedFiles)
{
    TempFolder folder;
    const std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 1 2 3\nEND_DATA\n";
    // Complementing a byte twice restores it, so both files carry the same single row and must
    // read alike.
    std::string inverted = text;
    for (char& c : inverted)
        c = char(~c);
    WriteFile(folder.file("plain.txt"), text);
    WriteFile(folder.file("chart.CieX"), inverted);
    WriteFile(folder.file("empty.txt"), "ORIGINATOR none\n");
    WriteFile(folder.file("cut.txt"), "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R");
    for (const char* name : {"plain.txt", "chart.CieX"}) {
        auto set = std::make_unique<CollectData>();
        CollectData* p = set.get();
        ASSERT_EQ(CollectTheData(folder.file(name).c_str(), &p), 0) << name;
        ASSERT_EQ(set->mCount, 1);
        EXPECT_EQ(set->mEntries[0].device[2], 3);
    }
    struct Case {
        const char* name;
        // A missing file and a format section that is cut off fail, but a readable file without
        // any data section returns 0. The same text given as a buffer returns -1 below, so the two
        // entry points need separate checks.
        short status;
    } cases[] = {{"missing.txt", -1}, {"cut.txt", -1}, {"empty.txt", 0}};
    for (const Case& c : cases) {
        auto set = std::make_unique<CollectData>();
        CollectData* p = set.get();
        EXPECT_EQ(CollectTheData(folder.file(c.name).c_str(), &p), c.status) << c.name;
    }
    std::string noData = "ORIGINATOR none\n";
    auto set = std::make_unique<CollectData>();
    CollectData* p = set.get();
    EXPECT_EQ(CollectTheDataBuffer(noData.data(), int(noData.size()), &p), -1);

    WriteFile(folder.file("light.txt"), Spectral(true, 10));
    // The caller owns the returned spectrum. A null pointer reports both a missing file and one
    // without spectra.
    std::unique_ptr<SPECTRUM> light(CreateSpectrum(folder.file("light.txt").c_str()));
    ASSERT_TRUE(light);
    EXPECT_EQ(light->end, 730);
    EXPECT_EQ(CreateSpectrum(folder.file("missing.txt").c_str()), nullptr);
    EXPECT_EQ(CreateSpectrum(folder.file("empty.txt").c_str()), nullptr);
}

TEST(CgatsReader, OversizedInputStaysWithinTheRecords)
{
    std::string names, values;
    for (int k = 0; k < 300; ++k) {
        names += " CUSTOM_" + std::to_string(k) + std::string(80, 'x');
        values += " 1";
    }
    std::string longName(200, 'N');
    // Each part pushes at a fixed-size field: 300 long column names at the channels, 200
    // characters at the name, and R_99999 at the spectrum, which in 10 nm steps from 380 would
    // need nearly ten thousand bands. The name is cut to leave room for its terminator.
    auto r = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID" + names + " R_380 R_390 R_99999\nEND_DATA_FORMAT\nBEGIN_DATA\n" +
                      longName + values + " 1 2 3\nEND_DATA\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_LE(r->mNumChannels, kDeviceChannels);
    EXPECT_EQ(std::string(r->mEntries[0].name).size(), size_t(kNameSize - 1));
    EXPECT_LE(SpectralCount(r->mEntries[0].spectrum), kSpectrumCapacity);

    // One spectral name has no step: no spectral frame, nothing stored.
    auto single = ReadText("BEGIN_DATA_FORMAT\nSAMPLE_ID R_380\nEND_DATA_FORMAT\nBEGIN_DATA\n1 5\nEND_DATA\n");
    EXPECT_EQ(single.status, 0);
}

TEST(CgatsTokenizer, EqualStringAndGetThisString)
{
    // The first string is matched as a prefix of the second, with case respected, so an empty
    // first string matches anything.
    struct Equal {
        const char *a, *b;
        int expected;
    } equal[] = {{"RGB", "RGB_R", 1}, {"LAB_L", "Lab_L", 0}, {"", "XYZ", 1}, {"CMYK_C", "CMYK_M", 0}};
    for (const Equal& c : equal)
        EXPECT_EQ(EqualString(c.a, c.b), c.expected) << c.a << " " << c.b;

    // Quotes and a trailing blank inside them are dropped. An unquoted value ends at the first
    // blank, but a tab stays in it. A result of 1 means the keyword was found, even if its value
    // is empty.
    struct Value {
        const char* line;
        const char* expected;
    } values[] = {{"ORIGINATOR \"Quello Lab \"\n", "Quello Lab"},
                  {"ORIGINATOR first second\n", "first"},
                  {"ORIGINATOR a\tb\n", "a\tb"},
                  {"ORIGINATOR", ""}};
    for (const Value& c : values) {
        unsigned char out[64];
        EXPECT_EQ(GetThisString(c.line, reinterpret_cast<const unsigned char*>("ORIGINATOR"), out, sizeof out), 1);
        EXPECT_STREQ(reinterpret_cast<char*>(out), c.expected) << c.line;
    }
    // Four bytes hold three characters and the terminator.
    unsigned char small[4];
    GetThisString("KEYWORD LONGVALUE", reinterpret_cast<const unsigned char*>("KEYWORD"), small, sizeof small);
    EXPECT_STREQ(reinterpret_cast<char*>(small), "LON");
    EXPECT_EQ(GetThisString("OTHER x", reinterpret_cast<const unsigned char*>("KEYWORD"), small, sizeof small), 0);
}
