/*
 * Plays a scripted click by rebuilding the menu, searching it depth-first for the tag and passing
 * an enabled match to onCommand.
 */
#include "platform/statusitem/StatusItem.h"

namespace qstatus {

const MenuEntry* findEntry(const std::vector<MenuEntry>& menu, int tag)
{
    for (const MenuEntry& entry : menu) {
        // A submenu's title never matches, even with the right tag; only its entries can.
        if (entry.tag == tag && !entry.isSeparator() && entry.submenu.empty())
            return &entry;
        if (const MenuEntry* inner = findEntry(entry.submenu, tag))
            return inner;
    }
    return nullptr;
}

void RecordingStatusItem::open()
{
    lastMenu = buildMenu ? buildMenu() : std::vector<MenuEntry>{};
}

std::optional<std::pair<int, QString>> RecordingStatusItem::click(int tag)
{
    open();
    const MenuEntry* entry = findEntry(lastMenu, tag);
    if (!entry || !entry->enabled)
        return std::nullopt;
    // Copied first, since entry points into lastMenu, which a handler that calls open() or click()
    // would replace.
    const std::pair<int, QString> chosen{entry->tag, entry->title};
    if (onCommand)
        onCommand(chosen.first, chosen.second);
    return chosen;
}

} // namespace qstatus
