// The status item where the desktop's panel speaks StatusNotifierItem (KDE Plasma,
// xfce4-panel, GNOME's tray extension) instead of hosting XEmbed icons. The toolkit
// takes that route by itself when a StatusNotifierWatcher is on the session bus;
// the panel then shows, at a right click, the menu the item publishes over D-Bus
// (com.canonical.dbusmenu), and the utility hears of the click only as that menu's
// "about to show". Here the test is the panel: a watcher of its own on the program's
// session bus (the screen reader's private bus), and the calls a panel makes. The
// program runs from the defaults in a fresh private home, on a private X server
// with no XEmbed tray at all.

#include "tests/utility/program/TrayedDefaults.h"
#include "tests/support/DesktopWindowManager.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace utilitytest;
using testsupport::WaitUntil;

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int kCallMs = 20000;

// The watcher a panel runs: it takes the items' registrations and tells that a host
// (the panel) shows them.
class Watcher final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QVariantMap properties{
            {QStringLiteral("RegisteredStatusNotifierItems"), items()},
            {QStringLiteral("IsStatusNotifierHostRegistered"), true},
            {QStringLiteral("ProtocolVersion"), 0},
        };
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (message.member() == QLatin1String("Get")) {
                const QString name = message.arguments().value(1).toString();
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
                return true;
            }
            if (message.member() == QLatin1String("GetAll")) {
                connection.send(message.createReply(properties));
                return true;
            }
            return false;
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            QString service = message.arguments().value(0).toString();
            if (!service.startsWith(QLatin1Char(':')) && !service.contains(QLatin1Char('.')))
                service = message.service();
            {
                QMutexLocker lock(&mMutex);
                mItems << service;
            }
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QStringList items() const
    {
        QMutexLocker lock(&mMutex);
        return mItems;
    }

private:
    mutable QMutex mMutex;
    QStringList mItems;
};

// The watcher on a connection of its own, answering from a thread of its own while
// the test waits.
class WatcherThread final : public QThread {
public:
    explicit WatcherThread(QString address) : mAddress(std::move(address)) {}
    ~WatcherThread() override
    {
        quit();
        wait(10000);
    }
    std::atomic<int> state{0}; // 1: serving, -1: could not
    Watcher* watcher() { return mWatcher.load(); }

protected:
    void run() override
    {
        const QString name = QStringLiteral("status-notifier-watcher");
        {
            QDBusConnection connection = QDBusConnection::connectToBus(mAddress, name);
            Watcher watcher;
            const bool ok = connection.isConnected() &&
                            connection.registerVirtualObject(kWatcherPath, &watcher, QDBusConnection::SingleNode) &&
                            connection.registerService(kWatcherService);
            mWatcher = &watcher;
            state = ok ? 1 : -1;
            if (ok)
                exec();
            connection.unregisterService(kWatcherService);
            connection.unregisterObject(kWatcherPath);
            mWatcher = nullptr;
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QString mAddress;
    std::atomic<Watcher*> mWatcher{nullptr};
};

struct MenuItem {
    int id = 0;
    QString label;
    bool enabled = true;
    bool separator = false;
};

// One node of a GetLayout answer, (ia{sv}av), and below it, in order.
void ReadLayout(const QDBusArgument& node, std::vector<MenuItem>& items, bool top)
{
    node.beginStructure();
    MenuItem item;
    QVariantMap properties;
    node >> item.id >> properties;
    item.label = properties.value(QStringLiteral("label")).toString().replace(QLatin1Char('_'), QString());
    item.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    item.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    const bool visible = properties.value(QStringLiteral("visible"), true).toBool();
    if (!top && visible)
        items.push_back(item);
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        ReadLayout(child.variant().value<QDBusArgument>(), items, false);
    }
    node.endArray();
    node.endStructure();
}

// The panel's side: the item's properties, and its menu as the panel shows it.
class Panel {
public:
    explicit Panel(const QString& address)
        : mConnection(QDBusConnection::connectToBus(address, QStringLiteral("status-notifier-host")))
    {
    }
    ~Panel() { QDBusConnection::disconnectFromBus(QStringLiteral("status-notifier-host")); }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return mConnection.call(message, QDBus::Block, kCallMs);
    }
    QVariant property(const QString& service, const QString& name)
    {
        const QDBusMessage reply = call(service, QStringLiteral("/StatusNotifierItem"),
                                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {kItemInterface, name});
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                          : QVariant();
    }
    // What a panel does at a right click: Plasma's tells the menu it is about to
    // be shown, then reads its entries; xfce4-panel only reads them.
    enum class Says { AboutToShow, Nothing };
    std::optional<std::vector<MenuItem>> rightClick(const QString& service, const QString& menu, QString& error,
                                                    Says says = Says::AboutToShow)
    {
        if (says == Says::AboutToShow) {
            const QDBusMessage shown = call(service, menu, kMenuInterface, QStringLiteral("AboutToShow"), {0});
            if (shown.type() != QDBusMessage::ReplyMessage) {
                error = QStringLiteral("AboutToShow: ") + shown.errorMessage();
                return std::nullopt;
            }
        }
        const QDBusMessage layout =
            call(service, menu, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2) {
            error = QStringLiteral("GetLayout: ") + layout.errorMessage();
            return std::nullopt;
        }
        std::vector<MenuItem> items;
        ReadLayout(layout.arguments().at(1).value<QDBusArgument>(), items, true);
        return items;
    }
    // A click on an entry of the panel's menu, at that server time of the click.
    bool choose(const QString& service, const QString& menu, int id, uint time = 0)
    {
        return call(service, menu, kMenuInterface, QStringLiteral("Event"),
                    {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), time})
                   .type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection mConnection;
};

std::string Describe(const std::vector<MenuItem>& items)
{
    std::string text;
    for (const MenuItem& item : items)
        text += "\n  " + (item.separator ? std::string("----") : item.label.toStdString()) +
                (item.enabled ? "" : " (dimmed)");
    return text;
}

const MenuItem* Entry(const std::vector<MenuItem>& items, const char* label)
{
    for (const MenuItem& item : items)
        if (item.label == QLatin1String(label))
            return &item;
    return nullptr;
}

const QSize kProfileBrowserSize(1000, 592);

// The utility from the defaults on a private X server with no XEmbed tray, its
// session bus served by a watcher that says a panel shows its items: the item
// the utility registered and the menu it publishes.
class StatusNotifierTray : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = testsupport::MissingXTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (const QString missing = testsupport::ScreenReader::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (!QFileInfo(kProgram).isExecutable())
            GTEST_SKIP() << "the program is not built: " << kProgram.toStdString();

        ASSERT_TRUE(run.x.started()) << "the X server " << run.x.display().toStdString() << " did not come up";
        run.reader = std::make_unique<testsupport::ScreenReader>(run.x.display());
        ASSERT_TRUE(run.reader->failure().isEmpty()) << run.reader->failure().toStdString();
        address = run.reader->environment(QProcessEnvironment()).value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        ASSERT_FALSE(address.isEmpty());
        watcherThread = std::make_unique<WatcherThread>(address);
        watcherThread->start();
        ASSERT_TRUE(WaitUntil([&] { return watcherThread->state.load() != 0; }, 30000))
            << "the watcher did not come up on the bus within 30 s";
        ASSERT_EQ(watcherThread->state.load(), 1) << "the watcher could not take its name on the bus";

        run.fresh =
            testsupport::MakeFreshHome("utility-status-notifier", run.reader->environment(run.x.environment()));
        ASSERT_TRUE(testsupport::StartIn(run.program, kProgram, run.fresh, kStartMs)) << "the program did not start";
        const auto registered = WaitUntil(
            [&]() -> std::optional<QString> {
                const QStringList items =
                    watcherThread->watcher() ? watcherThread->watcher()->items() : QStringList();
                return items.isEmpty() ? std::nullopt : std::optional<QString>(items.front());
            },
            kStartMs);
        ASSERT_TRUE(registered) << "the utility registered no status notifier item within " << kStartMs / 1000
                                << " s; output:\n" << run.output();
        item = *registered;

        panel = std::make_unique<Panel>(address);
        ASSERT_TRUE(panel->mConnection.isConnected());
        menu = panel->property(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        ASSERT_FALSE(menu.isEmpty()) << "the item has no Menu property; output:\n" << run.output();
        ASSERT_NE(menu.toStdString(), "/NO_DBUSMENU") << "the item publishes no menu";
    }

    // The panel's menu chosen: Profile Management... shows the browser.
    void openBrowserFrom(const std::vector<MenuItem>& items)
    {
        const MenuItem* entry = Entry(items, "Profile Management...");
        ASSERT_TRUE(entry) << Describe(items);
        ASSERT_TRUE(panel->choose(item, menu, entry->id));
        const auto browserShown = [&] {
            return !ProgramWindows(run.x, [](const ShownWindow& w) {
                        return w.width == kProfileBrowserSize.width() && w.height == kProfileBrowserSize.height();
                    }).empty();
        };
        ASSERT_TRUE(WaitUntil(browserShown, 60000))
            << "Profile Management... chosen in the panel's menu showed no browser within 60 s; output:\n"
            << run.output();
    }

    // The watcher's thread runs an event loop, which wants an application object.
    int argc = 1;
    char name[27] = "status-notifier-tray-test";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    TrayedDefaults run;
    QString address;
    std::unique_ptr<WatcherThread> watcherThread;
    std::unique_ptr<Panel> panel;
    QString item, menu;
};

// Every entry but Quit is dimmed or a separator, and Quit is last and can be chosen.
void ExpectQuitAlone(const std::vector<MenuItem>& over)
{
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over.back().label, QStringLiteral("Quit")) << Describe(over);
    EXPECT_TRUE(over.back().enabled) << Describe(over);
    for (std::size_t i = 0; i + 1 < over.size(); ++i)
        EXPECT_TRUE(over[i].separator || !over[i].enabled)
            << "\"" << over[i].label.toStdString() << "\" can be chosen over the browser:" << Describe(over);
}

} // namespace

// A right click shows the status menu the item publishes; chosen in the panel, its
// Profile Management... opens the browser; over the browser the menu offers Quit
// alone; a left click (Activate) still pops the menu up from the utility itself.
TEST_F(StatusNotifierTray, EitherButtonOpensTheStatusMenuWithQuitAloneOverTheBrowser)
{
    QString error;
    const auto items = panel->rightClick(item, menu, error);
    ASSERT_TRUE(items) << error.toStdString();
    for (const char* label : {"Explain Status...", "Preferences...", "Take Room Light Measurement...",
                              "Profile Management...", "Quit"}) {
        const MenuItem* entry = Entry(*items, label);
        ASSERT_TRUE(entry) << "no \"" << label << "\" in the menu:" << Describe(*items);
        EXPECT_TRUE(entry->enabled) << label << Describe(*items);
    }
    ASSERT_NO_FATAL_FAILURE(openBrowserFrom(*items));
    // The browser carries the utility's icon, for the title bar and the task manager.
    const auto browser = ProgramWindows(run.x, [](const ShownWindow& w) {
        return w.width == kProfileBrowserSize.width() && w.height == kProfileBrowserSize.height();
    });
    ASSERT_FALSE(browser.empty());
    const unsigned long browserId = testsupport::WindowId(browser.front().id);
    EXPECT_TRUE(run.x.client().hasIcon(browserId)) << "the profile browser carries no _NET_WM_ICON";
    // A fixed-size window: the manager is told it offers neither minimise nor maximise.
    const auto hints = run.x.client().numbers(browserId, "_MOTIF_WM_HINTS");
    ASSERT_TRUE(hints && hints->size() >= 2) << "the profile browser carries no _MOTIF_WM_HINTS";
    EXPECT_TRUE((*hints)[0] & 1) << "no functions given: " << (*hints)[0];
    EXPECT_EQ((*hints)[1] & (8 | 16), 0u) << "minimise or maximise offered: functions " << (*hints)[1];

    const auto over = panel->rightClick(item, menu, error);
    ASSERT_TRUE(over) << error.toStdString();
    ExpectQuitAlone(*over);

    // A left click: the panel asks the item to act, and the utility pops its menu up.
    const QDBusMessage activated =
        panel->call(item, QStringLiteral("/StatusNotifierItem"), kItemInterface, QStringLiteral("Activate"), {200, 10});
    ASSERT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();
    const auto shown = WaitUntil([&] { return run.reader->menuShown(); }, 60000);
    ASSERT_TRUE(shown) << "Activate popped no menu up within 60 s; output:\n" << run.output();
    ASSERT_FALSE(shown->empty());
    EXPECT_EQ(shown->back(), (Item{QStringLiteral("Quit"), QStringLiteral("menu item"), true}))
        << utilitytest::Describe(*shown);
    run.x.Tool({"key", "Escape"});
}

// A panel that only reads the menu's entries, never saying it is about to show
// it, reads the menu as it stands: the whole menu from the start, Quit alone
// while the browser is open.
TEST_F(StatusNotifierTray, TheMenuReadWithoutAboutToShowIsTheMenuAsItStands)
{
    QString error;
    const auto items = panel->rightClick(item, menu, error, Panel::Says::Nothing);
    ASSERT_TRUE(items) << error.toStdString();
    for (const char* label : {"Explain Status...", "Preferences...", "Profile Management...", "Quit"}) {
        const MenuItem* entry = Entry(*items, label);
        ASSERT_TRUE(entry) << "no \"" << label << "\" in the menu read without AboutToShow:" << Describe(*items);
        EXPECT_TRUE(entry->enabled) << label << Describe(*items);
    }
    ASSERT_NO_FATAL_FAILURE(openBrowserFrom(*items));
    const auto over = panel->rightClick(item, menu, error, Panel::Says::Nothing);
    ASSERT_TRUE(over) << error.toStdString();
    ExpectQuitAlone(*over);
}

namespace {

const QSize kAboutBoxSize(694, 232);

} // namespace

// Under kwin, as Plasma runs it with its panel: the user clicks an entry of the
// panel's menu (the click lands on a window of another program, which has the
// keyboard), and the utility opens the box the entry names. About and Explain
// Status then have the keyboard focus themselves, so that the user's keys reach
// them: Escape, Return and Space close About, Escape and Return Explain Status.
TEST_F(StatusNotifierTray, UnderKwinTheBoxesChosenInThePanelsMenuHaveTheKeyboardAndCloseByItsKeys)
{
    if (const auto missing = QStandardPaths::findExecutable(QStringLiteral("kwin_x11")); missing.isEmpty())
        GTEST_SKIP() << "kwin_x11 is not installed";
    testsupport::DesktopWindowManager kwin(run.x.display(), QStringLiteral("kwin_x11"), kStartMs);
    ASSERT_EQ(kwin.failure(), "");
    testsupport::ClickedWindow other(run.x.display(), QRect(40, 700, 500, 300));
    ASSERT_TRUE(other.shown(kCallMs)) << "the other program's window is mapped";
    const struct {
        const char* entry;
        QSize size;
        std::vector<const char*> keys;
    } boxes[] = {
        {"About QuelloUtility...", kAboutBoxSize, {"Escape", "Return", "space"}},
        {"Explain Status...", kAlertSize, {"Escape", "Return"}},
    };
    for (const auto& box : boxes) {
        for (const char* key : box.keys) {
            SCOPED_TRACE(testing::Message() << box.entry << ", " << key);
            QString error;
            const auto items = panel->rightClick(item, menu, error);
            ASSERT_TRUE(items) << error.toStdString();
            const MenuItem* entry = Entry(*items, box.entry);
            ASSERT_TRUE(entry && entry->enabled) << Describe(*items);
            const std::optional<unsigned long> clicked = other.click(kCallMs);
            ASSERT_TRUE(clicked) << "the click on the other program's window";
            ASSERT_TRUE(WaitUntil([&] { return run.x.client().focus() == other.id(); }, kCallMs))
                << "the other program has the keyboard after its click";
            ASSERT_TRUE(panel->choose(item, menu, entry->id, uint(*clicked)));
            const auto shown = WaitUntil([&] { return ShownOfSize(run.x, box.size); }, 60000);
            ASSERT_TRUE(shown) << box.entry << " showed no box of " << box.size.width() << " x "
                               << box.size.height() << " within 60 s; output:\n" << run.output();
            const unsigned long id = testsupport::WindowId(*shown);
            EXPECT_TRUE(WaitUntil([&] { return run.x.client().focus() == id; }, kCallMs))
                << "the box has the keyboard focus (the focus is on 0x" << std::hex << run.x.client().focus() << ")";
            run.x.Tool({"key", QString::fromLatin1(key)});
            EXPECT_TRUE(WaitUntil([&] { return !ShownOfSize(run.x, box.size); }, 5000))
                << key << " left the box open; output:\n" << run.output();
            // A box still up goes by its own way, for the next round.
            if (const auto still = ShownOfSize(run.x, box.size)) {
                run.x.client().setFocus(testsupport::WindowId(*still), kCallMs);
                run.x.Tool({"key", "Return"});
                WaitUntil([&] { return !ShownOfSize(run.x, box.size); }, 20000);
            }
        }
    }
}
