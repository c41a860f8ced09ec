/*
 * Checks the functions that scan a CGATS text file for header fields, the comment block, channel
 * names, target dimensions, single values, spectral columns and linearisation curves. Each one
 * opens the file by path and scans it on its own, so the tests write a small file and call them
 * independently. The linearisation tests pass four Curves in the order cyan, magenta, yellow,
 * black and tell loaded ones from untouched ones by a marker.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/curves/Curves.h"
#include "engine/data/CgatsHeaderReaders.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// The lines mix the forms the readers must handle: quoted and bare values, a repeated key, tabs as
// separators, a gap in the channel numbers, an unclosed quote, and a key between the data format
// and the data.
const char* kChart =
    "CGATS.17\nORIGINATOR \"Quello Chart Maker\"\nDESCRIPTOR first second\nSERIAL 1234\nSERIAL 5678\n"
    "COLOR_CHANNEL_1 Cyan ink\nCOLOR_CHANNEL_3 Yellow\nNUMBER_ROWS 12\nMEASURE 'Mode1\tx\n"
    "NUMBER_COLUMNS\t22\nBEGIN_COMMENT\n3\n  END_COMMENT\n"
    "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nMATERIAL late\nBEGIN_DATA\n1 2 3 4\nEND_DATA\n";

// Owns four curves and offers them as the plain pointer array that CollectTheLin takes. The
// pointers are valid only while the set lives.
struct CurveSet {
    std::unique_ptr<Curves> owned[4];
    Curves* curves[4];
    CurveSet()
    {
        for (int k = 0; k < 4; ++k) {
            short status = 0;
            owned[k] = std::make_unique<Curves>(256, &status);
            curves[k] = owned[k].get();
            // No table in these tests has 77 points, so the value survives only in a curve the
            // reader did not load.
            curves[k]->mNumPoints = 77;   // untouched marker
        }
    }
};

}  // namespace

TEST(CgatsHeaderReaders, HeaderCommentChannelsAndDimensions)
{
    TempFolder folder;
    const std::string path = folder.file("chart.txt");
    WriteFile(path, kChart);

    CD_refHdr header;
    ASSERT_EQ(CollectTheHeader(path.c_str(), &header), 0);
    // The identifier is kept to seven characters, so CGATS.17 loses its last digit.
    EXPECT_STREQ(header.fileId, "CGATS.1");
    EXPECT_STREQ(header.originator, "Quello Chart Maker");
    // A bare value ends at the first blank, while the quoted originator keeps its spaces.
    EXPECT_STREQ(header.descriptor, "first");
    // The later of two SERIAL lines wins.
    EXPECT_STREQ(header.serial, "5678");
    EXPECT_STREQ(header.material, "late");   // before BEGIN_DATA, after the data format

    char comment[64];
    ASSERT_EQ(CollectTheComment(path.c_str(), comment, sizeof comment), 0);
    // The comment starts on the line after BEGIN_COMMENT and runs right up to END_COMMENT, so the
    // indentation of the end mark belongs to it.
    EXPECT_STREQ(comment, "3\n  ");

    char name[16];
    // The index counts from 0, while the names in the file count from 1: index 2 reads
    // COLOR_CHANNEL_3. Index 1 fails because the chart has no COLOR_CHANNEL_2.
    ASSERT_EQ(CollectTheChannel(path.c_str(), 2, name, sizeof name), 0);
    EXPECT_STREQ(name, "Yellow");
    ASSERT_EQ(CollectTheChannel(path.c_str(), 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "Cyan");
    EXPECT_EQ(CollectTheChannel(path.c_str(), 1, name, sizeof name), -1);

    int rows = 0, columns = 0;
    ASSERT_EQ(CollectTargetDims(path.c_str(), &rows, &columns), 0);
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(columns, 22);

    char value[32] = {};
    ASSERT_EQ(CollectTheString(path.c_str(), "MEASURE ", value, sizeof value), 0);
    // The opening quote is dropped and the value ends at the tab.
    EXPECT_STREQ(value, "Mode1");
    ASSERT_EQ(CollectTheString(path.c_str(), "NUMBER_ROWS", value, sizeof value), 0);
    // The value starts directly after the search text, so the blank stays unless the key includes
    // it, as "MEASURE " does above.
    EXPECT_STREQ(value, " 12");
    EXPECT_EQ(CollectTheString(path.c_str(), "NOT THERE", value, sizeof value), -1);

    EXPECT_TRUE(StringExists(path.c_str(), "Chart Maker"));
    EXPECT_FALSE(StringExists(path.c_str(), "Chart Breaker"));
}

TEST(CgatsHeaderReaders, MissingFilesAndSmallBuffers)
{
    TempFolder folder;
    const std::string missing = folder.file("missing.txt");
    CD_refHdr header;
    char text[8];
    int rows, columns;
    CurveSet set;
    // The collecting functions report a missing file as -1, while the two yes-or-no functions can
    // only answer false.
    EXPECT_EQ(CollectTheHeader(missing.c_str(), &header), -1);
    EXPECT_EQ(CollectTheComment(missing.c_str(), text, sizeof text), -1);
    EXPECT_EQ(CollectTheChannel(missing.c_str(), 0, text, sizeof text), -1);
    EXPECT_EQ(CollectTargetDims(missing.c_str(), &rows, &columns), -1);
    EXPECT_EQ(CollectTheString(missing.c_str(), "X", text, sizeof text), -1);
    EXPECT_EQ(CollectTheLin(missing.c_str(), set.curves, false), -1);
    EXPECT_FALSE(hasSpectrum(missing.c_str()));
    EXPECT_FALSE(StringExists(missing.c_str(), "X"));

    const std::string path = folder.file("long.txt");
    WriteFile(path, "ORIGINATOR " + std::string(300, 'o') + "\nBEGIN_COMMENT\n" + std::string(100, 'c') + "\n");
    ASSERT_EQ(CollectTheHeader(path.c_str(), &header), 0);
    // Long values are cut to leave room for the terminating zero, and the call still succeeds.
    EXPECT_EQ(std::strlen(header.originator), size_t(kHeaderFieldSize - 1));
    ASSERT_EQ(CollectTheComment(path.c_str(), text, sizeof text), 0);
    // The eight-byte buffer holds seven characters and the zero. The comment has no END_COMMENT,
    // which is not an error either.
    EXPECT_STREQ(text, "ccccccc");
}

TEST(CgatsHeaderReaders, SpectralDataFormat)
{
    TempFolder folder;
    struct Case {
        const char* text;
        bool spectral;
    } cases[] = {
        {"BEGIN_DATA_FORMAT\nSAMPLE_ID SPECTRAL_NM380 SPECTRAL_NM390\nEND_DATA_FORMAT\nBEGIN_DATA\nEND_DATA\n", true},
        {"BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\nEND_DATA\n", false},
        {"BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R LAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\tnm\nEND_DATA\n", true},
        {"BEGIN_DATA\nBEGIN_DATA_FORMAT\nSAMPLE_ID SPECTRAL_NM380\nEND_DATA_FORMAT\n", false},
        {"BEGIN_DATA_FORMAT\nSAMPLE_ID\tR_", false},   // the last character is not searched
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("s.txt");
        WriteFile(path, c.text);
        EXPECT_EQ(hasSpectrum(path.c_str()), c.spectral) << c.text;
    }
}

TEST(CgatsHeaderReaders, LinearisationBlock)
{
    TempFolder folder;
    // Each colour name is followed by a line of x values and a line of y values. The comma, the
    // blank line and the indented name are there to show that the reader accepts them.
    const std::string block = "LINEARIZATION\nCYAN\n0 50, 100\n0 40 100\n\n  MAGENTA\n0 100\n0 90\nYELLOW\n0 25 75 100\n"
                              "0 20 70 100\n";
    struct Case {
        std::string text;
        bool withBlack;
        short status;
        int yellowPoints, blackPoints;
    } cases[] = {
        {block + "BLACK\n0 100\n0 100\nBEGIN_DATA\n", false, 0, 4, 77},
        {block + "BLACK\n0 100\n0 95\nBEGIN_DATA\n", true, 0, 4, 2},
        {block + "BEGIN_DATA_FORMAT\n", true, 0, 4, 77},
        {"LINEARIZATION\nCYAN\n0 100\n0 100\nYELLOW", false, 0, 77, 77},
        {"LINEARIZATION\nCYAN\n0 100\n0 100\n", false, -1, 77, 77},
        {"LINEARIZATION\nCYAN\n0 100\n0 100\nOTHER\n", false, -1, 77, 77},
        {"ORIGINATOR x\nBEGIN_DATA\nLINEARIZATION\n", false, 0, 77, 77},
        {"LINEARIZATION\nYELLOW\n0 5e20\n0 100\n", false, -1, 77, 77},   // no curve holds 5e20
        {"", false, 0, 77, 77},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("lin.txt");
        WriteFile(path, c.text);
        // A new set for each case restores the markers, so an earlier load cannot hide a curve
        // that was left alone.
        CurveSet set;
        EXPECT_EQ(CollectTheLin(path.c_str(), set.curves, c.withBlack), c.status) << c.text;
        EXPECT_EQ(set.curves[2]->mNumPoints, c.yellowPoints) << c.text;
        EXPECT_EQ(set.curves[3]->mNumPoints, c.blackPoints) << c.text;
    }
    const std::string path = folder.file("lin.txt");
    WriteFile(path, block);
    CurveSet set;
    // The file ends right after the yellow values, with no data section to close the block, and
    // still loads.
    ASSERT_EQ(CollectTheLin(path.c_str(), set.curves, false), 0);
    EXPECT_EQ(set.curves[0]->mNumPoints, 3);
    EXPECT_FLOAT_EQ(set.curves[0]->mPointX[1], 50);
    EXPECT_FLOAT_EQ(set.curves[0]->mPointX[2], 100);
    EXPECT_FLOAT_EQ(set.curves[0]->mPointY[1], 40);
    EXPECT_FLOAT_EQ(set.curves[1]->mPointY[1], 90);
}
