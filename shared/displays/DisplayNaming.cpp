/*
 * Works out what a display is called by joining two lists from the platform, the active displays
 * and the screens. OwnNameOf does the joining for the stored names. GetMonitorName_Mac adds the
 * display's position to its result, and NamelessDisplayConnector reads the same result to tell
 * whether a connector must stand in. Make and model take a stricter path that pairs display and
 * screen by number alone. The generic names are looked up under a class name shared by the whole
 * process, so a program sets it before its first test for them.
 */
#include "shared/displays/DisplayNaming.h"

#include "shared/displays/DisplayPlatform.h"
#include "shared/displays/ManufacturerCodes.h"
#include "shared/settings/LocalizedText.h"

#include <atomic>

namespace DeviceSupportMac {

// The function's own name becomes the look-up key through #entry, so renaming one of these
// functions also changes the key its text is found under.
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
    // The built-in panel is recognized by its looked-up text. With the English texts, "built-in
    // retina display" on model "iMac20,1" gives "iMac", and on "MacBookPro18,3" it gives "Color
    // LCD".
    if (localizedName.compare(kBuiltInRetinaDisplay(), Qt::CaseInsensitive) != 0)
        return localizedName;
    return computerModel.startsWith(kiMac(), Qt::CaseInsensitive) ? kiMac() : kColorLCD();
}

namespace {

// Stays as the name when the id isn't active, and also when an active display has no product name
// table and no screen name. Both placeholders must begin with "UNKNOWN", because the screen
// look-up in OwnNameOf tests for that prefix.
const QString kNoList = QStringLiteral("UNKNOWN-X");
const QString kNoName = QStringLiteral("UNKNOWN");

// A display's own name, without its number: its product name, else its screen's;
// kNoName or kNoList where it tells none.
struct OwnName {
    QString name = kNoList;
    bool active = false;
    std::size_t position = 0; // its place among the active displays
    QString connector;
};

OwnName OwnNameOf(std::uint32_t displayId)
{
    OwnName own;
    auto& platform = quello::DisplayPlatform::instance();
    const auto screens = platform.screens();
    const auto displays = platform.activeDisplays();
    if (!displays)
        return own;
    std::size_t position = 0;
    for (; position < displays->size(); ++position)
        if ((*displays)[position].handle == displayId)
            break;
    // An id outside the list leaves with active still false, which later keeps a position number
    // off its name.
    if (position == displays->size())
        return own;

    const quello::ActiveDisplay& display = (*displays)[position];
    own.active = true;
    own.position = position;
    own.connector = display.connector;
    QString& result = own.name;
    // Without a table the name stays kNoList. A table that lacks "en_US", or holds an empty text
    // there, ends as kNoName instead.
    if (display.productNames) {
        const auto it = display.productNames->find(QStringLiteral("en_US"));
        result = it != display.productNames->end() ? it->second : QString();
    }
    if (result.isEmpty())
        result = kNoName;

    if (result.startsWith(QLatin1String("UNKNOWN"), Qt::CaseInsensitive) && screens) {
        // The screen that shows this display; a screen that tells no display
        // number is taken by its place in the list. Mirrored displays make the two
        // lists differ, and then only the number pairs them right.
        const quello::Screen* screen = nullptr;
        for (const auto& candidate : *screens)
            if (candidate.screenNumber && *candidate.screenNumber == displayId)
                screen = &candidate;
        // The place in the list counts only if the screen there tells no number; a numbered one
        // that failed to match belongs to another display.
        if (!screen && position < screens->size() && !(*screens)[position].screenNumber)
            screen = &(*screens)[position];
        const QString name = screen ? screen->localizedName : QString();
        if (!name.isEmpty())
            result = ShownScreenName(name, platform.macModel());
    }
    return own;
}

} // namespace

QString GetMonitorName_Mac(std::uint32_t displayId, bool& flag)
{
    flag = false;
    const OwnName own = OwnNameOf(displayId);
    // The number is the place among all active displays, not among those of the same name: a
    // "Color LCD" in second place is "Color LCD-2" even when it is the only one. It changes when
    // the order of the displays does.
    return own.active ? own.name + QLatin1Char('-') + QString::number(own.position + 1) : own.name;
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

QString NamelessDisplayConnector(std::uint32_t displayId)
{
    const DeviceSupportMac::OwnName own = DeviceSupportMac::OwnNameOf(displayId);
    // Compares the name before its number is added, and exactly, so a product name that merely
    // begins with "UNKNOWN" counts as a name.
    const bool nameless = own.name == DeviceSupportMac::kNoName || own.name == DeviceSupportMac::kNoList;
    return own.active && nameless ? own.connector : QString();
}

} // namespace DeviceSupport

namespace App {

namespace {

// Only the pointer is kept, so the text given to SetApplicationClassName must live as long as
// names are looked up; a string literal does. Null brings back "App".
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
    // Cleared before the first possible return, so each -1 leaves both texts empty.
    make.clear();
    model.clear();
    auto& platform = quello::DisplayPlatform::instance();
    const auto screens = platform.screens();
    const auto displays = platform.activeDisplays();
    if (!displays)
        return -1;

    const quello::ActiveDisplay* display = nullptr;
    for (const auto& candidate : *displays) {
        // The handle is widened instead of the id being narrowed; 4294967297 therefore can't pass
        // for display 1.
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
    // Tests for the same panel text as ShownScreenName, but a computer that is no iMac gets the
    // "Built-in Display" entry here, not "Color LCD".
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
