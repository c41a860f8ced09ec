/*
 * Checks the catalogue of program texts: the number of entries per module, the exact English
 * wording, placeholders, translations and the choice of the report font. A text can be reached
 * through its own function or by module and key through TextCatalogue::Lookup, and the tests use
 * both. Translators and the system font source are registered globally, so the tests use made-up
 * language codes and reset the font source afterwards.
 */
#include "analysis/state/TextCatalogue.h"

#include "shared/settings/LocalizedText.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(TarselTextCatalogueTest, ModulesHoldTheirEntries)
{
    // Adding or removing a text in one of these modules means changing its count here. A module
    // without entries reads 0 from the map and fails its comparison.
    std::map<std::string, int> counts;
    for (const TextCatalogue::Entry& e : TextCatalogue::Entries())
        ++counts[e.module];
    EXPECT_EQ(counts["Tarsel_Strings1"], 148);
    EXPECT_EQ(counts["Tarsel_StringsCHANGED"], 5);
    EXPECT_EQ(counts["CONSTs"], 1);
    EXPECT_EQ(counts["globals"], 3);
}

TEST(TarselTextCatalogueTest, EnglishTextsAreExact)
{
    EXPECT_EQ(Tarsel_Strings1::kOK(), "OK");
    EXPECT_EQ(CONSTs::IDS_PrefsFileName(), "Preferences.xml");
    EXPECT_EQ(Tarsel_Strings1::kDarkCalibrationPrompt(),
              "Please place the sensor on a dark surface and press the \"Calibrate\" button.");
    EXPECT_EQ(Tarsel_Strings1::IDS_OutputLuminance(), "Output Brightness");
    EXPECT_EQ(Tarsel_StringsCHANGED::kTarsel_Title(), "Display Analysis");
    EXPECT_EQ(globals::kLanguage(), "ENU");
    EXPECT_EQ(globals::LANG_FONT64(), "System");
    EXPECT_EQ(TextCatalogue::Lookup("Tarsel_Strings1", "kSelectGammaPreset"),
              "Select a Gamma preset in the display's \"On Screen Display\".");
    EXPECT_EQ(TextCatalogue::Lookup("Tarsel_Strings1", "kNoSuchText"), std::nullopt);
    // kNext exists in Tarsel_Strings1, so this shows that a lookup stays within the module it is
    // given.
    EXPECT_EQ(TextCatalogue::Lookup("Tarsel_StringsCHANGED", "kNext"), std::nullopt);
}

TEST(TarselTextCatalogueTest, CallersFillThePlaceholders)
{
    // The sensor name appears twice in the sentence, which is why every "#1" is filled and not
    // just the first.
    const QString sensor = quello::FillEvery(
        quello::FillEvery(Tarsel_Strings1::kCantOpenSensor(), "#1", "QuelloR"), "#2", Tarsel_Strings1::MenuItem_Preferences());
    EXPECT_EQ(sensor, "Can't open the QuelloR! Please Quit and return to the Main application, and in Preferences, "
                      "reselect your QuelloR. Then return here to Display Analysis and try again.");
    EXPECT_EQ(quello::FillFirst(Tarsel_Strings1::IDS_PercentSRGB(), "{P}", "98"), "98% of sRGB");
    EXPECT_TRUE(quello::FillFirst(Tarsel_Strings1::kMeasurementsScreenUniformity(), "{IRE}", "50%")
                    .endsWith("Brightness Level 50%"));
}

// Translates every text into a recognisable form.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        // The entry's key arrives as the disambiguation, so the result shows module, key and
        // English text together. Passing all three to one arg() call keeps a "%1" inside a text
        // from being filled in by mistake.
        return QStringLiteral("<%1.%2>%3").arg(context, disambiguation, source);
    }
    // A QTranslator that has loaded no file reports itself as empty and could be passed over.
    bool isEmpty() const override { return false; }
};

TEST(TarselTextCatalogueTest, TranslationsApplyExceptToIdentifiers)
{
    quello::RegisterLanguage("XX", std::make_shared<MarkingTranslator>());
    EXPECT_EQ(Tarsel_Strings1::kNext("XX"), "<Tarsel_Strings1.kNext>Next");
    EXPECT_EQ(globals::kLanguage("XX"), "<globals.kLanguage>ENU");
    EXPECT_EQ(TextCatalogue::Lookup("Tarsel_Strings1", "kNext", "XX"), "<Tarsel_Strings1.kNext>Next");
    // The XML element name and the preferences file name bypass the translator, by function and by
    // Lookup alike, so they stay the same whatever language the user picks.
    EXPECT_EQ(Tarsel_Strings1::kXMLGamutElementName("XX"), "gamut");
    EXPECT_EQ(CONSTs::IDS_PrefsFileName("XX"), "Preferences.xml");
    EXPECT_EQ(TextCatalogue::Lookup("Tarsel_Strings1", "kXMLGamutElementName", "XX"), "gamut");
    EXPECT_EQ(Tarsel_Strings1::kNext("YY"), "Next") << "a language without translations";
}

TEST(TarselTextCatalogueTest, ReportFontFollowsTheLanguage)
{
    QTemporaryDir dir;
    const QString fontFile = dir.path() + "/SystemSans.ttf";
    // Creates an empty file, which is enough because the choice depends on the file being there,
    // not on its contents.
    QFile(fontFile).open(QIODevice::WriteOnly);
    const TextCatalogue::SystemFont withFile{"System Sans", fontFile};
    const TextCatalogue::SystemFont missingFile{"System Sans", dir.path() + "/gone.ttf"};

    // For ENU the font's file name is chosen, without its folder, if the font has a name and its
    // file exists; failing either, it is "font". KOR gets "font" even with a usable file, and JPN,
    // CHS and CHT get "font64".
    const struct {
        const char* language;
        std::optional<TextCatalogue::SystemFont> font;
        const char* chosen;
    } cases[] = {
        {"ENU", withFile, "SystemSans.ttf"},
        {"ENU", missingFile, "font"},
        {"ENU", std::nullopt, "font"},
        {"ENU", TextCatalogue::SystemFont{"", fontFile}, "font"},
        {"KOR", withFile, "font"},
        {"JPN", withFile, "font64"},
        {"CHS", std::nullopt, "font64"},
        {"CHT", withFile, "font64"},
    };
    for (const auto& c : cases) {
        int asked = 0;
        TextCatalogue::ReportFontChooser chooser({[&] {
                                                      ++asked;
                                                      return c.font;
                                                  },
                                                  [&] { return QString(c.language); }, [] { return QString("font"); },
                                                  [] { return QString("font64"); }});
        EXPECT_EQ(chooser.Choose(), c.chosen) << c.language;
        EXPECT_EQ(chooser.Choose(), c.chosen) << c.language;
        // The source is asked exactly once over two calls, even for the languages that make no use
        // of its answer. As the choice is kept, each case needs a new chooser.
        EXPECT_EQ(asked, 1) << "the choice is kept";
    }
}

TEST(TarselTextCatalogueTest, EnglishReportFontWithoutAFontFileIsSystem)
{
    TextCatalogue::SetSystemFontSource([] { return std::optional<TextCatalogue::SystemFont>(); });
    EXPECT_EQ(globals::DefaultLangFont(), "System");
    // Removes the source again, so that later tests don't get this one's answer.
    TextCatalogue::SetSystemFontSource({});
}

} // namespace
