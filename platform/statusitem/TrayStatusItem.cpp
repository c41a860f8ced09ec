// The status item as a system tray icon (QSystemTrayIcon) with a QMenu built at
// every activation, and the same menu published as the icon's context menu.
#include "platform/statusitem/StatusItem.h"
#include "platform/world/World.h"

#include <cstdio>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace qstatus {

namespace {

// The three status pictures: a sensor dot in the colour of the state, drawn at
// both resolutions.
QIcon pictureOf(Icon icon)
{
    const QColor colour = icon == Icon::OK             ? QColor(0x2E, 0x9E, 0x44)
                          : icon == Icon::Disconnected ? QColor(0x8A, 0x8A, 0x8A)
                                                       : QColor(0xE0, 0x8A, 0x00);
    QIcon result;
    for (const int size : {22, 44}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, size / 11.0));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(size * 0.15, size * 0.15, size * 0.7, size * 0.7));
        result.addPixmap(pixmap);
    }
    return result;
}

void fill(QMenu& menu, const std::vector<MenuEntry>& entries, StatusItem& owner)
{
    for (const MenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu.addSeparator();
        } else if (!entry.submenu.empty()) {
            QMenu* sub = menu.addMenu(entry.title);
            sub->setEnabled(entry.enabled);
            fill(*sub, entry.submenu, owner);
        } else {
            QAction* action = menu.addAction(entry.title);
            action->setEnabled(entry.enabled);
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            const int tag = entry.tag;
            const QString title = entry.title;
            QObject::connect(action, &QAction::triggered, [&owner, tag, title] {
                if (owner.onCommand)
                    owner.onCommand(tag, title);
            });
        }
    }
}

// On an XEmbed tray the icon is a window of this process, and an
// application-modal window (the profile browser, the settings dialog, an alert)
// would block its clicks until it closed: the menu, and its Quit, must stay
// within reach while they are open. A group leader is blocked only by modal
// windows of its own, and the icon has none. The status area is a program of its
// own that comes, goes and restarts, and the toolkit makes a new icon window each
// time it comes: every icon window is made a group leader as it is shown, since
// whether a modal window blocks it is settled then.
class IconWindowsLeadTheirGroup final : public QObject {
public:
    static void install()
    {
        static IconWindowsLeadTheirGroup* filter = nullptr;
        if (filter == nullptr && qApp != nullptr) {
            filter = new IconWindowsLeadTheirGroup;
            filter->setParent(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType() &&
            watched->inherits("QSystemTrayIconSys"))
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_GroupLeader);
        return false;
    }
};

class TrayStatusItem;

// Keeps the published menu as the menu stands. A StatusNotifierItem panel reads
// the menu over D-Bus (com.canonical.dbusmenu): Plasma's says first that it is
// about to show it, others (xfce4-panel) only ask for its entries, and some keep
// the entries they read until the menu says it changed. So the menu is brought up
// to date before every call to it is answered (each call reaches the menu's
// object as a queued call), and again when a window of the program comes or
// goes, which is what changes it most (over a dialog only Quit is offered); the
// toolkit tells the panel when the published entries change.
class PublishedMenuKeeper final : public QObject {
public:
    explicit PublishedMenuKeeper(TrayStatusItem& item) : mItem(item) {}
    void refreshSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrayStatusItem& mItem;
    bool mPending = false;
};

class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem() : mKeeper(*this)
    {
        IconWindowsLeadTheirGroup::install();
        mTray.setIcon(pictureOf(Icon::OK));
        // Where the panel speaks StatusNotifierItem (the toolkit takes that route
        // by itself when a watcher is on the session bus), a right click shows the
        // menu the item publishes over D-Bus and reaches the utility, if at all,
        // as a request for that menu's entries: so the item publishes this one,
        // built afresh with the click's doings each time the panel says it is
        // about to show it, and kept as the menu stands in between. On an XEmbed
        // tray the toolkit pops the same menu up at a right click.
        QObject::connect(&mContext, &QMenu::aboutToShow, [this] {
            publish(buildMenu ? buildMenu() : std::vector<MenuEntry>{});
        });
        mTray.setContextMenu(&mContext);
        QObject::connect(&mTray, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // A right click on an XEmbed tray has shown the context menu already; a
            // panel that asks for a menu of its own (ContextMenu) gets the popup.
            if (reason == QSystemTrayIcon::Context && mContext.isVisible())
                return;
            popUp();
        });
        const QWidgetList before = QApplication::topLevelWidgets();
        // Shown also where no status area runs yet: the icon docks when one comes.
        mTray.show();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (!before.contains(widget))
                widget->setAttribute(Qt::WA_GroupLeader);
        qApp->installEventFilter(&mKeeper);
        // The owner sets what builds the menu once the item is made.
        mKeeper.refreshSoon();
    }
    ~TrayStatusItem() override
    {
        if (qApp != nullptr)
            qApp->removeEventFilter(&mKeeper);
    }

    void setIcon(Icon icon, bool) override { mTray.setIcon(pictureOf(icon)); }
    void setToolTip(const QString& tip) override { mTray.setToolTip(tip); }
    bool docked() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    // The menu as it stands, published.
    void refresh()
    {
        if (currentMenu)
            publish(currentMenu());
    }
    bool publishes(const QObject* object) const { return object == &mContext || object == &mTray; }

private:
    // The entries published unless they are those published already (a panel's
    // entry ids stay valid between its reads) or the menu is open on screen.
    void publish(std::vector<MenuEntry> entries)
    {
        if (mBuilding || (mPublished && *mPublished == entries) || mContext.isVisible())
            return;
        mBuilding = true;
        mContext.clear();
        fill(mContext, entries, *this);
        mPublished = std::move(entries);
        mBuilding = false;
    }

    void popUp()
    {
        mMenu = makeMenuWidget(buildMenu ? buildMenu() : std::vector<MenuEntry>{}, this);
        mMenu->popup(QCursor::pos());
    }

    PublishedMenuKeeper mKeeper;
    // Declared before the icon, which refers to it, so that it outlives it.
    QMenu mContext;
    QSystemTrayIcon mTray;
    std::unique_ptr<QMenu> mMenu;
    std::optional<std::vector<MenuEntry>> mPublished;
    bool mBuilding = false;
};

void PublishedMenuKeeper::refreshSoon()
{
    if (mPending)
        return;
    mPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mPending = false;
            mItem.refresh();
        },
        Qt::QueuedConnection);
}

bool PublishedMenuKeeper::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MetaCall && watched->inherits("QDBusPlatformMenu")) {
        mItem.refresh();
    } else if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType kind = widget->windowType();
        if (widget->isWindow() && kind != Qt::Popup && kind != Qt::ToolTip && !mItem.publishes(widget))
            refreshSoon();
    }
    return false;
}

} // namespace

std::unique_ptr<QMenu> makeMenuWidget(const std::vector<MenuEntry>& entries, StatusItem* owner)
{
    static RecordingStatusItem nobody;
    auto menu = std::make_unique<QMenu>();
    fill(*menu, entries, owner ? *owner : nobody);
    return menu;
}

std::unique_ptr<StatusItem> makeTrayStatusItem()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return std::make_unique<TrayStatusItem>();
}

std::unique_ptr<StatusItem> makeStatusItem()
{
    if (QSystemTrayIcon::isSystemTrayAvailable() || !qworld::isVirtual())
        return makeTrayStatusItem();
    std::fprintf(stderr, "No status area on this desktop: the virtual world's status item stands in, "
                         "and its menu is not shown.\n");
    return std::make_unique<RecordingStatusItem>();
}

} // namespace qstatus
