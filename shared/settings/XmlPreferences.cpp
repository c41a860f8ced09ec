#include "shared/settings/XmlPreferences.h"

#include <array>

namespace {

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

} // namespace

XmlPreferences::XmlPreferences(const QString& company, const QString& application, const QString& fileName)
    : Preferences(company, application, fileName, DeferLoad{})
{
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
    for (const Default& d : kBeforeHook)
        SetValue(QString::fromLatin1(d.key), QString::fromLatin1(d.text), false);
    SetDefaultFennickValues();
    for (const Default& d : kAfterHook)
        SetValue(QString::fromLatin1(d.key), QString::fromLatin1(d.text), false);
}

void XmlPreferences::SetDefaultFennickValues() {}

void XmlPreferences::ReadFile()
{
    Preferences::ReadFile();
    SetValue(QStringLiteral("suctionCup"), QStringLiteral("False"), false);
    if (SystemIsCurrent())
        SetValue(QStringLiteral("profileLocation"), QStringLiteral("1"), false);
}

std::int64_t XmlPreferences::DisplayTypeFromSetting(std::int64_t backlightType)
{
    return (backlightType < 0 || backlightType > 6) ? 0 : backlightType;
}

XmlPreferences::DisplayKinds XmlPreferences::DisplayKindsFromSensor(std::int64_t exactSensor,
                                                                    const std::function<bool()>& utilityHasHighBrightness)
{
    switch (exactSensor) {
    case 1: return {true, true, false};
    case 2: return {true, true, true};
    case 3: return {true, true, utilityHasHighBrightness && utilityHasHighBrightness()};
    default: return {};
    }
}
