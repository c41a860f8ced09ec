/*
 * Saves small measurement sets through the three forms of mSave and the two colour-name writers,
 * then checks the files against expected text, in whole or by fragment, and the return codes
 * against fixed numbers. Fill builds the sets from literal patches, and ReadBack loads a saved
 * file again, so a change in either a writer or the reader can break the same test. Saving can
 * alter the set itself, for instance its empty control codes, so one save may change what the next
 * one finds. Each test writes into a TempFolder of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"
#include "tests/engine/data/DataTestSupport.h"
#include "tests/support/CallerLocale.h"

using namespace datatest;

namespace {

// Fills a frame with a ramp that climbs by 0.5 per band, so a value can be named by its index:
// level 20 gives 21.5 at index 3. Start, end and step go in first because SpectralCount gets the
// number of bands from them.
void SetSpectrum(G_COLOR& e, int start, int end, int step, double level)
{
    e.spectrum.start = start;
    e.spectrum.end = end;
    e.spectrum.step = step;
    for (int k = 0; k < SpectralCount(e.spectrum); ++k)
        e.spectrum.values[k] = level + k * 0.5;
}

// The caller owns the new set. The result is taken from set, not from p, so CollectTheData has to
// fill the object it was given. ASSERT macros can't be used in a function that returns a value, so
// a failed read carries on, and mCount needs checking before entries are indexed.
std::unique_ptr<CollectData> ReadBack(const std::string& path)
{
    auto set = std::make_unique<CollectData>();
    CollectData* p = set.get();
    EXPECT_EQ(CollectTheData(path.c_str(), &p), 0);
    return set;
}

}  // namespace

TEST(CollectDataWriters, MinimalRgbFileBytesAndReadBack)
{
    TempFolder folder;
    CollectData set;
    // With no PCS the file holds four fields: the name, R, G and B. Numbers take two decimals and
    // at least five characters, so 0 is padded with a space and 255.00 isn't.
    Fill(set, kSigRGB, kSigNone, 3, {{{255, 128, 0}}, {{1.5f, 2, 3}}});
    const std::string path = folder.file("rgb.txt");
    ASSERT_EQ(set.mSave(path.c_str()), 0);
    EXPECT_EQ(ReadFile(path),
              "Teskaro Reference File\nNUMBER_OF_FIELDS\t4\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\r"
              "END_DATA_FORMAT\n\nBEGIN_DATA\nC0\t255.00\t128.00\t 0.00\nC1\t 1.50\t 2.00\t 3.00\nEND_DATA\n");
    auto back = ReadBack(path);
    ASSERT_EQ(back->mCount, 2);
    EXPECT_STREQ(back->mEntries[1].name, "C1");
    EXPECT_EQ(back->mEntries[1].sampleNumber, 1);
    EXPECT_FLOAT_EQ(back->mEntries[1].device[0], 1.5f);
}

TEST(CollectDataWriters, MinimalFileOfMeasurementsAndRefusals)
{
    TempFolder folder;
    CollectData lab;
    // The seven fields are the name, XYZ and L*a*b*; this form leaves the CMYK values out. Fill
    // sets no XYZ, so the save derives it: L* 100 with a* and b* at 0 becomes the D50 white, 96.42
    // 100.00 82.52.
    Fill(lab, kSigCMYK, kSigLab, 4, {{{0, 0, 0, 0}, {100, 0, 0}}});
    ASSERT_EQ(lab.mSave(folder.file("lab.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(folder.file("lab.txt")),
              "Teskaro Reference File\nNUMBER_OF_FIELDS\t7\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\t"
              "LAB_A\tLAB_B\nEND_DATA_FORMAT\n\nBEGIN_DATA\nC0\t96.42\t100.00\t82.52\t100.00\t 0.00\t 0.00\nEND_DATA\n");

    CollectData cmy, empty;
    Fill(cmy, kSigCMY, kSigNone, 3, {{{1, 2, 3}}});
    // The refusals differ in what they leave on disk. The CMY set is turned down after the title
    // line is written, so a one-line file remains. The set without entries is turned down before a
    // file exists, and a missing folder gives -1.
    EXPECT_EQ(cmy.mSave(folder.file("cmy.txt").c_str()), -32765);
    EXPECT_EQ(ReadFile(folder.file("cmy.txt")), "Teskaro Reference File\n");
    EXPECT_EQ(empty.mSave(folder.file("none.txt").c_str()), -32761);
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.txt")));
    EXPECT_EQ(lab.mSave((folder.file("no/such/folder.txt")).c_str()), -1);
}

TEST(CollectDataWriters, CmykFileWithoutSpectra)
{
    TempFolder folder;
    CollectData set;
    // One patch has both a control code and a name, one lacks the code and one lacks the name. The
    // named patches are numbered 1 and 2 in the file, while the nameless third writes its
    // sampleNumber twice, as 0002 in SAMPLE_ID and as 2 in SAMPLE_LOC.
    Fill(set, kSigCMYK, kSigLab, 4,
         {{{0, 0, 0, 0}, {95, 0, 1}, "W", "P1"}, {{100, 0, 0, 0}, {55, -37, -50}, "", "P2"}, {{10, 20, 30, 40}, {50, 1, 2}, "BK"}});
    for (int i = 0; i < 3; ++i)
        set.mEntries[i].xyz = {float(i), 2, 3};
    const std::string path = folder.file("cmyk.txt");
    ASSERT_EQ(set.mSave(path.c_str(), true), 0);
    EXPECT_EQ(ReadFile(path),
              "Teskaro Reference File\n\nKEYWORD\tSAMPLE_LOC\nKEYWORD\tCONTROL\nPATCHES 3\n\nNUMBER_OF_FIELDS\t13\n"
              "BEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_LOC\tCONTROL\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tXYZ_X\tXYZ_Y\tXYZ_Z\t"
              "LAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n\nBEGIN_DATA\n"
              "1\tP1\tW\t  0\t  0\t  0\t  0\t 0.00\t 2.00\t 3.00\t95.00\t 0.00\t 1.00\n"
              "2\tP2\tN\t100\t  0\t  0\t  0\t 1.00\t 2.00\t 3.00\t55.00\t-37.00\t-50.00\n"
              "0002\t2\tBK\t 10\t 20\t 30\t 40\t 2.00\t 2.00\t 3.00\t50.00\t 1.00\t 2.00\nEND_DATA\n");
    auto back = ReadBack(path);
    ASSERT_EQ(back->mCount, 3);
    EXPECT_STREQ(back->mEntries[1].name, "P2");
    EXPECT_FLOAT_EQ(back->mEntries[1].device[0], 100);   // an empty control code keeps its column
    EXPECT_STREQ(back->mEntries[2].control, "BK");
    EXPECT_EQ(back->mEntries[0].sampleNumber, 0);
    EXPECT_EQ(back->mEntries[2].sampleNumber, 1);   // 0002 reads as 2, less one
}

TEST(CollectDataWriters, SpectralCmykFileRoundTripsByteForByte)
{
    TempFolder folder;
    CollectData set;
    Fill(set, kSigCMYK, kSigLab, 4, {{{0, 0, 0, 0}, {}, "", "A1"}, {{100, 0, 0, 0}, {}, "LC", "A2"}});
    set.mHasSpectrum = true;
    SetSpectrum(set.mEntries[0], 380, 730, 10, 80);
    SetSpectrum(set.mEntries[1], 380, 730, 10, 20);
    set.mSpectralToXYZ();
    const std::string first = folder.file("first.txt"), second = folder.file("second.txt");
    ASSERT_EQ(set.mSave(first.c_str(), false), 0);
    EXPECT_STREQ(set.mEntries[0].control, "N");   // empty control codes become "N"
    const std::string bytes = ReadFile(first);
    EXPECT_NE(bytes.find("CMYK_K\tR_380\tR_390\t"), std::string::npos);
    EXPECT_NE(bytes.find("R_730\tXYZ_X\t"), std::string::npos);
    EXPECT_NE(bytes.find("1\tA1\tN\t  0\t  0\t  0\t  0\t80.0000\t80.5000\t"), std::string::npos);

    // The reader integrates XYZ from the spectra itself; from then on the file is stable.
    auto back = ReadBack(first);
    ASSERT_EQ(back->mCount, 2);
    EXPECT_TRUE(back->mHasSpectrum);
    EXPECT_DOUBLE_EQ(back->mEntries[1].spectrum.values[3], 21.5);
    EXPECT_EQ(back->mEntries[1].device[0], 100);
    EXPECT_STREQ(back->mEntries[1].control, "LC");
    ASSERT_EQ(back->mSave(second.c_str(), false), 0);
    auto again = ReadBack(second);
    const std::string third = folder.file("third.txt");
    ASSERT_EQ(again->mSave(third.c_str(), false), 0);
    // The second and third files are compared, not the first: its XYZ was computed in memory,
    // while the later ones start from what the reader made of the printed spectra.
    EXPECT_EQ(ReadFile(third), ReadFile(second));
    EXPECT_EQ(again->mEntries[1].xyz.Y, back->mEntries[1].xyz.Y);
}

TEST(CollectDataWriters, ChosenColumns)
{
    TempFolder folder;
    CollectData set;
    Fill(set, kSigCMYK, kSigLab, 4,
         {{{1, 2, 3, 4}, {50, 1, -2}}, {{0, 0, 0, 0}, {90, 0, 0}, "I"}, {{5, 5, 5, 5}, {40, 0, 0}, "I"},
          {{6, 6, 6, 6}, {30, 0, 0}}, {{7, 7, 7, 7}, {20, 0, 0}}});
    // A number that differs from the position tells the two apart in a nameless patch: SAMPLE_ID
    // becomes 0007, from the number, and SAMPLE_LOC becomes 1, the position counted from one.
    set.mEntries[0].sampleNumber = 7;
    const std::string path = folder.file("chosen.txt");
    ASSERT_EQ(set.mSave(path.c_str(), 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0040 | 0x8000, 3, "NOTE"), 0);
    const std::string bytes = ReadFile(path);
    // The header ends where the first row starts, at 0007. The arguments 3 and NOTE appear as a
    // comment block and a line of their own; 0 and nullptr produce neither. PATCHES counts the
    // whole set, 5, including the ignored patches.
    EXPECT_EQ(bytes.substr(0, bytes.find("0007")),
              "Teskaro Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\nPATCHES 5\n\n\nBEGIN_COMMENT\n3\n"
              "END_COMMENT\n\nNOTE\n\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_LOC\tCONTROL\tCMYK_C\tCMYK_M\tCMYK_Y\t"
              "CMYK_K\tLAB_L\tLAB_A\tLAB_B\t\nEND_DATA_FORMAT\n\nBEGIN_DATA\n");
    EXPECT_NE(bytes.find("0007\t1\tN\t 1.00\t 2.00\t 3.00\t 4.00\t50.000\t 1.000\t-2.000\t\n"), std::string::npos);
    int lines = 0;
    // The line break in the search text keeps it from matching BEGIN_DATA_FORMAT, and makes it 11
    // characters long, the distance to the first row. Each pass then jumps past the next line
    // break until a line starts with END_DATA.
    for (size_t at = bytes.find("BEGIN_DATA\n") + 11; bytes.compare(at, 8, "END_DATA") != 0; at = bytes.find('\n', at) + 1)
        ++lines;
    EXPECT_EQ(lines, 3);   // the two ignored patches are left out

    CollectData spectral;
    Fill(spectral, kSigRGB, kSigXYZ, 3, {{{1, 2, 3}}});
    spectral.mHasSpectrum = true;
    SetSpectrum(spectral.mEntries[0], 380, 380 + 119 * 5, 5, 1);
    EXPECT_EQ(spectral.mSave(path.c_str(), 0x0004, 0, nullptr), -32756);
    SetSpectrum(spectral.mEntries[0], 380, 730, 10, 1);
    ASSERT_EQ(spectral.mSave(path.c_str(), 0x0002 | 0x0004, 0, nullptr), 0);
    const std::string names = ReadFile(path);
    EXPECT_NE(names.find("SAMPLE_ID\tR_380\tR_390\t"), std::string::npos);
    EXPECT_NE(names.find("R_720\tR_730\t\nEND_DATA_FORMAT"), std::string::npos);
}

TEST(CollectDataWriters, ChosenColumnsRoundTrip)
{
    TempFolder folder;
    CollectData set;
    Fill(set, kSigCMYK, kSigLab, 4, {{{0, 0, 0, 0}, {95, 0, 1}, "W", "A1"}, {{100, 50, 0, 25}, {40, 10, -20}, "", "A2"}});
    const int flags = 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0040;
    const std::string first = folder.file("a.txt"), second = folder.file("b.txt");
    ASSERT_EQ(set.mSave(first.c_str(), flags, 0, nullptr), 0);
    auto back = ReadBack(first);
    ASSERT_EQ(back->mCount, 2);
    EXPECT_STREQ(back->mEntries[0].control, "W");
    EXPECT_STREQ(back->mEntries[1].name, "A2");
    // Fill numbered the patches 0 and 1. With names present the numbers survive the trip, whereas
    // the nameless patch of CmykFileWithoutSpectra comes back one lower than it went out.
    EXPECT_EQ(back->mEntries[1].sampleNumber, 1);
    EXPECT_FLOAT_EQ(back->mEntries[1].lab.b, -20);
    ASSERT_EQ(back->mSave(second.c_str(), flags, 0, nullptr), 0);
    EXPECT_EQ(ReadFile(second), ReadFile(first));
}

// A long file, which reaches the disk in many pieces and is synced as it grows: every
// line once and in order, each value as printf writes it in the "C" locale.
TEST(CollectDataWriters, ALongSpectralFileHoldsEveryLineInOrder)
{
    TempFolder folder;
    constexpr int kCount = 5000;
    CollectData set;
    set.mDataSpace = kSigCMYK;
    set.mPCS = kSigLab;
    set.mNumChannels = 4;
    set.mHasSpectrum = true;
    ASSERT_EQ(set.mAllocate(kCount), 0);
    std::string expected = "Teskaro Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\nPATCHES 5000\n\n\n"
                           "BEGIN_DATA_FORMAT\nSAMPLE_ID\t";
    for (int nm = 380; nm <= 730; nm += 10)
        expected += "R_" + std::to_string(nm) + "\t";
    expected += "LAB_L\tLAB_A\tLAB_B\t\nEND_DATA_FORMAT\n\nBEGIN_DATA\n";
    // The expected text is built from the values stored in the set, so the check doesn't depend on
    // which numbers are drawn. The range goes below 0 and above 100 because -12.3456 and 123.4567
    // are wider than their field of 7 characters and must widen the row, not be cut.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-50.0, 150.0);
    char field[64];
    for (int i = 0; i < kCount; ++i) {
        G_COLOR& e = set.mEntries[i];
        ClearEntry(e);
        e.sampleNumber = i;
        e.lab = {float(value(random)), float(value(random)), float(value(random))};
        SetSpectrum(e, 380, 730, 10, 0);
        std::snprintf(field, sizeof field, "%04d\t", i);
        expected += field;
        for (int k = 0; k < 36; ++k) {
            e.spectrum.values[k] = value(random);
            std::snprintf(field, sizeof field, "%7.4f\t", e.spectrum.values[k]);
            expected += field;
        }
        for (const float v : {e.lab.L, e.lab.a, e.lab.b}) {
            std::snprintf(field, sizeof field, "%6.3f\t", double(v));
            expected += field;
        }
        expected += '\n';
    }
    expected += "END_DATA\n";
    // A row takes at least 5 + 36 x 8 + 3 x 7 + 1 = 315 bytes, so 5000 rows take at least
    // 1,575,000. The check keeps the file long enough to need many pieces.
    ASSERT_GT(expected.size(), 1500000u);
    const std::string path = folder.file("long.txt");
    ASSERT_EQ(set.mSave(path.c_str(), 0x0002 | 0x0004 | 0x0040, 0, nullptr), 0);
    const std::string bytes = ReadFile(path);
    // With both ends given, std::mismatch stops at the end of the shorter text, so the offset
    // never lies past either one and substr can't throw. EXPECT_EQ would print both texts in full
    // on a failure.
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    const std::size_t at = std::size_t(differ.first - bytes.begin());
    EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes against " << expected.size() << "; from byte " << at
                                   << " the file reads \"" << bytes.substr(at, 40) << "\", printf \""
                                   << expected.substr(at, 40) << "\"";
}

TEST(CollectDataWriters, ColourListAndNamedColours)
{
    TempFolder folder;
    CollectData set;
    Fill(set, kSigRGB, kSigLab, 3, {{{255, 128, 0}, {60, 50, 70}, "", "Deep^Orange"}});
    ASSERT_EQ(set.mSaveForZudazColorWeb(folder.file("web.txt").c_str()), 0);
    const std::string web = ReadFile(folder.file("web.txt"));
    // Multiplying by 257 widens 8 bits to 16: 255 becomes 65535 and 128 becomes 32896. The row's
    // last two numbers are sqrt(50 x 50 + 70 x 70) = 86.02 and atan2(70, 50) = 54.46.
    EXPECT_EQ(web.substr(0, 31), "1\nFF8000,65535,32896,0,60.00,50");
    EXPECT_NE(web.find(",86.02,54.46\n"), std::string::npos);   // chroma and hue in degrees
    ASSERT_EQ(set.mSaveNamedColorsForGS(folder.file("named.txt").c_str()), 0);
    // The caret in the name is written as a space. After the saves the entry in the set has the
    // new spelling too, so the original name is gone.
    EXPECT_EQ(ReadFile(folder.file("named.txt")), "1;\nDeep Orange,60.00,50.00,70.00;\n");
    EXPECT_STREQ(set.mEntries[0].name, "Deep Orange");
}

// A line holds at most 119 spectral values in every writer; a longer frame is
// refused before anything is written, so no half-written file is left behind.
TEST(CollectDataWriters, BothSpectralWritersStopAt119Values)
{
    TempFolder folder;
    struct Case {
        const char* name;
        int16_t (*save)(CollectData&, const std::string&);
    };
    const Case writers[] = {
        {"cmyk", [](CollectData& set, const std::string& path) { return set.mSave(path.c_str(), true); }},
        {"chosen", [](CollectData& set, const std::string& path) { return set.mSave(path.c_str(), 0x0002 | 0x0004, 0, nullptr); }},
    };
    for (const Case& writer : writers) {
        for (const int values : {119, 120}) {
            SCOPED_TRACE(std::string(writer.name) + " " + std::to_string(values));
            CollectData set;
            Fill(set, kSigCMYK, kSigLab, 4, {{{1, 2, 3, 4}, {50, 1, -2}, "", "A1"}});
            set.mHasSpectrum = true;
            SetSpectrum(set.mEntries[0], 380, 380 + (values - 1) * 2, 2, 1);
            const std::string path = folder.file(std::string(writer.name) + std::to_string(values) + ".txt");
            if (values == 119) {
                ASSERT_EQ(writer.save(set, path), 0);
                EXPECT_NE(ReadFile(path).find("R_614\t"), std::string::npos);
            } else {
                EXPECT_EQ(writer.save(set, path), -32756);
                EXPECT_FALSE(std::filesystem::exists(path));
            }
        }
    }
}

namespace {

// Every writer in a German or Turkish caller's locale writes the bytes of the English
// caller: "0.50", never "0,50", which no CGATS reader (lcms2's, Argyll's, ours) parses.
class CollectDataWritersInCallersLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(CollectDataWritersInCallersLocale, WriteTheEnglishBytesAndReadBackInEnglish)
{
    CollectData set;
    Fill(set, kSigCMYK, kSigLab, 4,
         {{{12.5f, 50, 0, 25}, {52.31f, -3.4f, 12.0f}, "W", "A1"}, {{100, 0.5f, 0, 7.25f}, {40.5f, 10.25f, -20.75f}, "", "A2"}});
    SetSpectrum(set.mEntries[0], 380, 730, 10, 0.125);
    SetSpectrum(set.mEntries[1], 380, 730, 10, 0.5);
    CollectData rgb;
    Fill(rgb, kSigRGB, kSigLab, 3, {{{255, 128.5f, 0.25f}, {60.5f, 50.25f, -70.125f}, "", "Deep"}});
    const struct Writer {
        const char* name;
        int16_t (*save)(CollectData&, CollectData&, const std::string&);
    } writers[] = {
        {"reference", [](CollectData& s, CollectData&, const std::string& p) { return s.mSave(p.c_str()); }},
        {"spectral", [](CollectData& s, CollectData&, const std::string& p) { return s.mSave(p.c_str(), true); }},
        {"columns",
         [](CollectData& s, CollectData&, const std::string& p) {
             return s.mSave(p.c_str(), 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0004 | 0x0008 | 0x0010 | 0x0020 | 0x0040 |
                                           0x0800 | 0x2000,
                            3, "ORIGINATOR \"test\"");
         }},
        {"rgb reference", [](CollectData&, CollectData& r, const std::string& p) { return r.mSave(p.c_str()); }},
        {"colour list", [](CollectData&, CollectData& r, const std::string& p) { return r.mSaveForZudazColorWeb(p.c_str()); }},
        {"named colours", [](CollectData&, CollectData& r, const std::string& p) { return r.mSaveNamedColorsForGS(p.c_str()); }},
    };

    TempFolder folder;
    for (const Writer& w : writers) {
        const std::string english = folder.file(std::string(w.name) + ".en.txt");
        const std::string local = folder.file(std::string(w.name) + ".local.txt");
        // The English file comes first, written in the test's own locale. This save also settles
        // changes to the set, such as a filled-in control code, before the local one runs.
        ASSERT_EQ(w.save(set, rgb, english), 0) << w.name;
        {
            // The locale object lives for the save alone, and the files are compared after its
            // block. If the locale can't be set the test stops, so it never passes by comparing
            // two English files.
            testsupport::CallerLocale locale(GetParam());
            ASSERT_TRUE(locale.ok()) << locale.why();
            ASSERT_EQ(w.save(set, rgb, local), 0) << w.name;
        }
        EXPECT_EQ(ReadFile(local), ReadFile(english)) << w.name << " under " << GetParam();
    }

    // The German file, read in English, holds the numbers written.
    std::string path;
    {
        testsupport::CallerLocale locale(GetParam());
        ASSERT_TRUE(locale.ok()) << locale.why();
        path = folder.file("cmyk-lab.txt");
        ASSERT_EQ(set.mSave(path.c_str(), 0x0002 | 0x0001 | 0x1000 | 0x0100 | 0x0040, 0, nullptr), 0);
    }
    auto back = ReadBack(path);
    ASSERT_EQ(back->mCount, 2);
    EXPECT_FLOAT_EQ(back->mEntries[0].device[0], 12.5f);
    EXPECT_FLOAT_EQ(back->mEntries[1].device[1], 0.5f);
    EXPECT_FLOAT_EQ(back->mEntries[1].device[3], 7.25f);
    EXPECT_NEAR(back->mEntries[0].lab.L, 52.31, 1e-4);
    EXPECT_NEAR(back->mEntries[0].lab.a, -3.4, 1e-4);
    EXPECT_NEAR(back->mEntries[1].lab.b, -20.75, 1e-4);
}

// The suffix depends on the index alone, so a third locale needs a name of its own here;
// GoogleTest rejects two instances with the same name.
INSTANTIATE_TEST_SUITE_P(Sessions, CollectDataWritersInCallersLocale, ::testing::Values("de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "German" : "Turkish");
                         });

}  // namespace
