/*
 * Answers which displays the main window offers, what is recorded for them, and which backlight
 * row and sensor mode belong together. The default source walks the global tracker in Displays()
 * and remembers one Curvant per plug-in instance; ShownName, IsActive and GetValue then look the
 * caller's Curvant up by address, so Displays() has to run before they know a display. The free
 * functions Displays and SetDisplaySource share one source pointer under a mutex. The pop-up texts
 * are newline-separated lists whose line order is the row order.
 */
#include "analysis/wizard/DisplayChoice.h"

#include "analysis/measure/Curvant.h"
#include "analysis/shell/App.h"
#include "analysis/shell/CurvantTracker.h"
#include "analysis/state/globals.h"
#include "platform/display/DisplayServices.h"
#include "platform/plugin/PluginHost.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/PluginDisplayObject.h"
#include "shared/settings/LocalizedText.h"

#include <map>
#include <mutex>

namespace wizard {

namespace {

// The program's display tracker (globals.gGammaTracker) walked as the display
// database walks it, with the database's values.
class TrackerDisplaySource final : public DisplaySource {
public:
    // Reuses the Curvant already made for an instance, so a display keeps the same object from one
    // call to the next and callers' references still match.
    std::vector<std::shared_ptr<Curvant>> Displays() override
    {
        std::vector<std::shared_ptr<Curvant>> displays;
        // Displays of a tracker that was replaced (after a display change) are dropped.
        std::map<qplugin::Instance*, Entry> seen;
        if (!globals::gGammaTracker) {
            mObjects.clear();
            return displays;
        }
        DisplayInfo::PluginDisplayTracker& tracker = globals::gGammaTracker->Displays();
        for (DisplayInfo::DisplayObject* at = tracker.GetFirstGammaObject(); at != nullptr;
             at = tracker.GetNextGammaObject(at)) {
            auto* display = dynamic_cast<DisplayInfo::PluginDisplayObject*>(at);
            if (display == nullptr)
                continue;
            // operator[] adds an empty entry for a new instance; that does no harm, as the whole
            // map is replaced after the walk.
            Entry entry = mObjects[display->instance()];
            if (!entry.gamma)
                entry.gamma = std::make_shared<Curvant>(qplugin::Runtime::instance(), qplugin::ObjectRef(display->instance()));
            // Refreshed on each walk, since the tracker owns the display object and a new tracker
            // brings new ones.
            entry.display = display;
            displays.push_back(entry.gamma);
            seen[display->instance()] = entry;
        }
        mObjects = std::move(seen);
        return displays;
    }

    QString ShownName(Curvant& display) override
    {
        if (Entry* entry = find(display))
            return DisplayInfo::ShownDisplayName(*entry->display);
        return QString();
    }

    bool IsActive(Curvant& display) override
    {
        // A display the list never showed is not known to be gone.
        Entry* entry = find(display);
        if (!entry)
            return true;
        const std::uint32_t id = entry->display->GetMonitorHandle();
        return qdisplay::DisplayServices::instance().displayById(id).has_value();
    }

    QString GetValue(Curvant& display, const QString& key, const QString& defaultValue) override
    {
        if (Entry* entry = find(display))
            return DisplayInfo::GetValue(*entry->display, key, defaultValue);
        return QStringLiteral("no record");
    }

private:
    struct Entry;
    Entry* find(Curvant& display)
    {
        // The pointer returned is valid until Displays() next replaces the map.
        for (auto& [instance, entry] : mObjects)
            if (entry.gamma.get() == &display)
                return &entry;
        return nullptr;
    }

    struct Entry {
        std::shared_ptr<Curvant> gamma;
        DisplayInfo::DisplayObject* display = nullptr; // owned by the tracker
    };
    std::map<qplugin::Instance*, Entry> mObjects;
};

// Guards the pointer gSource, not the calls made on the source it points to.
std::mutex gSourceMutex;
std::shared_ptr<DisplaySource> gSource;

} // namespace

// Makes the default source on first use. The reference outlives the lock but does not own the
// source, so fetch it anew after SetDisplaySource.
DisplaySource& Displays()
{
    std::lock_guard lock(gSourceMutex);
    if (!gSource)
        gSource = std::make_shared<TrackerDisplaySource>();
    return *gSource;
}

// A null source makes the next Displays() call build a fresh default one.
void SetDisplaySource(std::shared_ptr<DisplaySource> source)
{
    std::lock_guard lock(gSourceMutex);
    gSource = std::move(source);
}

int RequestedDisplayRow(const QStringList& storedNames, const QString& requested)
{
    int row = 0;
    if (requested.isEmpty())
        return row;
    // No break, so the last match wins: for stored names A, b, B and the request b, row becomes 1,
    // then 2.
    for (int i = 0; i < storedNames.size(); ++i)
        if (storedNames[i].compare(requested, Qt::CaseInsensitive) == 0)
            row = i;
    return row;
}

std::int64_t IndexBacklightPopupToFirmware(int row)
{
    return App::IndexBacklightPopupToFirmware(row);
}

int IndexFirmwareToBacklightPopup(std::int64_t mode)
{
    return int(App::IndexFirmwareToBacklightPopup(mode));
}

// With the header's mapping, mode 6 is row 5: a pop-up of seven rows selects it, one of five rows
// falls back to 0.
int BacklightRowFor(std::int64_t mode, int rows)
{
    const int row = IndexFirmwareToBacklightPopup(mode);
    return row < rows ? row : 0;
}

namespace {

// The list constants' English texts, one row a line.
#define QUELLO_BACKLIGHT_LIST_X "Wide LED\nStandard LED\nGeneral\nGB LED"

QString WindowText(const char* name, const char* english, const QString& language)
{
    return quello::LocalizedText("wndMain", name, english, language);
}

} // namespace

QString IDS_Backlight(const QString& language) { return WindowText("IDS_Backlight", "Backlight:", language); }
QString IDS_BacklightListX(const QString& language)
{
    return WindowText("IDS_BacklightListX", QUELLO_BACKLIGHT_LIST_X, language);
}
QString IDS_BacklightListXHDR(const QString& language)
{
    return WindowText("IDS_BacklightListXHDR", QUELLO_BACKLIGHT_LIST_X "\nHigh Brightness Mode", language);
}
QString IDS_BacklightListXHDRplusOLEDandMiniLED(const QString& language)
{
    // Seven rows, 0 to 6. The macro has to stay a string literal, because adjacent literals are
    // joined at compile time.
    return WindowText("IDS_BacklightListXHDRplusOLEDandMiniLED",
                      QUELLO_BACKLIGHT_LIST_X "\nHigh Brightness Mode\nOLED / QD-OLED\nMiniLED", language);
}
QString IDS_BacklightListXplusOLEDandMiniLED(const QString& language)
{
    return WindowText("IDS_BacklightListXplusOLEDandMiniLED", QUELLO_BACKLIGHT_LIST_X "\nOLED / QD-OLED\nMiniLED",
                      language);
}
QString IDS_Backlight_High_Brightness_Mode(const QString& language)
{
    return WindowText("IDS_Backlight_High_Brightness_Mode", "High Brightness Mode", language);
}
QString IDS_Backlight_MiniLED(const QString& language)
{
    return WindowText("IDS_Backlight_MiniLED", "Mini LED", language);
}
QString IDS_Backlight_OLED(const QString& language)
{
    return WindowText("IDS_Backlight_OLED", "OLED / QD-OLED", language);
}

#undef QUELLO_BACKLIGHT_LIST_X

} // namespace wizard
