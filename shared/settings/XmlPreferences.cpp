/*
 * Fills the analysis program's settings with defaults in three steps, a first table, a virtual
 * hook and a second table, and corrects two values after the file has been read. The constructor
 * starts the load itself once the base is built. The static functions at the end only interpret
 * numbers that are passed to them and touch no store.
 */
#include "shared/settings/XmlPreferences.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// As in the second table, the stated size must match the rows: too many do not compile, too few
// leave entries with null pointers.
constexpr std::array<XmlPreferences::Default, 20> kBeforeHook{{
    {"firstRun", "True"},
    {"maxDeltaE", "30"},
    {"startupCounter", "0"},
    {"suctionCup", "False"},
    {"followSteps", "False"},
    {"showRGBSliders", "False"},
    {"sensorPort", "0"},
    {"sensorType", "3"},
    {"ICC_FileVersion", "0"},
    {"CAM_Mode", "0"},
    {"profileLocation", "1"},
    {"LCD_Native", "False"},
    {"netbook_left", "100"},
    {"netbook_top", "100"},
    {"netbook_controls", "False"},
    {"otherTarget", ""},
    {"geekLuminance", "False"},
    {"QU_Check", "True"},
    {"QU_CheckAfter", "XXXXXXXX"},
    {"shareInformation", "True"},
}};

constexpr std::array<XmlPreferences::Default, 15> kAfterHook{{
    {"backlightType", "2"},
    {"Dark_Mode", "False"},
    {"Cont_Meas_Precal", "True"},
    {"ossivarModalAnimationStyle", "0"},
    {"brightnessTargetPosition", "0"},
    {"precalTargetPosition", "0"},
    {"ossivarDisableMainSlide", "0"},
    {"hasHighBrightness", "False"},
    {"exactSensor", "0"},
    {"lutEnabled", "0"},
    {"lutRes", "1"},
    {"lutColorSpace", "2"},
    {"lutUseCalibration", "True"},
    {"lutUseLightness", "True"},
    {"lutChromaPercent", "10"},
}};

// The defaults as text, made once: every store sets them all when it starts.
using DefaultTexts = std::vector<std::pair<QString, QString>>;

// Keys and values are converted as Latin-1, so a table text outside that character set would come
// out wrong.
DefaultTexts TextsOf(std::span<const XmlPreferences::Default> table)
{
    DefaultTexts texts;
    texts.reserve(table.size());
    for (const XmlPreferences::Default& d : table)
        texts.emplace_back(QString::fromLatin1(d.key), QString::fromLatin1(d.text));
    return texts;
}

const DefaultTexts& BeforeHookTexts()
{
    static const DefaultTexts texts = TextsOf(kBeforeHook);
    return texts;
}

const DefaultTexts& AfterHookTexts()
{
    static const DefaultTexts texts = TextsOf(kAfterHook);
    return texts;
}

} // namespace

XmlPreferences::XmlPreferences(const QString& company, const QString& application, const QString& fileName)
    : Preferences(company, application, fileName, DeferLoad{})
{
    // Called here and not in the base constructor, because a virtual call made there would not
    // reach the overrides of this class. For the same reason an override in a further derived
    // class is not reached from this line.
    Load();
}

std::span<const XmlPreferences::Default> XmlPreferences::DefaultsBeforeHook()
{
    return kBeforeHook;
}

std::span<const XmlPreferences::Default> XmlPreferences::DefaultsAfterHook()
{
    return kAfterHook;
}

void XmlPreferences::SetDefaultValues()
{
    // The order matters when a hook sets a key that a table also holds: it comes after this table
    // but before the second one, whose values are set last.
    for (const auto& [key, text] : BeforeHookTexts())
        SetValue(key, text, false);
    SetDefaultFennickValues();
    for (const auto& [key, text] : AfterHookTexts())
        SetValue(key, text, false);
}

void XmlPreferences::SetDefaultFennickValues() {}

void XmlPreferences::ReadFile()
{
    // The base reads first; forced values set before it could be replaced by what the file holds.
    Preferences::ReadFile();
    SetValue(QStringLiteral("suctionCup"), QStringLiteral("False"), false);
    if (SystemIsCurrent())
        SetValue(QStringLiteral("profileLocation"), QStringLiteral("1"), false);
}

std::int64_t XmlPreferences::DisplayTypeFromSetting(std::int64_t backlightType)
{
    // 6 stays 6, while 7 and -1 both give 0.
    return (backlightType < 0 || backlightType > 6) ? 0 : backlightType;
}

XmlPreferences::DisplayKinds XmlPreferences::DisplayKindsFromSensor(std::int64_t exactSensor,
                                                                    const std::function<bool()>& utilityHasHighBrightness)
{
    // Sensors 1 to 3 all report OLED and mini-LED, and only the high-brightness flag differs:
    // never for 1, always for 2, asked for 3. An empty function counts as no, and the test before
    // the call is needed because calling an empty std::function throws. Any other number, 0
    // included, leaves all three flags false.
    switch (exactSensor) {
    case 1: return {true, true, false};
    case 2: return {true, true, true};
    case 3: return {true, true, utilityHasHighBrightness && utilityHasHighBrightness()};
    default: return {};
    }
}
