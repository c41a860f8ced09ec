/*
 * Checks loading gamma tables into a virtual display and reading them back as video card gamma
 * records. Tables go in through SetDevGammaTable, which refuses some and reports why to the test
 * host; the result is seen either as the display's own fractions from 0 to 1 or as a record of
 * 8-bit or 16-bit entries. Reading takes two steps: a call without a buffer gives the size, and a
 * second one fills the buffer.
 */
#include "plugins/calibration/display/VideoCardUtils.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"
#include "tests/plugins/calibration/host/TestHost.h"

using namespace curvant;

namespace {

// Columns 1 to 3 hold the colours; column 0 is not set here. Step 1 ends at 255 for 8-bit tables,
// step 257 at 255 * 257 = 65535 for 16-bit ones.
GammaTable identity(int step = 1)
{
    GammaTable t;
    for (int i = 0; i < 256; ++i)
        t.entries[i][1] = t.entries[i][2] = t.entries[i][3] = uint16_t(i * step);
    return t;
}

} // namespace

class GammaTables : public testhost::VirtualWorldTest {
protected:
    qdisplay::TransferTable loaded() { return *displays_->transferTable(main_.id, 256); }
};

TEST_F(GammaTables, IdentityTablesLoadAndReadBack)
{
    struct Case {
        int step;
        bool sixteenBit;
    };
    for (const Case& c : {Case{1, false}, Case{257, true}}) {
        ASSERT_EQ(SetDevGammaTable(main_.uuid, identity(c.step), 0, c.sixteenBit), 0);
        const auto t = loaded();
        EXPECT_NEAR(t.red[128], 128 / 255.0, 1e-4);
        EXPECT_NEAR(t.blue[255], 1.0, 1e-6);
        std::size_t size = 0;
        ASSERT_EQ(GetVideoCardGammaV2(main_.uuid, nullptr, &size, c.sixteenBit), 0);
        // A 10-byte header and three channels of 256 entries: 10 + 768 = 778 with one byte each,
        // 10 + 1536 = 1546 with two.
        EXPECT_EQ(size, c.sixteenBit ? 1546u : 778u);
        std::vector<uint8_t> record(size);
        ASSERT_EQ(GetVideoCardGammaV2(main_.uuid, record.data(), &size, c.sixteenBit), 0);
        // The header holds the channel count, the entries per channel and the bytes per entry,
        // read in host order, while the 16-bit entries after it are big-endian.
        EXPECT_EQ(loadHost<uint16_t>(record.data() + 4), 3);
        EXPECT_EQ(loadHost<uint16_t>(record.data() + 6), 256);
        EXPECT_EQ(loadHost<uint16_t>(record.data() + 8), c.sixteenBit ? 2 : 1);
        for (int i = 0; i < 256; i += 51) {
            // Channels follow one another, so green starts after the header and all 256 red
            // entries.
            const uint8_t* green = record.data() + 10 + 256 * (c.sixteenBit ? 2 : 1);
            const unsigned v = c.sixteenBit ? loadBE16(green + 2 * i) : green[i];
            EXPECT_EQ(v, unsigned(i * c.step)) << i;
        }
    }
}

TEST_F(GammaTables, ChecksRefuseBlackAndWashedOutTables)
{
    testhost::ScopedTestHost host;
    // Changes only the last entry, which the black check looks at.
    auto withLast = [](uint16_t r, uint16_t g, uint16_t b) {
        GammaTable t = identity();
        t.entries[255][1] = r;
        t.entries[255][2] = g;
        t.entries[255][3] = b;
        return t;
    };
    // Changes only entry 128, which the white check looks at.
    auto withMiddle = [](uint16_t r, uint16_t g, uint16_t b) {
        GammaTable t = identity();
        t.entries[128][1] = r;
        t.entries[128][2] = g;
        t.entries[128][3] = b;
        return t;
    };
    struct Case {
        GammaTable table;
        bool sixteenBit;
        int16_t status;
        const char* message;
        int line;
    };
    // One channel is enough for a refusal: blue at 63 as the last entry, or red at 193 in the
    // middle. With 192 in all three the table still loads, so the middle limit lies between those
    // two values.
    const Case cases[] = {
        {withLast(255, 255, 63), false, -1333, "SetDevGammaTable - Black LUT", 53},
        {withMiddle(193, 100, 100), false, -1444, "SetDevGammaTable - White LUT", 63},
        {withMiddle(192, 192, 192), false, 0, nullptr, 0},
        {identity(257), true, 0, nullptr, 0},
        {withLast(16383, 65535, 65535), true, -1333, "SetDevGammaTable - Black LUT", 53},
    };
    // Starts from a known good table, so a refused one has something to leave in place.
    ASSERT_EQ(SetDevGammaTable(main_.uuid, identity(), 0, false), 0);
    for (const Case& c : cases) {
        // Reports from the earlier cases would spoil the count of one expected below.
        host.state().reports.clear();
        const auto before = loaded();
        EXPECT_EQ(SetDevGammaTable(main_.uuid, c.table, 0, c.sixteenBit), c.status);
        if (c.message) {
            ASSERT_EQ(host.state().reports.size(), 1u);
            const auto& r = host.state().reports[0];
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.err, c.status);
            EXPECT_EQ(r.file, "VideoCardUtils");
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.fatal, 0);
            EXPECT_EQ(loaded().red, before.red); // a refused table is not loaded
        } else {
            EXPECT_TRUE(host.state().reports.empty());
        }
    }
}

TEST_F(GammaTables, ChannelOrderOneRotatesColumns)
{
    // The display's red takes the table's green column, green takes blue, blue takes red.
    GammaTable t = identity();
    // Each column gets its own shape so that a swap shows, yet stays within the checks: the last
    // entries are 255, 255 and 128, and entry 128 is 159, 128 and 191.
    for (int i = 0; i < 256; ++i) {
        t.entries[i][1] = uint16_t(64 + i * 191 / 255); // red: 64..255
        t.entries[i][3] = uint16_t(255 - i / 2);        // blue: falls to 128
    }
    ASSERT_EQ(SetDevGammaTable(main_.uuid, t, 1, false), 0);
    const auto l = loaded();
    EXPECT_NEAR(l.red[100], 100 / 255.0, 1e-4);
    EXPECT_NEAR(l.green[100], (255 - 50) / 255.0, 1e-4);
    EXPECT_NEAR(l.blue[0], 64 / 255.0, 1e-4);
}

TEST_F(GammaTables, ReadBackRoundsHalvesAwayFromZero)
{
    // 32768 / 65535 is just above one half: 128 in 8 bits, 32768 in 16 bits.
    qdisplay::GammaTable half = qdisplay::GammaTable::identity();
    // Set through the display services directly, so the checks in SetDevGammaTable play no part.
    half.red.assign(256, 32768);
    ASSERT_EQ(displays_->setGammaTable(main_.id, half), 0);
    // Both buffers have the full record size up front. The size passed in is still 0, so it does
    // not tell the call how much room there is.
    std::vector<uint8_t> r8(778), r16(1546);
    std::size_t size = 0;
    ASSERT_EQ(GetVideoCardGammaV2(main_.uuid, r8.data(), &size, false), 0);
    ASSERT_EQ(GetVideoCardGammaV2(main_.uuid, r16.data(), &size, true), 0);
    // Entry 7 of red, at byte 7 after the header in the 8-bit record and byte 14 in the 16-bit
    // one. 32768 / 65535 * 255 is about 127.502, which rounds up to 128.
    EXPECT_EQ(r8[10 + 7], 128);
    EXPECT_EQ(loadBE16(r16.data() + 10 + 14), 32768);
    EXPECT_NE(GetVideoCardGammaV2("00000000-0000-0000-0000-000000000000", r8.data(), &size, false), 0);
}
