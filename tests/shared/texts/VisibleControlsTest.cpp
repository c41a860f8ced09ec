// A logged field that holds control characters stays on its line.
#include "shared/texts/VisibleControls.h"

#include <gtest/gtest.h>

using quello::texts::VisibleControls;

TEST(VisibleControls, ControlCharactersBecomeEscapesAndNothingElseChanges)
{
    struct Case {
        QString text;
        const char* expected;
    };
    // Newline, carriage return, tab and escape get short forms; the other control characters get
    // two hex digits, and the separators U+2028 and U+2029 get four. A backslash is not doubled,
    // so a real newline and a typed backslash followed by n come out alike.
    const Case cases[] = {
        {QStringLiteral("Desk 1"), "Desk 1"},
        {QString::fromUtf8("Écran \u0661 \u202Bmixed\u202C"), "Écran \u0661 \u202Bmixed\u202C"}, // letters, digits, bidi marks
        {QStringLiteral("a\nb\r\nc\td"), "a\\nb\\r\\nc\\td"},
        {QStringLiteral("\x1b[2Jcleared"), "\\e[2Jcleared"},
        {QString(QChar(0)) + QStringLiteral("x\x7f") + QChar(0x85) + QChar(0x9f), "\\x00x\\x7f\\x85\\x9f"},
        {QString(QChar(0x2028)) + QChar(0x2029), "\\u2028\\u2029"},
        {QStringLiteral("back\\slash"), "back\\slash"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleControls(c.text), QString::fromUtf8(c.expected)) << c.text.toStdString();
}
