#include "platform/display/DisplayServices.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>

using namespace qdisplay;

TEST(PlatformEdid, BuiltBlockParsesBackToItsFacts)
{
    const auto edid = buildEdid("QLO", 0x2401, 10245, "Quello V24", 531, 299);
    ASSERT_EQ(edid.size(), 128u);
    unsigned sum = 0;
    for (uint8_t b : edid)
        sum += b;
    EXPECT_EQ(sum % 256, 0u);

    const EdidFacts f = parseEdid(edid);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.vendorCode, "QLO");
    // Q=17, L=12, O=15 packed 5 bits each.
    EXPECT_EQ(f.vendorId, (17u << 10) | (12u << 5) | 15u);
    EXPECT_EQ(f.modelId, 0x2401u);
    EXPECT_EQ(f.serialNumber, 10245u);
    EXPECT_EQ(f.productName, "Quello V24");
}

TEST(PlatformEdid, NameIsCutToThirteenCharactersAndTrimmed)
{
    EXPECT_EQ(parseEdid(buildEdid("ABC", 1, 1, "A very long display name", 1, 1)).productName, "A very long d");
    EXPECT_EQ(parseEdid(buildEdid("ABC", 1, 1, "", 1, 1)).productName, "UNKNOWN");
}

TEST(PlatformEdid, DamagedBlocksGiveUnknown)
{
    const auto good = buildEdid("QLO", 7, 9, "Panel", 300, 200);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto badChecksum = good;
    badChecksum[20] ^= 0x01;
    auto badHeader = good;
    badHeader[0] = 0x01;
    auto noName = good;
    noName[72 + 3] = 0x10; // the name descriptor becomes a dummy one
    noName[127] = uint8_t(noName[127] + 0xFC - 0x10);
    const Case cases[] = {
        {"empty", {}},
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"checksum", badChecksum},
        {"header", badHeader},
    };
    for (const Case& c : cases) {
        const EdidFacts f = parseEdid(c.bytes);
        EXPECT_FALSE(f.valid) << c.what;
        EXPECT_EQ(f.productName, "UNKNOWN") << c.what;
        EXPECT_EQ(f.vendorId, 0u) << c.what;
    }
    const EdidFacts f = parseEdid(noName);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.productName, "UNKNOWN");
    EXPECT_EQ(f.modelId, 7u);
}

// A name too long for one descriptor continues in a second one; the display
// services read it whole, as the registry's EDID dictionary does.
TEST(PlatformEdid, ANameInTwoDescriptorsIsReadWhole)
{
    auto edid = buildEdid("QLO", 7, 9, "Studio", 300, 200);
    uint8_t* second = edid.data() + 108;
    const char text[] = "Pro 27\n     ";
    std::fill(second, second + 18, 0);
    second[3] = 0xFC;
    std::copy(text, text + 13, second + 5);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum += edid[i];
    edid[127] = uint8_t((256 - sum % 256) % 256);
    const EdidFacts f = parseEdid(edid);
    ASSERT_TRUE(f.valid);
    EXPECT_EQ(f.productName, "StudioPro 27");
}

TEST(PlatformDisplayIdentity, UuidIsNameBasedUpperCaseAndStable)
{
    const auto edid = buildEdid("QLO", 0x2401, 10245, "Quello V24", 531, 299);
    const std::string uuid = displayUuid(edid, "DP-1");
    const QRegularExpression nameBased(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    EXPECT_TRUE(nameBased.match(QString::fromStdString(uuid)).hasMatch())
        << uuid;
    // The same on every run and in every process: the display database is keyed on it.
    EXPECT_EQ(uuid, displayUuid(edid, "DP-1"));
    EXPECT_NE(uuid, displayUuid(edid, "DP-2"));
    EXPECT_NE(displayUuid({}, "DP-1"), displayUuid({}, "HDMI-1"));
    EXPECT_NE(displayId(edid, "DP-1"), displayId(edid, "DP-2"));
    EXPECT_NE(displayId({}, ""), 0u);
}
