// The report window's number texts in a German and a Turkish session: the figures
// of the English report, their decimal mark the language's, and the fixed widths
// of the tables' columns kept.
#include "analysis/sections/ReportNumbers.h"
#include "tests/support/SessionLocale.h"

#include <gtest/gtest.h>

namespace {

class ReportNumbersInSession : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Sessions, ReportNumbersInSession, ::testing::Values("de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 2);
                         });

TEST_P(ReportNumbersInSession, TheEnglishFiguresWithADecimalComma)
{
    const testsupport::SessionLocale session(GetParam());
    ASSERT_EQ(session.failure(), "");
    struct Case {
        double value;
        const char* fixedWidth; // getFString
        const char* blanked;    // MyFormat with "000.00"
    };
    const Case cases[] = {
        {5.5, "  5,50", "  5,50"},     {12.3, " 12,30", " 12,30"},   {-5.5, " -5,50", "  -5,50"},
        {-12.3, "-12,30", " -12,30"},  {0.25, "  0,25", "   ,25"},   {0, "  0,00", "   ,00"},
        {123.4, " 123,40", "123,40"},  {-0.004, "  0,00", "   ,00"}, {1234.5, " 1234,50", "1234,50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportNumbers::getFString(c.value), QString::fromUtf8(c.fixedWidth)) << c.value;
        EXPECT_EQ(ReportNumbers::MyFormat(c.value, QStringLiteral("000.00")), QString::fromUtf8(c.blanked)) << c.value;
    }
    EXPECT_EQ(ReportNumbers::getLabString({53.2, -12.5, 100}), QStringLiteral(" 53,20 -12,50  100,00"));
}

} // namespace
