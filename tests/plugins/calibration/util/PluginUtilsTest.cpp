/*
 * Tests the text and file-name helpers, the number scanner driven by a format string, and the
 * timers that keep the machine awake. The scanner's table runs once per session language, since
 * the decimal point must not depend on the locale. The timer test works on counters that outlive
 * it, so it compares the signal count with a baseline.
 */
#include "plugins/calibration/util/PluginUtils.h"
#include "plugins/calibration/util/SafeScan.h"
#include "plugins/calibration/util/StayAwake.h"
#include "tests/support/CallerLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace curvant;

TEST(PluginUtils, FileNamesVersionsAndText)
{
    struct Case {
        std::string in, out;
    };
    // Each forbidden character becomes one dash, so the length is kept: seven of them give seven
    // dashes. An empty name gets a fixed fallback instead.
    for (const Case& c : {Case{"a/b:c", "a-b-c"}, Case{"", "Utils.ValidateFileName"}, Case{"x\\*?\"<>|y", "x-------y"},
                          Case{"plain", "plain"}}) {
        std::string s = c.in;
        ValidateFileName(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // The two hex digits are read as decimal ones: 0x21 is 2 * 10 + 1 = 21, not 33.
    EXPECT_EQ(VersNumToDec(0x21), 21);
    EXPECT_EQ(VersNumToDec(0x15), 15);
    EXPECT_EQ(VersNumToDec(0x9), 9);
    EXPECT_EQ(CFStringToASCII("Caf\xC3\xA9").find('\xE9'), std::string::npos);
    EXPECT_EQ(CFStringToUTF16BE("A\xC3\xA9"), (std::vector<uint8_t>{0, 'A', 0, 0xE9}));
    EXPECT_EQ(CFStringToUTF16LE("\xF0\x9F\x98\x80").size(), 4u); // a surrogate pair
    EXPECT_EQ(DeletePathExtension("/p/name.ICM"), "/p/name");
    // A dot in a folder name does not start an extension.
    EXPECT_EQ(PathExtension("/p.d/name"), "");
    EXPECT_EQ(LastPathComponent("/a/b/c.icc"), "c.icc");
}

// Decimals read with "." in a German or Turkish session too: strtod would stop at the
// point of "2.2" under de_DE.
class SafeScanInLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(SafeScanInLanguage, OnlyTheNamedConversions)
{
    testsupport::CallerLocale locale(GetParam());
    // If the locale could not be set, the table would prove nothing about that language.
    ASSERT_TRUE(locale.ok()) << locale.why();
    using K = ScanKind;
    struct Case {
        const char* text;
        const char* format;
        std::vector<K> kinds;
        int result;
        std::vector<double> values;
    };
    // The result is the number of conversions done, or -1 when the format asks for a conversion
    // that is not allowed or does not fit the kinds listed. The values have one entry per kind
    // even then, with 0 for what was not read. "0x1.8p1" is 1.5 * 2 = 3, and 1e-400 underflows to
    // 0 but still counts as read.
    const Case cases[] = {
        {"42 units", "%d", {K::Integer}, 1, {42}},
        {"  3.5e1", "%lf", {K::Double}, 1, {35}},
        {"2.2", "%lf", {K::Double}, 1, {2.2}},
        {"-0.25;+7.5", "%lf;%lf", {K::Double, K::Double}, 2, {-0.25, 7.5}},
        {"2,2", "%lf", {K::Double}, 1, {2}},
        {"+-2", "%lf", {K::Double}, 0, {0}},
        {"0x1.8p1 1e-400", "%lf %lf", {K::Double, K::Double}, 2, {3, 0}},
        {"w=1.5 h=2", "w=%f h=%lf", {K::Double, K::Double}, 2, {1.5, 2}},
        {"w=1.5 x=2", "w=%f h=%lf", {K::Double, K::Double}, 1, {1.5, 0}},
        {"100%", "%d%%", {K::Integer}, 1, {100}},
        {"12345", "%3d", {K::Integer}, 1, {123}},
        {"0x1F", "%i", {K::Integer}, 1, {31}},
        {"abc", "%d", {K::Integer}, 0, {0}},
        {"42", "%s", {K::Integer}, -1, {0}},
        {"42", "%n", {K::Integer}, -1, {0}},
        {"42", "%d", {K::Double}, -1, {0}},
        {"4 2", "%d %d", {K::Integer}, -1, {0}},
        {"4", "%*d", {K::Integer}, -1, {0}},
    };
    for (const Case& c : cases) {
        std::vector<double> v;
        EXPECT_EQ(SafeScan(c.text, c.format, c.kinds, v), c.result) << c.format;
        EXPECT_EQ(v, c.values) << c.format;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SafeScanInLanguage, ::testing::Values("C", "de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // locale names cannot serve. A fourth locale needs a name here, or it
                             // would be a second "Turkish".
                             return std::string(info.index == 0 ? "English" : info.index == 1 ? "German" : "Turkish");
                         });

TEST(StayAwake, SignalsAtOnceAndStopsOnlyItsOwnTimers)
{
    setenv("QUELLO_VIRTUAL_WORLD", "default", 1); // count the signals, send nothing
    const uint64_t before = StayAwakeSignalCount();
    // Stopping 0 or an unknown timer has no effect.
    StopStayAwake(0);
    StopStayAwake(12345);
    const uint64_t t = StartStayAwake();
    EXPECT_NE(t, 0u);
    // The first signal goes out within the start call, not after a first interval.
    EXPECT_EQ(StayAwakeSignalCount(), before + 1);
    EXPECT_EQ(StayAwakeTimerCount(), 1);
    StopStayAwake(t);
    // A second stop of the same timer is harmless: the count ends at 0, not below.
    StopStayAwake(t);
    EXPECT_EQ(StayAwakeTimerCount(), 0);
}
