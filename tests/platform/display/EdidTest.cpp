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

// Who a display is, as both back ends list it: a monitor by its EDID on any
// connector; the connector only for an output without an EDID and between two
// listed monitors whose EDIDs are the same byte for byte.
TEST(PlatformDisplayIdentity, AMonitorIsItsEdidAndTheConnectorOnlyTellsTwinsApart)
{
    const auto a = buildEdid("QTZ", 0x2701, 1001, "Studio 27", 597, 336);
    const auto b = buildEdid("QTZ", 0x2701, 1002, "Studio 27", 597, 336);
    struct Listed {
        std::vector<uint8_t> edid;
        std::string output;
    };
    auto identify = [](const std::vector<Listed>& listed) {
        std::vector<DisplayInfo> infos(listed.size());
        std::vector<std::string> outputs;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            infos[i].edid = listed[i].edid;
            outputs.push_back(listed[i].output);
        }
        identifyDisplays(infos, outputs);
        return infos;
    };

    const auto before = identify({{a, "DUMMY0"}, {b, "DUMMY1"}});
    const auto swapped = identify({{b, "DUMMY0"}, {a, "DUMMY1"}});
    EXPECT_EQ(before[0].uuid, monitorUuid(a));
    EXPECT_EQ(before[0].id, monitorId(a));
    EXPECT_NE(before[0].uuid, before[1].uuid);
    // Each monitor keeps its id on the other connector.
    EXPECT_EQ(swapped[1].uuid, before[0].uuid);
    EXPECT_EQ(swapped[1].id, before[0].id);
    EXPECT_EQ(swapped[0].uuid, before[1].uuid);
    // What earlier versions called it, for the stores they wrote.
    EXPECT_EQ(before[0].formerUuid, displayUuid(a, "DUMMY0"));
    EXPECT_EQ(swapped[1].formerUuid, displayUuid(a, "DUMMY1"));
    EXPECT_NE(monitorUuid(a), displayUuid(a, "DUMMY0"));

    const auto twins = identify({{a, "DP-1"}, {a, "DP-2"}, {{}, "VGA-1"}});
    EXPECT_EQ(twins[0].uuid, displayUuid(a, "DP-1"));
    EXPECT_EQ(twins[1].uuid, displayUuid(a, "DP-2"));
    EXPECT_EQ(twins[1].id, displayId(a, "DP-2"));
    EXPECT_EQ(twins[2].uuid, displayUuid({}, "VGA-1"));
    for (const DisplayInfo& d : twins)
        EXPECT_EQ(d.formerUuid, d.uuid);
    // A twin left alone is its monitor again.
    EXPECT_EQ(identify({{a, "DP-2"}})[0].uuid, monitorUuid(a));
}
