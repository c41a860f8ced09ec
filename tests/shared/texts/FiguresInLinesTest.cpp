// The digits of the figures both programs show, and right-to-left fields set apart
// in the lines that hold them.
#include "shared/texts/LatinDigits.h"
#include "shared/texts/ReadingOrder.h"
#include "tests/support/SessionLocale.h"

#include <gtest/gtest.h>

using quello::texts::FixedFigure;
using quello::texts::Isolated;
using quello::texts::LatinDigits;

TEST(LatinDigits, EveryScriptsDigitsBecome0To9AndNothingElseChanges)
{
    struct Case {
        const char* shown;
        const char* expected;
    };
    const Case cases[] = {
        {"\u0662\u066B\u0662", "2\u066B2"},                                   // Arabic-Indic, Arabic decimal mark kept
        {"\u06F2\u06F0\u06F1\u06F9/\u06F6/\u06F2\u06F7", "2019/6/27"},        // Persian
        {"\u0662\u0667\u200F/\u0666\u200F/\u0662\u0660\u0661\u0669 \u0661:\u0661\u0666 \u0645",
         "27\u200F/6\u200F/2019 1:16 \u0645"},                               // an Arabic date: its marks and words stay
        {"\uFF15\uFF10%", "50%"},                                             // full-width
        {"27.06.19 01:16", "27.06.19 01:16"},                                 // German, as it is
        {"x\u00B2 \u2460", "x\u00B2 \u2460"},                                 // a superscript, a circled one: no digits
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LatinDigits(QString::fromUtf8(c.shown)).toStdString(), c.expected) << c.shown;
}

TEST(LatinDigits, FixedFiguresTakeTheLanguagesMarkAndTheDigits0To9)
{
    struct Case {
        const char* locale;
        const char* small; // 2.45 to one place
        const char* large; // 12345.678 to two places: no thousands separator
    };
    const Case cases[] = {{"C", "2.5", "12345.68"},
                          {"de_DE.UTF-8", "2,5", "12345,68"},
                          {"tr_TR.UTF-8", "2,5", "12345,68"},
                          {"ar_EG.UTF-8", "2\u066B5", "12345\u066B68"},
                          {"fa_IR.UTF-8", "2\u066B5", "12345\u066B68"}};
    for (const Case& c : cases) {
        const testsupport::SessionLocale session(c.locale);
        ASSERT_EQ(session.failure(), "");
        EXPECT_EQ(FixedFigure(2.45, 1).toStdString(), c.small) << c.locale;
        EXPECT_EQ(FixedFigure(12345.678, 2).toStdString(), c.large) << c.locale;
    }
}

TEST(ReadingOrder, OnlyFieldsWithRightToLeftTextAreSetApart)
{
    const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
    struct Case {
        const char* field;
        bool isolated;
    };
    const Case cases[] = {
        {"6/27/19, 1:16 PM", false},                      // English: the line keeps its bytes
        {"27.06.19, 13:16", false},                        // German
        {"2019/6/27, 13:16", false},                       // Persian, in the digits 0 to 9
        {"27\u200F/6\u200F/2019, 1:16 \u0645", true},      // Arabic: a right-to-left mark and letter
        {"2\u066B2", true},                                // the Arabic decimal mark reads as an Arabic number
        {"\u05E9\u05DC\u05D5\u05DD", true},                // Hebrew letters
        {"", false},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        EXPECT_EQ(Isolated(field).toStdString(), (c.isolated ? fsi + field + pdi : field).toStdString()) << c.field;
    }
}
