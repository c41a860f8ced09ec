/*
 * Checks encodeVcgt and decodeVcgt on tags held in memory. One test encodes a GammaTable and reads
 * it back; the others build tags byte by byte with the helpers below, so the decoder is also tried
 * on shapes and faults put together without the encoder. A refused tag shows as a decode result
 * that tests false, which is why the results are asserted before they are dereferenced.
 */
#include "platform/profile/IccContainer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qprofile;
using qdisplay::GammaTable;

namespace {

void push16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Big-endian, as push16. The shift count must be signed, since the loop ends when it drops from 0
// to -8.
void push32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

// Puts an 18-byte header (signature, zero, type 0, then three 16-bit counts) before the entries,
// one whole channel after another. value is a plain function pointer, so the lambdas passed in
// cannot capture.
std::vector<uint8_t> tableTag(unsigned channels, unsigned entries, unsigned entrySize,
                              unsigned (*value)(unsigned channel, unsigned i))
{
    std::vector<uint8_t> b;
    push32(b, sig("vcgt"));
    push32(b, 0);
    push32(b, 0);
    push16(b, channels);
    push16(b, entries);
    push16(b, entrySize);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < entries; ++i) {
            // Sizes other than 1 write two bytes an entry, whatever the header says.
            if (entrySize == 1)
                b.push_back(uint8_t(value(c, i)));
            else
                push16(b, value(c, i));
        }
    return b;
}

// Type 1 holds nine fixed-point numbers: gamma, minimum and maximum for red, then green, then
// blue. The tag is 12 + 9 * 4 = 48 bytes.
std::vector<uint8_t> formulaTag(std::array<double, 9> params)
{
    std::vector<uint8_t> b;
    push32(b, sig("vcgt"));
    push32(b, 0);
    push32(b, 1);
    for (double p : params)
        push32(b, uint32_t(toS15Fixed16(p)));
    return b;
}

} // namespace

TEST(PlatformVcgt, EncodeDecodeRoundTrip)
{
    GammaTable t;
    for (int i = 0; i < 256; ++i) {
        t.red.push_back(uint16_t(i * 200));
        t.green.push_back(uint16_t(65535 - i * 100));
        t.blue.push_back(uint16_t(std::lround(std::pow(i / 255.0, 0.45) * 65535)));
    }
    const auto tag = encodeVcgt(t);
    EXPECT_EQ(tag.size(), 18u + 3 * 256 * 2);
    EXPECT_EQ(decodeVcgt(tag), t);

    // 8-bit entries: 8 + 778 bytes, each level value / 257 rounded, read back times 257.
    const auto small = encodeVcgt(GammaTable::identity(), 1);
    EXPECT_EQ(small.size(), 786u);
    // Entry 128 of red, the first channel after the header: 128 * 257 = 32896 is stored as 128.
    EXPECT_EQ(small[18 + 128], 128);
    EXPECT_EQ(decodeVcgt(small), GammaTable::identity());
}

TEST(PlatformVcgt, DecodesEveryTableShape)
{
    // One channel for all three, 8-bit entries.
    const auto mono = decodeVcgt(tableTag(1, 256, 1, [](unsigned, unsigned i) { return 255 - i; }));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->red[0], 65535);
    EXPECT_EQ(mono->blue[255], 0);
    EXPECT_EQ(mono->green, mono->red);

    // 1024 16-bit entries become 256 by resampling.
    const auto fine = decodeVcgt(tableTag(3, 1024, 2, [](unsigned c, unsigned i) { return c == 1 ? i * 64 : i * 32; }));
    ASSERT_TRUE(fine);
    ASSERT_EQ(fine->size(), 256u);
    EXPECT_EQ(fine->green[255], 1023 * 64);
    EXPECT_EQ(fine->red[255], 1023 * 32);
    // Entry 128 falls between source entries: 128 * 1023 / 255 is about 513.5, and times 32 about
    // 16432.
    EXPECT_NEAR(fine->red[128], 128 * 1023.0 / 255.0 * 32, 1);

    // Two entries: a straight line.
    const auto two = decodeVcgt(tableTag(3, 2, 2, [](unsigned, unsigned i) { return i * 65535; }));
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, GammaTable::identity());
}

TEST(PlatformVcgt, DecodesFormulas)
{
    const auto identity = decodeVcgt(formulaTag({1, 0, 1, 1, 0, 1, 1, 0, 1}));
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, GammaTable::identity());

    const auto shaped = decodeVcgt(formulaTag({2.2, 0, 1, 1, 0.1, 0.9, 0.5, 0, 2}));
    ASSERT_TRUE(shaped);
    // The expected value uses gamma as the tag stores it, because 2.2 has no exact form in 16
    // fractional bits.
    EXPECT_NEAR(shaped->red[128], std::pow(128 / 255.0, toS15Fixed16(2.2) / 65536.0) * 65535, 1);
    EXPECT_NEAR(shaped->green[0], 0.1 * 65535, 2);
    EXPECT_NEAR(shaped->green[255], 0.9 * 65535, 2);
    EXPECT_EQ(shaped->blue[255], 65535); // a maximum above 1 is clamped
}

TEST(PlatformVcgt, RefusesMalformedTags)
{
    auto ramp = [](unsigned, unsigned i) { return i; };
    auto truncated = tableTag(3, 256, 2, ramp);
    truncated.pop_back();
    auto wrongType = tableTag(3, 256, 1, ramp);
    // Byte 11 is the low byte of the type field, so the type becomes 7.
    wrongType[11] = 7;
    auto wrongSig = tableTag(3, 256, 1, ramp);
    wrongSig[0] = 'x';
    auto formulaShort = formulaTag({1, 0, 1, 1, 0, 1, 1, 0, 1});
    // 40 bytes leave seven of the nine numbers, so blue lacks its minimum and maximum.
    formulaShort.resize(40);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}},
        {"truncated table", truncated},
        {"two channels", tableTag(2, 256, 1, ramp)},
        {"three-byte entries", tableTag(3, 16, 3, ramp)},
        {"one entry", tableTag(3, 1, 2, ramp)},
        {"no entries", tableTag(3, 0, 2, ramp)},
        {"unknown type", wrongType},
        {"not vcgt", wrongSig},
        {"short formula", formulaShort},
        {"zero gamma", formulaTag({0, 0, 1, 1, 0, 1, 1, 0, 1})},
        {"header cut", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 15)},
    };
    for (const auto& [what, tag] : cases)
        EXPECT_FALSE(decodeVcgt(tag)) << what;
}
