#pragma once
// The status item and its menu. The menu is thrown away and built again at
// every click, so every title and enabled state shows the moment of the click:
// whether another program of the suite runs, whether the profile browser is
// open and which displays can be calibrated with one click. Choosing an entry
// only hands its tag and title to the command timer (CommandDispatch.h).

#include "platform/statusitem/StatusItem.h"
#include "utility/statusmenu/CommandDispatch.h"

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class UtilityApp;

namespace statusmenu {

// What the build asks of the rest of the utility; tests replace it. A missing
// entry answers False or does nothing.
struct MenuServices {
    std::function<bool()> merloRunning;
    std::function<bool()> tarselRunning;
    std::function<void()> setMainAppName;      // refreshes Globals::gMainApp and gLaunchAppName
    std::function<void()> whatsNewPrefsCheck;  // DoWhatsNewPrefsCheck
    std::function<void()> oneClickDisplayInfo; // DoGetOneClickDisplayInfo: appends to the two one-click lists
    // The status item; none when the desktop has no status area.
    std::function<std::unique_ptr<qstatus::StatusItem>()> makeStatusItem;
};

// The entries of one build, top to bottom, with the one-click lists and tag
// bounds of app recomputed.
std::vector<qstatus::MenuEntry> BuildMenuEntries(UtilityApp& app, const MenuServices& services);

// UtilityApp.DoGetOneClickDisplayInfo: refreshes the display tracker
// (Globals::gGammaTracker) from the display database and appends, for every
// display with a record that is to be calibrated, the user's name for it to
// app.fOneClickNames and whether it was ever calibrated to
// app.fOneClickIsCalibrated. Without a tracker both lists stay as they are.
void DoGetOneClickDisplayInfo(UtilityApp& app);

class StatusMenu {
public:
    StatusMenu(UtilityApp& app, MenuServices services);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    // Creates the status item at the first call and builds a new menu. False,
    // with nothing built, when no status item can be made: the caller tells the
    // user and quits. An item that waits for a status area is said once, in the
    // log and on standard error.
    bool DoBuildQuelloCMenu();
    // Empties the menu and builds it again.
    void DoRebuildQuelloCMenu();
    // A click on the status item: one display check, the open profile browser to
    // the front, a rebuild. Answers the menu to pop up.
    std::vector<qstatus::MenuEntry> Run();
    // A chosen entry: arms the application's command timer for 500 ms.
    void ChooseEntry(int tag, const QString& title);
    // Without a status area that shows the item, pops the menu (built as at a
    // click) up at the pointer and answers true; false when the item is docked.
    bool BringMenuOnScreen();
    // The menu BringMenuOnScreen put up last; null before the first.
    QMenu* PoppedUpMenu() const { return mPopUp.get(); }

    qstatus::StatusItem* Item() const { return mItem.get(); }
    const std::vector<qstatus::MenuEntry>& Menu() const { return mMenu; }
    // The one-click tag bounds of the latest build, for the command timer.
    const OneClickTags& Tags() const { return mTags; }

private:
    UtilityApp& mApp;
    MenuServices mServices;
    std::unique_ptr<qstatus::StatusItem> mItem;
    std::vector<qstatus::MenuEntry> mMenu;
    OneClickTags mTags;
    std::unique_ptr<QMenu> mPopUp;
};

} // namespace statusmenu
