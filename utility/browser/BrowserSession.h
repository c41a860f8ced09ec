#pragma once
// What the profile browser asks of the rest of the utility. Its long-lived state
// (the list layout carried from one opening to the next, the open flag and window,
// the 3D-LUT export inputs) lives in the application object, UtilityApp; these are
// the operations it calls there and in the status menu, as replaceable functions:
// each has a working default over App() and the platform, and tests put scripted
// answers in their place.

#include "utility/browser/ListBox.h"

#include <QString>

#include <functional>

class UtilityApp;

namespace ProfileBrowser {

struct BrowserServices {
    // True while the main calibration program ("QuelloC") or the display-analysis
    // program ("QuelloCTarsel") holds its named mutex.
    std::function<bool()> MerloIsRunning;
    std::function<bool()> TarselIsRunning;
    // A modal prompt with OK (and Cancel) on a screen; true when the user chose Cancel.
    std::function<bool(const QString& prompt, bool withCancel, int screen)> DoTextPrompt;
    // The same with a reply field pre-filled with reply; Cancel empties reply.
    std::function<bool(const QString& prompt, QString& reply, bool withCancel, int screen)> DoTextPromptWithReply;
    // The utility's alert (OK, optional Cancel, auto-dismiss); true when cancelled.
    std::function<bool(const QString& text, bool dontShowAgain, bool withCancel, bool autoDismiss)> DoAlert;
    // The save dialog of the 3D-LUT export: the chosen path, "" when cancelled.
    std::function<QString(const QString& suggestedName, const QString& title, const QString& folder)> SaveAsDialog;
    // The display-configuration monitor's update, when the monitor exists.
    std::function<void()> MonitorMonitorsUpdate;
    // True while a mouse button is held (the move timer waits for its release).
    std::function<bool()> MouseDown;
    // Reads the five 3D-LUT settings (lutRes, lutColorSpace, lutUseCalibration,
    // lutUseLightness, lutChromaPercent) into the application object.
    std::function<void(UtilityApp&)> Read3DLutSettings;
};

BrowserServices& services();
// The defaults again (tests).
void resetServices();

// The application's sort direction property and the list's direction.
SortDirection sortDirectionOf(std::int64_t value);
std::int64_t sortDirectionValue(SortDirection direction);

} // namespace ProfileBrowser
