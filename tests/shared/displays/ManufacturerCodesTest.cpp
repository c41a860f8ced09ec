#include "shared/displays/ManufacturerCodes.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::int64_t vendor;
    const char* code;
    const char* name;
};

TEST(DisplaysManufacturerCodes, NamesFromVendorNumbersAndCodes)
{
    const Case cases[] = {
        {0x0610, "", "Apple"},
        {0x10AC, "", "Dell"},
        {0x4C2D, "", "Samsung"},
        {0x1E6D, "", "LG"},
        {0x55CB, "", "Unknown"},
        // Bit 15 and everything above the low 16 bits are ignored.
        {0x8610, "", "Apple"},
        {0x10610, "", "Apple"},
        // A one-letter code the table lacks comes back as the code.
        {0x0001, "", "A"},
        // All three letter numbers 31, and a number whose low 16 bits are zero.
        {0x7FFF, "", ""},
        {0x10000, "", ""},
        // The code text counts only with vendor number 0.
        {0x10AC, "SAM", "Dell"},
        {0, "DEL", "Dell"},
        {0, "del", "Dell"},
        {0, "", ""},
        {0, "XYZ", "XYZ"},
        {0, "MS_", "Panasonic"},
        {0, "_YV", "Fujitsu"},
        {0, "NEC", "NEC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(App::GetManufacturerName(c.vendor, QString::fromLatin1(c.code)), QString::fromLatin1(c.name))
            << std::hex << c.vendor << " " << c.code;
}

TEST(DisplaysManufacturerCodes, DecodesLettersOfTheVendorWord)
{
    EXPECT_EQ(App::VendorCodeOf(0x0610), "APP");
    EXPECT_EQ(App::VendorCodeOf(0x55CB), "UNK");
    // Letter numbers 0 and 27..31 are skipped, so codes can be shorter.
    EXPECT_EQ(App::VendorCodeOf((1 << 10) | (0 << 5) | 27), "A");
    EXPECT_EQ(App::VendorCodeOf(0x10000), "");
}

} // namespace
