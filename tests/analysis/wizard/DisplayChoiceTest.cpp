// The backlight pop-up's texts come from the catalogue in the language asked for.
#include "analysis/wizard/DisplayChoice.h"
#include "shared/settings/LocalizedText.h"

#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Marks every text with its catalogue key.
class MarkingTranslator : public QTranslator {
public:
    // The key is passed as the disambiguation, so a text looked up under the wrong key shows up in
    // the result even if its English wording is the same.
    QString translate(const char* context, const char* source, const char* disambiguation, int) const override
    {
        return QStringLiteral("<%1.%2>%3").arg(context, disambiguation, source);
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(BacklightTexts, EachIsLookedUpUnderItsKeyInTheLanguageAsked)
{
    quello::RegisterLanguage("XB", std::make_shared<MarkingTranslator>());
    // The four lists all begin with these lines, so the table adds only what follows them.
    const QString list = "Wide LED\nStandard LED\nGeneral\nGB LED";
    const struct {
        // The functions share one signature, so a single loop can call them all. A pointer carries
        // no name, which is why the key is written out beside it.
        QString (*text)(const QString&);
        const char* key;
        QString english;
    } texts[] = {
        {wizard::IDS_Backlight, "IDS_Backlight", "Backlight:"},
        {wizard::IDS_BacklightListX, "IDS_BacklightListX", list},
        {wizard::IDS_BacklightListXHDR, "IDS_BacklightListXHDR", list + "\nHigh Brightness Mode"},
        {wizard::IDS_BacklightListXHDRplusOLEDandMiniLED, "IDS_BacklightListXHDRplusOLEDandMiniLED",
         list + "\nHigh Brightness Mode\nOLED / QD-OLED\nMiniLED"},
        {wizard::IDS_BacklightListXplusOLEDandMiniLED, "IDS_BacklightListXplusOLEDandMiniLED",
         list + "\nOLED / QD-OLED\nMiniLED"},
        {wizard::IDS_Backlight_High_Brightness_Mode, "IDS_Backlight_High_Brightness_Mode", "High Brightness Mode"},
        {wizard::IDS_Backlight_MiniLED, "IDS_Backlight_MiniLED", "Mini LED"},
        {wizard::IDS_Backlight_OLED, "IDS_Backlight_OLED", "OLED / QD-OLED"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(t.text(QString()), t.english) << t.key;
        // The context is wndMain for all of them, although the functions live in wizard: the first
        // gives "<wndMain.IDS_Backlight>Backlight:". A list is marked once at its start, so it is
        // translated as one text, not line by line.
        EXPECT_EQ(t.text("XB"), QString("<wndMain.%1>%2").arg(t.key, t.english)) << t.key;
        EXPECT_EQ(t.text("YY"), t.english) << t.key << ": a language without translations";
    }
}
