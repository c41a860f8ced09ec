/*
 * Checks how display texts are filled in, split into list items and looked up by key. The three
 * functions are tested separately with small inputs of their own, so the results do not depend on
 * the programs' real texts.
 */
#include "shared/texts/TextCatalogue.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCatalogueMechanismTest, PlaceholdersAreFilledInOnePass)
{
    using Values = std::vector<std::pair<QString, QString>>;
    // Inserted values are not searched again: "#1" becomes "#2" and stays so. Where several
    // placeholders fit, the longest wins whatever their order in the list, so "#1#2#" gives
    // "onetwos" although "#" is listed first.
    const struct {
        const char* text;
        Values values;
        const char* filled;
    } cases[] = {
        {"Profile # already exists", {{"#", "a#b"}}, "Profile a#b already exists"},
        {"delete \"@\"? (to the #)", {{"@", "name # @@"}, {"#", "Trash"}}, "delete \"name # @@\"? (to the Trash)"},
        {"#1 and #2", {{"#1", "#2"}, {"#2", "two"}}, "#2 and two"},
        {"#1, #1", {{"#1", "x"}}, "x, x"},
        {"no placeholder", {{"#", "a"}}, "no placeholder"},
        {"{appname} quits. Relaunch {appname}.", {{"{appname}", ""}}, " quits. Relaunch ."},
        {"@@ Version ##", {{"##", "3.5"}, {"@@", ""}, {"#", "x"}}, " Version 3.5"},
        {"#1#2#", {{"#", "s"}, {"#1", "one"}, {"#2", "two"}}, "onetwos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quello::texts::FillAll(c.text, c.values), c.filled) << c.text;
}

TEST(TextCatalogueMechanismTest, ListItemsSplitAtEitherSeparator)
{
    EXPECT_EQ(quello::texts::ListItems("Never\r1 Day\r2 Days"), QStringList({"Never", "1 Day", "2 Days"}));
    EXPECT_EQ(quello::texts::ListItems("Never\n1 Week"), QStringList({"Never", "1 Week"}));
    // Without a separator the whole text is the single item.
    EXPECT_EQ(quello::texts::ListItems("only"), QStringList({"only"}));
}

TEST(TextCatalogueMechanismTest, LookupFindsKeysOfItsTableOnly)
{
    // Module and key must both match. A miss gives nullopt, which a caller can tell from an entry
    // whose text is empty.
    const quello::texts::Entry table[] = {{"Mod", "kA", "Alpha", true}, {"Mod", "kId", "gamut", false}};
    EXPECT_EQ(quello::texts::Lookup(table, "Mod", "kA"), QString("Alpha"));
    EXPECT_EQ(quello::texts::Lookup(table, "Mod", "kId"), QString("gamut"));
    EXPECT_EQ(quello::texts::Lookup(table, "Other", "kA"), std::nullopt);
    EXPECT_EQ(quello::texts::Lookup(table, "Mod", "kB"), std::nullopt);
}

} // namespace
