/*
 * Checks the layout of the fixed-size private block that goes into a profile: BuildPrivateBlock()
 * fills it from a source, two luminances and the host, and ReadPrivateBlock() takes it back from
 * raw tag bytes. The header is big-endian, while the body fields are in the machine's own byte
 * order, so the tests use loadBE32() and loadBE16() for the one and hostInt() for the other.
 * Offsets are written out as numbers on purpose, so that a shifted field fails here. The last test
 * follows the ramps through to PD_GetRGBW().
 */
#include "plugins/calibration/profile/PrivateBlock.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace curvant;

namespace {

std::vector<uint8_t> blockWithLuminance(double white, double black)
{
    return BuildPrivateBlock(PrivateBlockSource{}, white, black);
}

std::vector<uint8_t> bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

// For body fields only; on a little-endian machine a header field read this way would come out
// with its bytes reversed.
int32_t hostInt(const std::vector<uint8_t>& b, std::size_t off) { return loadHost<int32_t>(b.data() + off); }

} // namespace

TEST(PrivateBlock, HeaderCarriesLuminancePairsBigEndian)
{
    const auto b = blockWithLuminance(120.25, 0.5);
    ASSERT_EQ(b.size(), 8152u);
    // In order: the signature, a zero word, version 5, flags 6, a zero word, black as 0 and
    // 0x8000, white as 0x78 and 0x4000, and a zero word.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 32),
              bytes({0x54, 0x43, 0x50, 0x74, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0x80, 0, 0,
                     0x78, 0x40, 0, 0, 0, 0, 0}));
}

TEST(PrivateBlock, LuminancePairsAndUnmeasuredFlags)
{
    struct Case {
        double white, black;
        uint32_t flags;
        uint16_t whiteInt, whiteFrac, blackInt, blackFrac;
    };
    // A luminance of -1 is unmeasured: its flag stays clear and its pair is zero. White sets 0x04
    // and black 0x02. The fraction counts 65536ths and is cut: 0.456 * 65536 = 29884.4 gives
    // 29884.
    const Case cases[] = {
        {-1.0, -1.0, 0, 0, 0, 0, 0},
        {123.456, -1.0, 0x04, 123, 29884, 0, 0},
        {-1.0, 0.25, 0x02, 0, 0, 0, 16384},
    };
    for (const Case& c : cases) {
        const auto b = blockWithLuminance(c.white, c.black);
        SCOPED_TRACE(c.white);
        EXPECT_EQ(loadBE32(b.data() + 12), c.flags);
        EXPECT_EQ(loadBE16(b.data() + 24), c.whiteInt);
        EXPECT_EQ(loadBE16(b.data() + 26), c.whiteFrac);
        EXPECT_EQ(loadBE16(b.data() + 20), c.blackInt);
        EXPECT_EQ(loadBE16(b.data() + 22), c.blackFrac);
    }
}

TEST(PrivateBlock, BodyFieldsLandAtTheirOffsets)
{
    PrivateBlockSource s;
    s.targetKelvin = -1; // native white, held as 0xFFFF
    s.monitorType = 0;
    s.targetGamma = 2.2;
    s.grayBalanced = 5;
    s.calType = 3;
    // Longer than its field, which holds 255 characters and a terminator.
    s.targetName = std::string(300, 'T');
    s.displayName = "Panel-1";
    s.uncorrected.counts = {0, 0, 0, 3};
    s.uncorrected.ramps[3][0] = {1, 2, 3};
    s.uncorrected.ramps[3][1] = {4, 5, 6};
    s.uncorrected.ramps[3][2] = {7, 8, 9};
    s.uncorrected.ramps[3][3] = {10, 11, 12}; // beyond the count: not written
    PrivateBlockEcho echo;
    const auto b = BuildPrivateBlock(s, -1.0, -1.0, &echo);

    EXPECT_EQ(hostInt(b, 6524), -1);
    EXPECT_EQ(loadHost<uint32_t>(b.data() + 6524), 0xFFFFFFFFu);
    EXPECT_EQ(hostInt(b, 6508), X2Fix(2.2));
    EXPECT_EQ(hostInt(b, 7320), 5);
    EXPECT_EQ(hostInt(b, 7624), 3);
    // The four counts are 4 bytes each from 284, so the last one is at 284 + 12. The ramps follow
    // at 300, 768 bytes apiece, which puts the fourth at 300 + 3 * 768 = 2604.
    EXPECT_EQ(hostInt(b, 284 + 12), 3);
    // The Z of the third entry: two entries of 12 bytes, then 8 more.
    EXPECT_EQ(hostInt(b, 2604 + 2 * 12 + 8), 9);
    // From the fourth entry to the end of the ramp there must be zeros, although the source holds
    // a fourth entry.
    for (std::size_t off = 2604 + 3 * 12; off < 2604 + 768; ++off)
        ASSERT_EQ(b[off], 0) << off;
    // Texts are cut to their field with a terminator.
    EXPECT_EQ(b[7368 + 254], 'T');
    EXPECT_EQ(b[7368 + 255], 0);
    EXPECT_EQ(echo.displayName, "Panel-1");
    // Little-endian machine: byte order 1, big-endian, beside version 5.
    if (hostIsLittleEndian()) {
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 7316, b.begin() + 7320), bytes({0, 0, 0, 1}));
    }
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 12), bytes({0, 0, 0, 5}));
}

TEST(PrivateBlock, HostValuesWithAndWithoutHost)
{
    {
        const auto b = BuildPrivateBlock(PrivateBlockSource{}, -1, -1);
        // Built before a host exists: the host's number falls back to -666, its preferences to
        // -999, and the serial text stays empty.
        EXPECT_EQ(hostInt(b, 72), -666);
        EXPECT_EQ(hostInt(b, 156), -999);
        EXPECT_EQ(hostInt(b, 160), -999);
        EXPECT_EQ(b[204], 0);
    }
    testhost::ScopedTestHost host;
    host.state().prefs = {{1, 1}, {0, 2}, {3, 33}, {4, 44}};
    host.state().integers = {{0, 1020300}};
    host.state().strings = {{5, "SN-0042"}, {3, std::string(40, 'x')}};
    PrivateBlockEcho echo;
    const auto b = BuildPrivateBlock(PrivateBlockSource{}, -1, -1, &echo);
    EXPECT_EQ(hostInt(b, 72), 1020300);
    // Preferences 1 and 0 are stored in that order, not by number; 3 and 4 follow.
    EXPECT_EQ(hostInt(b, 156), 1);
    EXPECT_EQ(hostInt(b, 160), 2);
    EXPECT_EQ(hostInt(b, 164), 33);
    EXPECT_EQ(hostInt(b, 168), 44);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 204)), "SN-0042");
    // Forty characters are cut to 31, which leaves room for the terminator in a 32-byte field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 76)), std::string(31, 'x'));
    EXPECT_EQ(echo.sensorSerial, "SN-0042");
}

TEST(PrivateBlock, ReaderTurnsHeaderAndNeverReadsPastTheTag)
{
    const auto written = blockWithLuminance(120.5, -1.0);
    const PrivateBlockRead full = ReadPrivateBlock(written.data(), written.size());
    EXPECT_EQ(full.version, 5u);
    const PrivateBlockHeader h = PrivateBlockHeaderOf(full.block);
    EXPECT_EQ(h.flags, 0x04u);
    EXPECT_EQ(h.whiteInteger, 120);
    EXPECT_EQ(h.whiteFraction, 32768);
    EXPECT_TRUE(PrivateBlockHostFieldsUsable(full.block, full.version));

    // A truncated tag: what is there is copied, the rest stays zero.
    const PrivateBlockRead cut = ReadPrivateBlock(written.data(), 10);
    // Ten bytes end inside the version word at 8 to 11. Its 5 sits in byte 11, so the version
    // reads as 0 and the host fields count as unusable.
    EXPECT_EQ(cut.version, 0u);
    EXPECT_FALSE(PrivateBlockHostFieldsUsable(cut.block, cut.version));
    // An oversized tag is taken up to the block size only.
    std::vector<uint8_t> big(written);
    big.resize(9000, 0xEE);
    EXPECT_EQ(ReadPrivateBlock(big.data(), big.size()).version, 5u);
}

TEST(PrivateBlock, LastEntriesOfTheUncorrectedRamps)
{
    PrivateBlockSource s;
    // Each X names its place, ramp plus entry / 100, so ramp 3, entry 63 holds 3.63.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 64; ++i)
            s.uncorrected.ramps[k][i] = {X2Fix(k + i / 100.0), X2Fix(1.0), 0};
    struct Case {
        std::array<int32_t, 4> counts;
        int32_t result;
    };
    // Here each ramp goes by its own count: 64 on the last one selects entry 63, while the ones
    // select entry 0. A zero in the first count gives 888, but a zero in the last is an ordinary
    // range error, 2, like 65 or -1.
    const Case cases[] = {
        {{1, 1, 1, 64}, 0}, {{65, 1, 1, 1}, 2}, {{1, 1, 1, 0}, 2}, {{0, 1, 1, 1}, 888}, {{3, 3, 3, -1}, 2},
    };
    for (const Case& c : cases) {
        s.uncorrected.counts = c.counts;
        const auto b = BuildPrivateBlock(s, -1, -1);
        const PrivateBlockRead r = ReadPrivateBlock(b.data(), b.size());
        xyzColor red{}, grn{}, blu{}, gry{};
        EXPECT_EQ(PD_GetRGBW(&r.block, &red, &grn, &blu, &gry), c.result);
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(red.X, Fix2X(X2Fix(0.0)));
            EXPECT_DOUBLE_EQ(blu.X, Fix2X(X2Fix(2.0)));
            // The expected value passes through the same fixed-point step, since 3.63 has no exact
            // 16.16 form.
            EXPECT_DOUBLE_EQ(gry.X, Fix2X(X2Fix(3.63)));
        }
    }
    xyzColor any{};
    // A null block is an accepted input: each reader answers with a set value, 88, 0 or an empty
    // text.
    EXPECT_EQ(PD_GetRGBW(nullptr, &any, &any, &any, &any), 88);
    EXPECT_EQ(PD_GetDisplayType(nullptr), 0);
    EXPECT_EQ(PD_GetTargetName(nullptr), "");
}
