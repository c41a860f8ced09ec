#pragma once
// Reads a program on a private X server as a screen reader does, through the
// desktop's accessibility service (AT-SPI): the texts of the menu items it shows
// and of its windows, as the toolkit reports them from the real widgets.
//
// The reader brings its own service: a private D-Bus daemon as the accessibility
// bus (named on the X server's root window, where the toolkit looks for it), the
// accessibility registry on it, and a listener for the events "a menu came up" and
// "an item took the focus", kept by a monitor of the bus in a file. A program
// started with environment() is read; nothing touches the user's own buses.
// Every wait has a limit; a failure says what was not there.

#include "tests/support/XSession.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QVariantList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QDBusConnection;

namespace testsupport {

class XClient;

class ScreenReader {
public:
    // display: the X server (":N") the program is shown on.
    explicit ScreenReader(const QString& display);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The first tool the reader needs that is not installed; empty when all are.
    static QString missingTool();
    // Why the reader is not ready; empty once it is.
    const QString& failure() const { return mFailure; }

    // The environment of a program the reader is to read.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    struct Item {
        QString text; // the name a screen reader speaks
        QString role; // "menu item", "separator", ...
        bool enabled = true; // false: spoken as dimmed, cannot be chosen (read for menus)
        bool operator==(const Item& other) const
        {
            return text == other.text && role == other.role && enabled == other.enabled;
        }
    };
    // The items of the menu that came up last, as shown; nullopt while none came up
    // since the call before (or the menu cannot be read).
    std::optional<std::vector<Item>> menuShown();
    // The text of the item that took the focus last; nullopt when none did since
    // the call before.
    std::optional<QString> focusTaken();
    // The texts each shown window of the programs holds (labels, buttons, text
    // areas), one list per window, in the order the toolkit lists them.
    std::vector<QStringList> windowTexts() const;
    // Waits until a shown window holds a text that wanted accepts, or limitMs have
    // passed; answers every text shown at the last look, and whether one was accepted.
    std::pair<bool, QStringList> waitForText(const std::function<bool(const QString&)>& wanted, int limitMs) const;

    // Sends one key (its keysym name, "Tab", "shift+Tab") from the X server's keyboard to the
    // window that has the focus, as a user's key press reaches it.
    void key(const QString& name) const;
    // Presses the key until the control or item named wanted takes the focus, at
    // most maxPresses times, waiting up to 10 s after each press for the focus to
    // move; answers whether wanted took it and every name that took it on the way.
    std::pair<bool, QStringList> keyUntilFocused(const QString& name, const QString& wanted, int maxPresses);

private:
    struct Event {
        QString sender, path, state;
    };
    // The state changes the monitor wrote after the first read of them.
    std::vector<Event> newEvents(int& read) const;
    QString call(const QString& sender, const QString& path, const char* interface, const char* method,
                 const QVariantList& arguments = {}) const;
    std::vector<std::pair<QString, QString>> children(const QString& sender, const QString& path) const;
    Item item(const QString& sender, const QString& path) const; // text and role
    bool enabled(const QString& sender, const QString& path) const;
    void collectTexts(const QString& sender, const QString& path, int depth, QStringList& texts) const;

    QString mFolder;
    QString mAddress;
    QString mFailure;
    QString mDisplay;
    std::shared_ptr<XClient> mX; // the display's X client, shared with the session's
    ChildProcess mBus, mRegistry, mMonitor; // ended in reverse order, the bus last
    std::unique_ptr<QDBusConnection> mConnection;
    int mMenusRead = 0, mFocusRead = 0;
};

} // namespace testsupport
