// The display-change log: one status-log line per display that appeared,
// disappeared or changed size, under the name the user reads of it elsewhere (a
// display that names itself nowhere under its connector). The two configurations
// are compared display by display (DisplayConfig::PositionOf), not by the names
// shown: a name ends with the display's place in the list, which a new order of the
// same displays changes.

#include "utility/displaymonitor/MonitorMonitors.h"

#include "utility/texts/UtilityTexts.h"

#include <stdexcept>

namespace UtilityDisplays {

namespace {

// Selects which value LookUpByRect returns for the display it finds.
enum class Answer { Depth, Index };

// Finds a tracked display by its exact position and size, since a configuration entry supplies a
// rectangle and not a display object. It gives -1 when no display matches, and throws without a
// tracker, so the logging methods need the matching tracker as soon as they have a line to write.
std::int64_t LookUpByRect(const RectObject& rect, DisplayInfo::DisplayTracker* tracker, Answer what)
{
    if (!tracker)
        throw std::invalid_argument("no display tracker");
    std::int64_t answer = -1;
    for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d; d = tracker->GetNextGammaObject(d)) {
        const DisplayInfo::MonitorBounds b = d->GetMonitorBounds();
        // The rectangle holds edges and the bounds hold sizes, so width and height are derived
        // first: left 1920 and right 3840 match a display at left 1920 with width 1920.
        if (rect.top == b.top && rect.left == b.left && rect.Width() == b.width && rect.Height() == b.height)
            answer = what == Answer::Depth ? b.depth : std::int64_t(d->Property("mDI_Index"));
        // Since -1 means "nothing yet", a matching display whose own value is -1 does not end the
        // search.
        if (answer != -1)
            break;
    }
    return answer;
}

} // namespace

std::int64_t MonitorMonitors::GetDepth(const RectObject& rect, DisplayInfo::DisplayTracker* tracker)
{
    return LookUpByRect(rect, tracker, Answer::Depth);
}

std::int64_t MonitorMonitors::GetDI_Index(const RectObject& rect, DisplayInfo::DisplayTracker* tracker)
{
    return LookUpByRect(rect, tracker, Answer::Index);
}

// Builds one log line, such as heading "-- " name " ( 0, 1920, 1920, 1080) 32 DI:1": top, left,
// width, height, depth and, when given, the index. The numbers are filled into their own literal
// before it is joined on, so a "%1" inside a display name is left as it is.
void MonitorMonitors::WriteLine(const QString& heading, const QString& name, const RectObject& rect,
                                std::int64_t depth, std::optional<std::int64_t> index)
{
    QString line = heading + QStringLiteral("-- ") + name +
                   QStringLiteral(" ( %1, %2, %3, %4) %5")
                       .arg(rect.top)
                       .arg(rect.left)
                       .arg(rect.Width())
                       .arg(rect.Height())
                       .arg(depth);
    if (index)
        line += QStringLiteral(" DI:%1").arg(*index);
    mHost.StatusLogAdd(line);
}

// The counts alone choose the comparison. When they are equal, displays may still have been
// swapped, resized or reordered, which LogMonitorChanged sorts out.
void MonitorMonitors::LogMonitorConfigChange(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                                             DisplayInfo::DisplayTracker* newTracker,
                                             DisplayInfo::DisplayTracker* oldTracker)
{
    if (oldConfig.Count() < newConfig.Count())
        LogMonitorAppeared(newConfig, oldConfig, newTracker, oldTracker);
    else if (newConfig.Count() < oldConfig.Count())
        LogMonitorDisappeared(newConfig, oldConfig, newTracker, oldTracker);
    else
        LogMonitorChanged(newConfig, oldConfig, newTracker, oldTracker);
}

void MonitorMonitors::LogMonitorAppeared(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                                         DisplayInfo::DisplayTracker* newTracker, DisplayInfo::DisplayTracker*)
{
    for (std::int64_t k = 0; k < newConfig.Count(); ++k) {
        // PositionOf is negative when the old configuration does not hold this display; one that
        // merely moved to another place in the list is skipped.
        if (oldConfig.PositionOf(newConfig, k) >= 0)
            continue;
        const QString& name = newConfig.Shown(k);
        const RectObject& rect = newConfig.Value(k);
        WriteLine(UtilityStringsCHANGED::kMonitorAppeared(), name, rect, GetDepth(rect, newTracker), GetDI_Index(rect, newTracker));
    }
}

void MonitorMonitors::LogMonitorDisappeared(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                                            DisplayInfo::DisplayTracker*, DisplayInfo::DisplayTracker* oldTracker)
{
    for (std::int64_t k = 0; k < oldConfig.Count(); ++k) {
        if (newConfig.PositionOf(oldConfig, k) >= 0)
            continue;
        // Name, rectangle and depth come from the old side, because the new configuration no
        // longer holds this display.
        const QString& name = oldConfig.Shown(k);
        const RectObject& rect = oldConfig.Value(k);
        const std::int64_t index = GetDI_Index(rect, oldTracker);
        WriteLine(UtilityStringsCHANGED::kMonitorDisappeared(), name, rect, GetDepth(rect, oldTracker),
                  index == -1 ? std::optional<std::int64_t>(index) : std::nullopt);
    }
}

// Runs only for equal counts, so k is a valid position in both configurations. With old displays
// A, B and new displays B, C, step 0 finds A gone and logs it; step 1 finds B still present, then
// sees that C is new and logs its arrival.
void MonitorMonitors::LogMonitorChanged(const DisplayConfig& newConfig, const DisplayConfig& oldConfig,
                                        DisplayInfo::DisplayTracker* newTracker,
                                        DisplayInfo::DisplayTracker* oldTracker)
{
    for (std::int64_t k = 0; k < newConfig.Count(); ++k) {
        const QString& oldName = oldConfig.Shown(k);
        const QString& newName = newConfig.Shown(k);
        const std::int64_t oldDisplayNow = newConfig.PositionOf(oldConfig, k);
        if (oldDisplayNow < 0) {
            const RectObject& rect = oldConfig.Value(k);
            // The old rectangle has to be looked up in the old tracker; another display may occupy
            // the same place in the new one.
            WriteLine(UtilityStringsCHANGED::kMonitorDisappeared(), oldName, rect, GetDepth(rect, oldTracker),
                      GetDI_Index(rect, oldTracker));
        } else if (oldConfig.PositionOf(newConfig, k) < 0) {
            const RectObject& rect = newConfig.Value(k);
            WriteLine(UtilityStringsCHANGED::kMonitorAppeared(), newName, rect, GetDepth(rect, newTracker),
                      GetDI_Index(rect, newTracker));
        } else {
            const RectObject& before = oldConfig.Value(k);
            // Taken at the display's present position and not at k, so that a changed list order
            // does not compare two different displays.
            const RectObject& after = newConfig.Value(oldDisplayNow);
            // Only the size counts: a display that moved from left 0 to left 1920 with the same
            // width and height writes no line.
            if (before.Height() != after.Height() || before.Width() != after.Width())
                WriteLine(UtilityStringsCHANGED::kMonitorChangedSize(), oldName, after, GetDepth(after, newTracker),
                          GetDI_Index(after, newTracker));
        }
    }
}

} // namespace UtilityDisplays
