/*
 * Checks the decoding of EDID blocks, the data by which a monitor describes itself, and the search
 * for such blocks in a registry tree. The helpers start from a zeroed block and fill its four
 * 18-byte slots, which begin at byte 54, with either text descriptors or timings. ParseWindowsEDID
 * turns a block into a dictionary, and GetWindowsMonitorInfoFromRegistry collects such
 * dictionaries from a tree that MemoryKey imitates.
 */
#include "shared/displays/EdidParser.h"

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray blankBlock(int size = 128)
{
    return QByteArray(size, '\0');
}

// A display descriptor at block position 0..3 with the tag and up to 13 text bytes.
void putDescriptor(QByteArray& block, int position, unsigned char tag, const QByteArray& text)
{
    // Position 3 starts at 54 + 54 = 108 and ends at byte 125, just before the last two bytes of
    // the base block.
    const int start = 54 + 18 * position;
    for (int i = 0; i < 18; ++i)
        block[start + i] = 0;
    // Bytes 0 and 1 stay zero, which marks the slot as a descriptor. Text starts at byte 5,
    // leaving 13 bytes to the end of the slot.
    block[start + 3] = char(tag);
    for (int i = 0; i < text.size() && i < 13; ++i)
        block[start + 5 + i] = text[i];
}

void putTiming(QByteArray& block, int position)
{
    const int start = 54 + 18 * position;
    // A slot whose first two bytes are not both zero holds a timing.
    block[start] = 0x02;
    block[start + 1] = 0x3A;
}

TEST(DisplaysEdidParser, DecodesTheFixedFields)
{
    QByteArray block = blankBlock();
    // Bytes 8 and 9 form 0x10AC, most significant byte first. Its three groups of five bits are 4,
    // 5 and 12, and adding 64 to each gives D, E and L.
    block[8] = 0x10;
    block[9] = char(0xAC);
    // From here the low byte comes first: 0x34, 0x12 reads as 0x1234.
    block[10] = 0x34;
    block[11] = 0x12;
    block[12] = 0x01;
    block[13] = 0x02;
    block[14] = 0x03;
    // The top bit of the serial number is set, so a signed 32-bit reading would turn it negative.
    block[15] = char(0x84);
    block[16] = 12;
    // Years count from 1990, so 30 means 2020.
    block[17] = 30;
    // Bit 7 alone tells digital from analog input.
    block[20] = char(0x80);
    // Gamma is stored as (value + 100) / 100, so 120 gives 2.2.
    block[23] = 120;
    const App::Dictionary facts = App::ParseWindowsEDID(block);

    std::vector<QString> keys;
    for (const auto& entry : facts)
        keys.push_back(entry.first);
    // The order of the keys is checked too. Both monitor keys are present even though the block
    // has no text descriptor.
    EXPECT_EQ(keys, (std::vector<QString>{"Manufacturer", "ProductCode", "SerialNumber", "Manufacture Week",
                                          "Manufacture Year", "Input Type", "Gamma", "MonitorName", "MonitorSerial"}));
    EXPECT_EQ(facts.value("Manufacturer").toString(), "DEL");
    EXPECT_EQ(facts.value("ProductCode").toUInt(), 0x1234u);
    EXPECT_EQ(facts.value("SerialNumber").toUInt(), 0x84030201u);
    EXPECT_EQ(facts.value("Manufacture Week").toLongLong(), 12);
    EXPECT_EQ(facts.value("Manufacture Year").toLongLong(), 2020);
    EXPECT_EQ(facts.value("Input Type").toString(), "Digital");
    EXPECT_DOUBLE_EQ(facts.value("Gamma").toDouble(), 2.2);
    EXPECT_EQ(facts.value("MonitorName").toString(), "Built-in Display");
    EXPECT_EQ(facts.value("MonitorSerial").toString(), "");
}

TEST(DisplaysEdidParser, EdgeValuesOfTheFixedFields)
{
    QByteArray block = blankBlock();
    block[20] = 14;
    block[23] = char(255);
    const App::Dictionary facts = App::ParseWindowsEDID(block);
    // Each zero group still gets 64 added, which yields the character with code 64 three times.
    EXPECT_EQ(facts.value("Manufacturer").toString(), QString(3, QChar(64)));
    EXPECT_EQ(facts.value("Input Type").toString(), "Analog");
    EXPECT_DOUBLE_EQ(facts.value("Gamma").toDouble(), 3.55);
    EXPECT_EQ(facts.value("Manufacture Year").toLongLong(), 1990);
}

TEST(DisplaysEdidParser, NamesAndSerialsFromDescriptors)
{
    // The fallback name applies only when there is no name descriptor: one made of spaces gives an
    // empty name. Parts are joined before trimming, so the space ending "Quello Wide " survives in
    // front of "27".
    struct Case {
        const char* what;
        std::map<int, std::pair<unsigned char, QByteArray>> descriptors;
        const char* name;
        const char* serial;
    } cases[] = {
        {"name ends at line feed", {{1, {0xFC, "U2720Q\n     "}}}, "U2720Q", ""},
        {"only spaces", {{0, {0xFC, "             "}}}, "", ""},
        {"two name parts joined", {{1, {0xFC, "Quello Wide "}}, {2, {0xFC, "27\n"}}}, "Quello Wide 27", ""},
        {"ascii data tag adds nothing", {{0, {0xFE, "Panel"}}}, "Built-in Display", ""},
        {"serial trimmed", {{3, {0xFF, " SN 123 \n"}}, {2, {0xFC, "Q"}}}, "Q", "SN 123"},
        {"text stops at zero byte", {{0, {0xFC, QByteArray("AB\0CD", 5)}}}, "AB", ""},
    };
    for (const Case& c : cases) {
        QByteArray block = blankBlock();
        // Rows that use position 0 overwrite this timing, because putDescriptor clears the whole
        // slot first.
        putTiming(block, 0);
        for (const auto& [position, descriptor] : c.descriptors)
            putDescriptor(block, position, descriptor.first, descriptor.second);
        const App::Dictionary facts = App::ParseWindowsEDID(block);
        EXPECT_EQ(facts.value("MonitorName").toString(), QString::fromLatin1(c.name)) << c.what;
        EXPECT_EQ(facts.value("MonitorSerial").toString(), QString::fromLatin1(c.serial)) << c.what;
    }
}

TEST(DisplaysEdidParser, TimingBlocksArePassedOver)
{
    QByteArray block = blankBlock();
    putDescriptor(block, 0, 0xFC, "Hidden");
    // One non-zero byte is enough, although tag and text are still in place.
    block[54] = 1; // now a timing block
    EXPECT_EQ(App::ParseWindowsEDID(block).value("MonitorName").toString(), "Built-in Display");
    EXPECT_THROW(App::ParseWindowsEDID(blankBlock(127)), std::invalid_argument);
}

// A registry kept in memory: keys with subkeys and binary values.
class MemoryKey : public App::RegistryKey {
public:
    explicit MemoryKey(QString name) : mName(std::move(name)) {}
    std::shared_ptr<MemoryKey> add(const QString& name)
    {
        auto key = std::make_shared<MemoryKey>(name);
        mChildren.push_back(key);
        return key;
    }
    void setValue(const QString& name, const QByteArray& bytes) { mValues[name] = bytes; }

    QString Name() const override { return mName; }
    int ItemCount() const override { return int(mChildren.size()); }
    std::shared_ptr<App::RegistryKey> Item(int index) const override
    {
        return index >= 0 && index < ItemCount() ? mChildren[std::size_t(index)] : nullptr;
    }
    std::optional<QByteArray> BinaryValue(const QString& name) const override
    {
        const auto it = mValues.find(name);
        // A missing value is reported as nullopt, which keeps it apart from a value that is
        // present but empty.
        return it == mValues.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }

private:
    QString mName;
    std::vector<std::shared_ptr<MemoryKey>> mChildren;
    std::map<QString, QByteArray> mValues;
};

TEST(DisplaysEdidParser, RegistryWalkKeysEntriesByModelAndInstancePosition)
{
    MemoryKey display("DISPLAY");
    auto model = display.add("DEL40F4");
    model->add("1&aa")->add("Device Parameters"); // no EDID value
    // One byte short, this block would make ParseWindowsEDID throw; the walk has to pass over it
    // and go on.
    model->add("1&bb")->add("Device Parameters")->setValue("EDID", blankBlock(127));
    QByteArray edid = blankBlock(256);
    edid[17] = 30;
    putDescriptor(edid, 0, 0xFC, "Third");
    edid[200] = 'x'; // past the base block: not read
    auto third = model->add("1&cc");
    // An EDID outside "Device Parameters" must be ignored. Had it been used, the name would be
    // "Built-in Display" instead of "Third".
    third->add("Other")->setValue("EDID", blankBlock());
    third->add("Device Parameters")->setValue("EDID", edid);

    const App::MonitorInfo info = App::GetWindowsMonitorInfoFromRegistry(&display);
    ASSERT_EQ(info.size(), 1u);
    // The number is the instance's place among all instances of the model, counted from 1. The two
    // without a usable EDID still count, hence 3.
    const auto entry = info.get("DEL40F4-3");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value("DeviceKey").toString(), "1&cc");
    EXPECT_EQ(entry->value("MonitorName").toString(), "Third");
    EXPECT_EQ(entry->value("Manufacture Year").toLongLong(), 2020);

    EXPECT_EQ(App::GetWindowsMonitorInfoFromRegistry().size(), 0u);
}

} // namespace
