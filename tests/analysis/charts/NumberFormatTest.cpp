#include "analysis/charts/NumberFormat.h"

#include <gtest/gtest.h>

#include <limits>

using charts::FormatNumber;
using charts::LeadingZerosAsBlanks;

TEST(NumberFormat, PatternsOfTheReport)
{
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    const Case cases[] = {
        {251.26, "#0.0", "251.3"},       {0.2349, "#0.00", "0.23"},      {0.00005, "#0.00", "0.00"},
        {1250, "#0", "1250"},            {923.08, "#0", "923"},          {0.5, "#.0", ".5"},
        {0, "#.0", ".0"},                {12.34, "#.0", "12.3"},         {0.31271, "#0.000", "0.313"},
        {3.5, "0.0", "3.5"},             {4, "0.0", "4.0"},              {7, "000", "007"},
        {1234, "000", "1234"},           {12.34, "000.00", "012.34"},    {101.5, "000.00", "101.50"},
        {0.5, "000.00", "000.50"},       {-2.25, "000.00", "-002.25"},   {1.5, "+00.00", "+01.50"},
        {-3.4, "+00.00", "-03.40"},      {-12.5, "+00.00", "-12.50"},    {0.04, "+00.00", "+00.04"},
        {0.12, "-#0%", "12%"},           {-0.05, "-#0%", "-5%"},         {0.0, "-#0%", "0%"},
        {2.25, "-#0.0", "2.3"},          {-2.25, "-#0.0", "-2.3"},       {1234567, "#,##0", "1,234,567"},
        // Rounding: an exact half goes away from zero, decided on the exact binary value.
        {2.5, "#0", "3"},                {-2.5, "#0", "-3"},             {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.00"}, // 1.005 is stored below the half
        {9.96, "#0.0", "10.0"},          {99.995, "+00.00", "+100.00"},
        // A value that rounds to zero has no sign.
        {-0.001, "#0.00", "0.00"},       {-0.004, "+00.00", "+00.00"},
        // Non-finite values are the dash alone, whatever the pattern (no "%", no sign).
        {std::numeric_limits<double>::quiet_NaN(), "#0.0", "\u2014"},
        {std::numeric_limits<double>::quiet_NaN(), "000.00", "\u2014"},
        {std::numeric_limits<double>::infinity(), "+00.00", "\u2014"},
        {-std::numeric_limits<double>::infinity(), "-#0%", "\u2014"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, QString::fromLatin1(c.pattern)), QString::fromUtf8(c.expected))
            << c.value << " with " << c.pattern;
}

TEST(NumberFormat, LeadingZerosBecomeBlanksUpToThePoint)
{
    struct Case {
        const char* formatted;
        const char* expected;
    };
    const Case cases[] = {
        {"012.34", " 12.34"}, {"101.50", "101.50"},  {"000.50", "   .50"}, {"002.25", "  2.25"},
        {"-002.25", "  -2.25"}, {"000", "  0"},      {"\u2014", "\u2014"}, {"", ""},
        {"000.00", "   .00"}, {"-000.35", "   -.35"}, {"100.05", "100.05"}, {"010.00", " 10.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeadingZerosAsBlanks(QString::fromUtf8(c.formatted)), QString::fromUtf8(c.expected)) << c.formatted;
}
