#include "utility/profiles/ProfileNaming.h"

#include "tests/support/CallerLocale.h"

#include <gtest/gtest.h>

#include <string>

using namespace UtilityProfiles;

namespace {

// Profile names and extensions compare in ASCII case, in a Turkish session too, where
// the C library's tolower leaves "I" as it is.
class ProfileNamingInLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(ProfileNamingInLanguage, LetterCaseIsBlindToTheLocale)
{
    testsupport::CallerLocale locale(GetParam());
    ASSERT_TRUE(locale.ok()) << locale.why();

    EXPECT_TRUE(equalsIgnoringCase("OFFICE.ICC", "office.icc"));
    EXPECT_TRUE(equalsIgnoringCase("Mixed.Icm", "MIXED.ICM"));
    EXPECT_FALSE(equalsIgnoringCase("office.icc", "office.icm"));
    EXPECT_TRUE(startsWithIgnoringCase("IMAC display", "imac"));
    EXPECT_TRUE(containsIgnoringCase("Studio LIGHT", "light"));
    EXPECT_EQ(lowerCase("INFO.ICC"), "info.icc");
    // Bytes beyond ASCII stay as they are.
    EXPECT_EQ(lowerCase("\xC4\xB0stanbul"), "\xC4\xB0stanbul");

    bool low = false, med = false, high = false;
    std::string base;
    ASSERT_TRUE(IsRLSProfileName("OFFICE_HIGH", low, med, high, base));
    EXPECT_TRUE(high);
    EXPECT_EQ(base, "OFFICE");
}

INSTANTIATE_TEST_SUITE_P(Sessions, ProfileNamingInLanguage, ::testing::Values("C", "de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "English" : info.index == 1 ? "German" : "Turkish");
                         });

} // namespace
