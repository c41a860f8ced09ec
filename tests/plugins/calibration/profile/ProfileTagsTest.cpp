/*
 * Checks the byte layout of the profile tags built by the tag helpers. Each test builds one tag in
 * memory and compares its size, its big-endian fields read back with the load functions, or its
 * whole content with expected bytes. The tests share no state and can run in any order.
 */
#include "plugins/calibration/profile/ProfileTags.h"
#include "plugins/calibration/util/FixedPoint.h"

#include <gtest/gtest.h>

using namespace curvant;

TEST(ProfileTags, TextDescriptionOfSevenCharacters)
{
    const Bytes b = textDescriptionTag("Display");
    // 7 characters plus 91 fixed bytes: 12 before the text, its terminator and 78 zero bytes after
    // it.
    ASSERT_EQ(b.size(), 98u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "desc");
    EXPECT_EQ(loadBE32(b.data() + 8), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 12)), "Display");
    for (std::size_t i = 19; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST(ProfileTags, TextDescriptionReplacesWhatAsciiLacksAndCutsLongTexts)
{
    const Bytes accented = textDescriptionTag("Caf\xC3\xA9");
    // The two UTF-8 bytes of the accented letter become one question mark, so the count is 4
    // characters plus the terminator.
    EXPECT_EQ(loadBE32(accented.data() + 8), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(accented.data() + 12)), "Caf?");
    EXPECT_EQ(textDescriptionTag(std::string(400, 'a')).size(), 256u + 91u);
}

TEST(ProfileTags, MultiLocalizedDescription)
{
    const Bytes b = mlucTag("AB", "en", "US");
    const Bytes expected = {0x6D, 0x6C, 0x75, 0x63, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x0C,
                            0x65, 0x6E, 0x55, 0x53, 0, 0, 0, 4, 0, 0, 0, 0x1C, 0, 0x41, 0, 0x42};
    EXPECT_EQ(b, expected);
    // A locale without a country: zero-filled.
    const Bytes c = mlucTag("A", "e", "");
    EXPECT_EQ(c[16], 'e');
    EXPECT_EQ(c[17], 0);
    EXPECT_EQ(c[18], 0);
}

TEST(ProfileTags, CurvesTextAndMatrix)
{
    const Bytes gamma = curvGammaTag(2.2);
    ASSERT_EQ(gamma.size(), 14u);
    EXPECT_EQ(loadBE32(gamma.data() + 8), 1u);
    // 2.2 * 256 = 563.2, stored as 563, which is 0x0233.
    EXPECT_EQ(loadBE16(gamma.data() + 12), 0x0233);

    const Bytes points = curvPointsTag({0, 0x8000, 0xFFFF});
    EXPECT_EQ(points.size(), 18u);
    EXPECT_EQ(loadBE16(points.data() + 14), 0x8000);

    const Bytes text = textTag("(c) x");
    EXPECT_EQ(text.size(), 5u + 9u);
    EXPECT_EQ(text.back(), 0);

    const Bytes m = sf32Tag({{{1.0, 0.5, 0.0}, {0.0, 1.0, 0.0}, {-0.25, 0.0, 1.0}}});
    ASSERT_EQ(m.size(), 44u);
    EXPECT_EQ(loadBE32(m.data() + 12), 0x8000u);
    // Offset 32 is element 6 after the 8-byte header, so rows are stored one after another: -0.25
    // * 65536 = -0x4000.
    EXPECT_EQ(int32_t(loadBE32(m.data() + 32)), -0x4000);
}
