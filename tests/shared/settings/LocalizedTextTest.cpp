/*
 * Checks that a text without a translation comes back as its English default, with or without a
 * language code, and that placeholders are filled once or throughout.
 */
#include "shared/settings/LocalizedText.h"

#include <gtest/gtest.h>

namespace {

TEST(QuelloSettingsLocalizedTextTest, UntranslatedKeyGivesTheEnglishDefault)
{
    EXPECT_EQ(quello::LocalizedText("Module", "kNext", "Next"), "Next");
    EXPECT_EQ(quello::LocalizedText("Module", "kNext", "Next", "KOR"), "Next");
}

TEST(QuelloSettingsLocalizedTextTest, Placeholders)
{
    const QString sensor = "Can't open the #1! In #2, reselect your #1.";
    // The inner call fills both #1 marks before the outer one looks for #2.
    EXPECT_EQ(quello::FillEvery(quello::FillEvery(sensor, "#1", "QuelloR"), "#2", "Preferences"),
              "Can't open the QuelloR! In Preferences, reselect your QuelloR.");
    EXPECT_EQ(quello::FillFirst("{P}% of sRGB, {P}", "{P}", "98"), "98% of sRGB, {P}");
    EXPECT_EQ(quello::FillFirst("no placeholder", "{P}", "98"), "no placeholder");
    EXPECT_EQ(quello::FillEvery("@@ and ## and @@", "@@", "x"), "x and ## and x");
}

} // namespace
