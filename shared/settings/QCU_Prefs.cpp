/*
 * Supplies the default table for the utility's settings and turns three stored numbers into values
 * the programs can use. Construction fixes who owns the file and then loads it, and
 * SetDefaultValues writes the whole table into the store through SetValue. The static readings
 * keep no state: each takes a number and has an answer for one out of range.
 */
#include "shared/settings/QCU_Prefs.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The size is part of the type: a row more than 26 does not compile, while a row fewer would leave
// a last entry with null pointers.
constexpr std::array<QCU_Prefs::Default, 26> kDefaults{{
    {"RecalDays", "30"},
    {"AmbientLevel", "0"},
    {"ActivityIndicator", "1"},
    {"StartupDialogs", "Always"},
    {"DismissDialogs", "30"},
    {"MeasureAmbient", "10"},
    {"CheckCertification", "1"},
    {"CheckRecalibration", "1"},
    {"LoadLookUpTables", "1"},
    {"CertifyVericor", "7"},
    {"CertifyPlenova", "180"},
    {"CalibrationOn", "True"},
    {"NotificationsOnStartup", "True"},
    {"AllowWhatsNewChecking", "True"},
    {"WhatsNewVersionLastSeen", "0.0"},
    {"WhatsNewVersionCurrent", "0.0"},
    {"WhatsNewExpiration", "0.0"},
    {"WhatsNewURL", ""},
    {"WhatsNewReason", ""},
    {"hasHighBrightness", "False"},
    {"exactSensor", "0"},
    {"lutRes", "1"},
    {"lutColorSpace", "2"},
    {"lutUseCalibration", "True"},
    {"lutUseLightness", "True"},
    {"lutChromaPercent", "10"},
}};

// The defaults as text, made once: every store sets them all when it starts.
const std::vector<std::pair<QString, QString>>& DefaultTexts()
{
    static const std::vector<std::pair<QString, QString>> texts = [] {
        std::vector<std::pair<QString, QString>> made;
        made.reserve(kDefaults.size());
        for (const QCU_Prefs::Default& d : kDefaults)
            made.emplace_back(QString::fromLatin1(d.key), QString::fromLatin1(d.text));
        return made;
    }();
    return texts;
}

} // namespace

QCU_Prefs::QCU_Prefs(const QString& company, const QString& application, const QString& fileName, Role role)
    : Preferences(company, application, fileName, DeferLoad{})
{
    // Set before Load, which may already meet a broken file and must then know whether this store
    // may mend it.
    SetOwnsFile(role == Role::Owner);
    Load();
}

std::span<const QCU_Prefs::Default> QCU_Prefs::Defaults()
{
    return kDefaults;
}

void QCU_Prefs::SetDefaultValues()
{
    for (const auto& [key, text] : DefaultTexts())
        SetValue(key, text, false);
}

std::int64_t QCU_Prefs::SensorModelFromSetting(std::int64_t exactSensor)
{
    // 3 stays 3, while 4 and -2 both give -1.
    return (exactSensor < 0 || exactSensor > 3) ? -1 : exactSensor;
}

int QCU_Prefs::LutGridPoints(std::int64_t lutRes)
{
    // The stored default "1" has no case of its own: it takes 33 from the default branch, as would
    // 7 or -1.
    switch (lutRes) {
    case 0: return 17;
    case 2: return 65;
    default: return 33;
    }
}

QString QCU_Prefs::LutWorkingSpaceProfile(std::int64_t lutColorSpace)
{
    // The stored default "2" gives the Rec709 profile; 0 and unknown numbers such as 9 fall
    // through to P3D65.
    switch (lutColorSpace) {
    case 1: return QStringLiteral("P3DCI.icc");
    case 2: return QStringLiteral("Rec709-Rec1886.icc");
    case 3: return QStringLiteral("Rec2020-Rec1886.icc");
    case 4: return QStringLiteral("SMPTE-C.icc");
    default: return QStringLiteral("P3D65.icc");
    }
}
