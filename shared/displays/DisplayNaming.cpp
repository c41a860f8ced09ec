#include "shared/displays/DisplayNaming.h"

#include "shared/displays/DisplayPlatform.h"
#include "shared/displays/ManufacturerCodes.h"
#include "shared/settings/LocalizedText.h"

#include <atomic>

namespace DeviceSupportMac {

#define QUELLO_NAME_CONSTANT(entry, english)                                                                  \
    QString entry(const QString& language)                                                                    \
    {                                                                                                         \
        return quello::LocalizedText("DeviceSupportMac", #entry, english, language);                         \
    }

QUELLO_NAME_CONSTANT(kBuiltInRetinaDisplay, "Built-in Retina Display")
QUELLO_NAME_CONSTANT(kiMac, "iMac")
QUELLO_NAME_CONSTANT(kColorLCD, "Color LCD")
QUELLO_NAME_CONSTANT(kiMacEnglish, "iMac")
QUELLO_NAME_CONSTANT(kBuiltInDisplayEnglish, "Built-in Display")
QUELLO_NAME_CONSTANT(kColorLCDEnglish, "Color LCD")
QUELLO_NAME_CONSTANT(kBuiltInRetinaXDRDisplay, "Built-in Liquid Retina XDR Display")
QUELLO_NAME_CONSTANT(kProDisplayEnglish, "Pro Display")
QUELLO_NAME_CONSTANT(kStudioDisplayEnglish, "Studio Display")

#undef QUELLO_NAME_CONSTANT

QString ShownScreenName(const QString& localizedName, const QString& computerModel)
{
    if (localizedName.compare(kBuiltInRetinaDisplay(), Qt::CaseInsensitive) != 0)
        return localizedName;
    return computerModel.startsWith(kiMac(), Qt::CaseInsensitive) ? kiMac() : kColorLCD();
}

QString GetMonitorName_Mac(std::uint32_t displayId, bool& flag)
{
    flag = false;
    QString result = QStringLiteral("UNKNOWN-X");
    auto& platform = quello::DisplayPlatform::instance();
    const auto screens = platform.screens();
    const auto displays = platform.activeDisplays();
    if (!displays)
        return result;

    std::size_t position = 0;
    for (; position < displays->size(); ++position)
        if ((*displays)[position].handle == displayId)
            break;
    if (position == displays->size())
        return result;

    const quello::ActiveDisplay& display = (*displays)[position];
    if (display.productNames) {
        const auto it = display.productNames->find(QStringLiteral("en_US"));
        result = it != display.productNames->end() ? it->second : QString();
    }
    if (result.isEmpty())
        result = QStringLiteral("UNKNOWN");

    if (result.startsWith(QLatin1String("UNKNOWN"), Qt::CaseInsensitive) && screens) {
        // The screen that shows this display; a screen that tells no display
        // number is taken by its place in the list. Mirrored displays make the two
        // lists differ, and then only the number pairs them right.
        const quello::Screen* screen = nullptr;
        for (const auto& candidate : *screens)
            if (candidate.screenNumber && *candidate.screenNumber == displayId)
                screen = &candidate;
        if (!screen && position < screens->size() && !(*screens)[position].screenNumber)
            screen = &(*screens)[position];
        const QString name = screen ? screen->localizedName : QString();
        if (!name.isEmpty())
            result = ShownScreenName(name, platform.macModel());
    }
    return result + QLatin1Char('-') + QString::number(position + 1);
}

} // namespace DeviceSupportMac

namespace DeviceSupport {

QString GetMonitorNameNEW(std::uint32_t displayId, bool& flag)
{
    return DeviceSupportMac::GetMonitorName_Mac(displayId, flag);
}

QString GetMonitorNameNEW(std::uint32_t displayId)
{
    bool unused = false;
    return GetMonitorNameNEW(displayId, unused);
}

} // namespace DeviceSupport

namespace App {

namespace {

std::atomic<const char*> gClassName{"App"};

QString genericName(const char* entry, const char* english, const QString& language)
{
    return quello::LocalizedText(gClassName.load(), entry, english, language);
}

} // namespace

QString IDS_GenPnPEnglish(const QString& language) { return genericName("IDS_GenPnPEnglish", "Generic PnP", language); }
QString IDS_GenPnPMonitor(const QString& language)
{
    return genericName("IDS_GenPnPMonitor", "Generic PnP Monitor", language);
}
QString IDS_PnPMonitor(const QString& language) { return genericName("IDS_PnPMonitor", "Plug and Play Monitor", language); }
QString IDS_DefMonitor(const QString& language) { return genericName("IDS_DefMonitor", "Default Monitor", language); }

void SetApplicationClassName(const char* className)
{
    gClassName.store(className ? className : "App");
}

std::int64_t GetMonitorMakeModelUsingBetterDisplayID(std::int64_t displayId, QString& make, QString& model)
{
    make.clear();
    model.clear();
    auto& platform = quello::DisplayPlatform::instance();
    const auto screens = platform.screens();
    const auto displays = platform.activeDisplays();
    if (!displays)
        return -1;

    const quello::ActiveDisplay* display = nullptr;
    for (const auto& candidate : *displays) {
        if (static_cast<std::int64_t>(candidate.handle) == displayId) {
            display = &candidate;
            break;
        }
    }
    if (!display || !screens)
        return -1;

    const quello::Screen* screen = nullptr;
    for (const auto& candidate : *screens)
        if (candidate.screenNumber.value_or(0) == display->handle)
            screen = &candidate;
    if (!screen)
        return -1;

    make = GetManufacturerName(display->vendorNumber, QString());
    model = screen->localizedName;
    GetFinalEnglishMacDisplayName(model);
    return 0;
}

void GetFinalEnglishMacDisplayName(QString& name)
{
    if (name.isEmpty())
        return;
    if (name.compare(DeviceSupportMac::kBuiltInRetinaDisplay(), Qt::CaseInsensitive) != 0)
        return;
    const QString iMac = DeviceSupportMac::kiMacEnglish();
    name = quello::DisplayPlatform::instance().macModel().startsWith(iMac, Qt::CaseInsensitive)
        ? iMac
        : DeviceSupportMac::kBuiltInDisplayEnglish();
}

bool DisplayNameHasGenericPNP(const QString& name)
{
    for (const QString& generic : {IDS_GenPnPEnglish(), IDS_GenPnPMonitor(), IDS_PnPMonitor(), IDS_DefMonitor()})
        if (!generic.isEmpty() && name.contains(generic, Qt::CaseInsensitive))
            return true;
    return false;
}

QString GetMonitorDeviceID(std::uint32_t)
{
    return QString();
}

} // namespace App
