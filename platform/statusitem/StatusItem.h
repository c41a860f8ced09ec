#pragma once
// The utility's item in the desktop's status area: a picture, a tool tip and a
// menu that its owner builds afresh at every click. The real back end is a
// system tray icon; the recorder stands in for tests and plays scripted clicks.
// On Linux the status area (the panel's system tray) is a program of its own that
// may come after the utility, go and restart: the tray icon docks whenever one
// appears.

#include <QString>

class QMenu;

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qstatus {

enum class Icon { OK = 0, Disconnected = 1, Warning = 2 };

struct MenuEntry {
    int tag = 0;            // the command's number; 0 for a separator or a submenu title
    QString title;          // empty for a separator
    bool enabled = true;
    bool checked = false;
    std::vector<MenuEntry> submenu;
    bool isSeparator() const { return title.isEmpty() && submenu.empty(); }
    bool operator==(const MenuEntry&) const = default;
};

class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setIcon(Icon icon, bool highlight) = 0;
    virtual void setToolTip(const QString& tip) = 0;
    // False while the item waits for a status area to show it in.
    virtual bool docked() const { return true; }

    // Called at every click for the menu to show.
    std::function<std::vector<MenuEntry>()> buildMenu;
    // The menu as it stands, built without a click's doings (no display check, no
    // window brought to the front): what the item publishes between clicks, for
    // a panel that reads the menu without saying it is about to show it. Unset:
    // nothing is published between clicks.
    std::function<std::vector<MenuEntry>()> currentMenu;
    // Called with the chosen entry's tag and title.
    std::function<void(int tag, const QString& title)> onCommand;
};

// The menu as the tray shows it; choosing an entry calls owner's onCommand (none: nothing).
std::unique_ptr<QMenu> makeMenuWidget(const std::vector<MenuEntry>& entries, StatusItem* owner = nullptr);

// A system tray icon with a menu popped up on activation, shown in the status
// area as soon as there is one; none without a widget application.
std::unique_ptr<StatusItem> makeTrayStatusItem();

// The status item of the world the process lives in: the system tray icon, which
// waits for a status area where none runs yet; in the virtual world without a
// status area, a virtual status item that keeps the icon, tool tip and menu
// without showing them (and says so on stderr), so the utility runs headless there.
std::unique_ptr<StatusItem> makeStatusItem();

// Keeps what was set and plays clicks.
class RecordingStatusItem final : public StatusItem {
public:
    std::optional<Icon> icon;
    bool highlight = false;
    int iconChanges = 0;
    QString toolTip;
    int toolTipChanges = 0;
    std::vector<MenuEntry> lastMenu;

    void setIcon(Icon i, bool h) override
    {
        icon = i;
        highlight = h;
        ++iconChanges;
    }
    void setToolTip(const QString& tip) override
    {
        toolTip = tip;
        ++toolTipChanges;
    }
    // A click: the menu is built; the enabled entry with the tag, when there is
    // one, is chosen. Answers its (tag, title).
    std::optional<std::pair<int, QString>> click(int tag);
    // A click that opens the menu and chooses nothing.
    void open();
};

// The entry with the tag anywhere in the menu; null when there is none.
const MenuEntry* findEntry(const std::vector<MenuEntry>& menu, int tag);

} // namespace qstatus
