/*
 * Checks the table of user-visible texts: its size per module, its English defaults, its item
 * lists and the way a translator is asked for a replacement. A text is reached through an accessor
 * function or by module and name through Lookup, and both take an optional language code. Two test
 * translators, registered for the codes DEU and XX, show that a text is keyed by module and name
 * rather than by its English wording, and that English stands in when a translator has no answer.
 * The last test covers the list of main program bundle names.
 */
#include "utility/texts/UtilityTexts.h"

#include "shared/settings/LocalizedText.h"

#include <QTranslator>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(UtilityTextsTest, ModulesHoldTheirCounts)
{
    std::map<std::string, int> counts;
    for (const quello::texts::Entry& e : UtilityTexts::Entries())
        ++counts[e.module];
    EXPECT_EQ(counts["UtilityStrings"], 59);
    EXPECT_EQ(counts["Merlo3_10_Strings"], 12);
    EXPECT_EQ(counts["UtilityStringsCHANGED"], 23);
    EXPECT_EQ(counts["FennickStrings"], 78);
    // 59 + 12 + 23 + 78 = 172 for these four modules; the smaller ones below are not in the sum.
    EXPECT_EQ(counts["UtilityStrings"] + counts["Merlo3_10_Strings"] + counts["UtilityStringsCHANGED"] +
                  counts["FennickStrings"],
              172);
    EXPECT_EQ(counts["STRs"], 12);
    EXPECT_EQ(counts["WhatsNewCheck"], 1);
    EXPECT_EQ(counts["AlertDialog"], 1);
    EXPECT_EQ(counts["UtilityApp"], 6);
}

TEST(UtilityTextsTest, EnglishDefaultsByteForByte)
{
    // Texts come back with their placeholders untouched: #1, ## and {appname} stay as they are,
    // and double spaces count too.
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {UtilityStrings::kCheckRecal(), "Check Recalibration Every: "},
        {UtilityStrings::k21AlreadyRunningSingle(),
         "There is already a copy of #1 running on your system.  Please do not launch a second copy."},
        {UtilityStrings::kEmptyString(), "QuelloUtility"},
        {UtilityStrings::kAboutVersionText(), "@@ Version ##"},
        {UtilityStrings::kMenuStatus(), "Explain Status..."},
        {UtilityStrings::kErrExceptionNumber(),
         "Unexpected error has occurred. {appname} will now quit. Please report this error and relaunch {appname}."},
        {UtilityStrings::IDS_Preferences_7_Ossivar(), "Never\n1 Week\n2 Weeks\n1 Month\n6 Months"},
        {UtilityStringsCHANGED::kAmbientLightLevel(), "Room Light Level: "},
        {UtilityStringsCHANGED::IDS_AmbientStatus1(),
         "The current room light level is \"#1\", the level during display calibration was \"#2\". No action is "
         "necessary."},
        {UtilityStringsCHANGED::kMonitorConfigurationChanged(), "Monitor Configuration Changed"},
        {Merlo3_10_Strings::IDS_Quit(), "Quit"},
        {Merlo3_10_Strings::IDS_STRL5556(), "Moderately Low"},
        {FennickStrings::kPromptProfileDelete(),
         "Are you sure that you want to delete profile \"@\"? (it will be moved to the #)"},
        {FennickStrings::kWhatsNewTitlePrompt(), "What's New with Veltrano QuelloE"},
        {FennickStrings::kExportOverwritePrompt(),
         "A profile with the same name already exists. Do you want to overwrite it?"},
        {STRs::kStageBetaLong(), "Beta"},
        {WhatsNewCheckTexts::kLanguage(), "ENU"},
        {AlertDialogTexts::kDontShowThisAgain(), "Don't show this again"},
        {UtilityAppTexts::kCompanyName(), "Veltrano"},
        {UtilityAppTexts::IDS_GenPnPMonitor(), "Generic PnP Monitor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST(UtilityTextsTest, ItemListsGiveOneItemMoreThanSeparators)
{
    // IDS_Preferences_7_Ossivar holds four line breaks between five items. It shares both ends
    // with IDS_Preferences_7, which has ten, so only the count tells the two apart.
    const struct {
        QString list;
        int count;
        const char* first;
        const char* last;
    } cases[] = {
        {UtilityStrings::kCheckRecalEvery(), 14, "Never", "6 Months"},
        {UtilityStrings::kCheckCertificationEvery(), 14, "Never", "6 Months"},
        {UtilityStrings::kLoadLUTEvery(), 6, "Never", "60 Minutes"},
        {UtilityStrings::kCheckAmbientEvery(), 6, "Never", "60 Minutes"},
        {UtilityStrings::kCertifyPlenovaInTheLast(), 9, "Never", "1 Year"},
        {UtilityStrings::kCertifyVericorInTheLast(), 9, "Never", "1 Year"},
        {UtilityStrings::kDialogsAutoDismissedIn(), 13, "Never", "8 Hours"},
        {UtilityStrings::IDS_Preferences_7(), 10, "Never", "6 Months"},
        {UtilityStrings::IDS_Preferences_7_Ossivar(), 5, "Never", "6 Months"},
    };
    for (const auto& c : cases) {
        const QStringList items = quello::texts::ListItems(c.list);
        EXPECT_EQ(items.size(), c.count) << c.first;
        EXPECT_EQ(items.first(), c.first);
        EXPECT_EQ(items.last(), c.last);
        EXPECT_FALSE(c.list.endsWith(QChar(13))) << "no separator after the last item";
    }
}

// Translates the keys it knows; answers nothing for every other key.
class OneKeyTranslator : public QTranslator {
public:
    OneKeyTranslator(const char* context, const char* entry, QString text)
        : mContext(context), mEntry(entry), mText(std::move(text))
    {
    }
    // The source text goes unused: two keys can share the same English, and only the
    // disambiguation tells them apart. A null string makes the lookup fall back to English.
    QString translate(const char* context, const char*, const char* disambiguation, int) const override
    {
        return (mContext == context && mEntry == disambiguation) ? mText : QString();
    }
    // A QTranslator with no file loaded reports itself empty; this one answers from code, so it
    // says otherwise.
    bool isEmpty() const override { return false; }

private:
    QByteArray mContext;
    QByteArray mEntry;
    QString mText;
};

TEST(UtilityTextsTest, ATranslationOfOneKeyLeavesItsTwinInEnglish)
{
    quello::RegisterLanguage("DEU", std::make_shared<OneKeyTranslator>("UtilityStringsCHANGED", "kAmbient", "Raumlicht"));
    EXPECT_EQ(UtilityStringsCHANGED::kAmbient("DEU"), "Raumlicht");
    EXPECT_EQ(UtilityStringsCHANGED::kAmbientLight("DEU"), "Room Light");
    // Both keys read Room Light in English, which is what makes them twins; a lookup by wording
    // would have translated both.
    EXPECT_EQ(UtilityStringsCHANGED::kAmbientLight(), UtilityStringsCHANGED::kAmbient());
    EXPECT_EQ(UtilityStrings::kOK("DEU"), "OK") << "other keys of that language fall back";
    EXPECT_EQ(UtilityTexts::Lookup("UtilityStringsCHANGED", "kAmbient", "DEU"), QString("Raumlicht"));
}

// Marks every text with the context and disambiguation it was asked under.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        // All three values go into one arg call, so a %1 inside a text would not be taken for a
        // marker.
        return QStringLiteral("<%1.%2>%3").arg(context, disambiguation, QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

TEST(UtilityTextsTest, EveryKeyIsModuleDotName)
{
    quello::RegisterLanguage("XX", std::make_shared<MarkingTranslator>());
    for (const quello::texts::Entry& e : UtilityTexts::Entries()) {
        // The translator echoes what it was asked, so an entry looked up under the wrong context
        // or name fails here. For kTrash the mark must hold FennickStrings, a dot and kTrash,
        // followed by the English Trash.
        EXPECT_EQ(UtilityTexts::Lookup(e.module, e.name, "XX"),
                  QStringLiteral("<%1.%2>").arg(e.module, e.name) + QString::fromUtf8(e.english));
    }
    EXPECT_EQ(FennickStrings::kTrash("XX"), "<FennickStrings.kTrash>Trash");
    // The key uses the module name WhatsNewCheck, not the name of the C++ type, which ends in
    // Texts.
    EXPECT_EQ(WhatsNewCheckTexts::kLanguage("XX"), "<WhatsNewCheck.kLanguage>ENU");
    // An unknown name gives no value at all, so a caller can tell it from an empty text.
    EXPECT_EQ(UtilityTexts::Lookup("UtilityStrings", "kNoSuchText"), std::nullopt);
}

TEST(UtilityTextsTest, MainProgramBundlesInProbingOrder)
{
    const QStringList names = UtilityTexts::MainAppBundleNames();
    // A wrong size stops the test here, since last() below is not allowed on an empty list.
    ASSERT_EQ(names.size(), 11);
    for (const QString& n : names)
        EXPECT_TRUE(n.endsWith(".app")) << n.toStdString();
    EXPECT_EQ(names.last(), "Quello.app") << "the newest generation is probed last";
}

} // namespace
