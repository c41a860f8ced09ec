/*
 * Checks how the text of a plug-in declaration is split into name, parameters, defaults and
 * result, and when two such texts count as the same one. The first two tests feed parseDeclaration
 * good and malformed text. The last compares pairs through normalizeDeclaration, the form in which
 * blanks and letter case drop out.
 */
#include "platform/plugin/PluginHost.h"

#include <gtest/gtest.h>

using qplugin::normalizeDeclaration;
using qplugin::parseDeclaration;

namespace {

TEST(PluginDeclaration, ParsesNamesParametersDefaultsAndResult)
{
    // The run of blanks before the parenthesis is not part of the name, and the lower-case "as" is
    // taken like "As".
    auto sig = parseDeclaration(
        "ReadXYZ             ( duration As Integer, ByRef color as XYZColor, display As Integer, darkCounts As Integer ) As Integer");
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->name, "ReadXYZ");
    ASSERT_EQ(sig->params.size(), 4u);
    EXPECT_FALSE(sig->params[0].byRef);
    EXPECT_TRUE(sig->params[1].byRef);
    EXPECT_EQ(sig->params[1].name, "color");
    EXPECT_EQ(sig->params[1].typeName, "XYZColor");
    EXPECT_EQ(sig->resultType, "Integer");

    auto def = parseDeclaration("ApplyCorrection( reportErrors As Integer, includeLuminance As Integer = 0 ) As Integer");
    ASSERT_TRUE(def);
    EXPECT_FALSE(def->params[0].hasDefault);
    EXPECT_TRUE(def->params[1].hasDefault);
    EXPECT_EQ(def->params[1].defaultText, "0");

    // The comma and the parentheses inside the quotes must not end the parameter or the list. The
    // default keeps its quotes, and a declaration with no result gives an empty resultType.
    auto quoted = parseDeclaration("Say( text As String = \"a, (b)\" )");
    ASSERT_TRUE(quoted);
    ASSERT_EQ(quoted->params.size(), 1u);
    EXPECT_EQ(quoted->params[0].defaultText, "\"a, (b)\"");
    EXPECT_EQ(quoted->resultType, "");

    auto bare = parseDeclaration("Release\t    \t() As Integer");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->params.empty());
}

TEST(PluginDeclaration, RejectsMalformedText)
{
    // Each text must yield nothing at all, not a partly filled signature.
    for (const char* bad : {
             "",
             "( a As Integer )",
             "Foo( a Integer )",
             "Foo( a As Integer",
             "Foo( a As Integer, )",
             "Foo( a As Integer ) Integer",
             "Foo( a As Integer = 1, b As Integer )", // a default before a required one
             "Foo( As Integer )",
         })
        EXPECT_FALSE(parseDeclaration(bad)) << '"' << bad << '"';
}

TEST(PluginDeclaration, NormalisedFormIgnoresBlanksAndCaseOnly)
{
    const std::string registered = "SetLED\t\t( mode As Integer, rate As Integer ) As Integer";
    EXPECT_EQ(normalizeDeclaration(registered), normalizeDeclaration("SetLED(mode as integer,rate as integer) as integer"));
    EXPECT_EQ(normalizeDeclaration(registered), normalizeDeclaration("  setled ( mode  As Integer , rate As Integer )  As  Integer "));
    // Blanks between words still count: they separate names.
    EXPECT_NE(normalizeDeclaration(registered), normalizeDeclaration("SetLED( modeAs Integer, rate As Integer ) As Integer"));
    // A changed type is a different declaration, even with the same names and number of
    // parameters.
    EXPECT_NE(normalizeDeclaration(registered), normalizeDeclaration("SetLED( mode As Integer, rate As Double ) As Integer"));
    // Text inside quotes keeps its blanks and case.
    EXPECT_NE(normalizeDeclaration("F( s As String = \"A  b\" )"), normalizeDeclaration("F( s As String = \"a b\" )"));
}

} // namespace
