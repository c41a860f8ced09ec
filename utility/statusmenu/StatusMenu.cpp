#include "utility/statusmenu/StatusMenu.h"

#include "shared/displays/DisplayInfo.h"
#include "utility/app/UtilityApp.h"
#include "utility/displaymonitor/CurvantTracker.h"
#include "utility/displaymonitor/DisplayLookups.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"
#include "utility/statusmenu/CommandDispatch.h"
#include "utility/statusmenu/StatusIcon.h"
#include "utility/texts/UtilityTexts.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>

namespace statusmenu {

namespace {

bool Ask(const std::function<bool()>& probe) { return probe && probe(); }

void Call(const std::function<void()>& action)
{
    if (action)
        action();
}

qstatus::MenuEntry Item(std::int64_t tag, const QString& title, bool enabled)
{
    qstatus::MenuEntry entry;
    entry.tag = static_cast<int>(tag);
    entry.title = title;
    entry.enabled = enabled;
    return entry;
}

qstatus::MenuEntry Separator() { return {}; }

// "Calibrate..." without any "...", a blank, the display's name and "...".
QString OneClickTitle(QString command, const QString& name)
{
    command.remove(QStringLiteral("..."));
    return command + QLatin1Char(' ') + name + QStringLiteral("...");
}

} // namespace

std::vector<qstatus::MenuEntry> BuildMenuEntries(UtilityApp& app, const MenuServices& services)
{
    Call(services.whatsNewPrefsCheck);
    // Both probes are asked, in this order.
    const bool merlo = Ask(services.merloRunning);
    const bool tarsel = Ask(services.tarselRunning);
    // A command's window open (the settings dialog, an alert) holds the busy
    // semaphore as the profile browser does: any entry but Quit chosen now would be
    // dropped, so it is not offered either.
    const auto* commands = dynamic_cast<const CommandTimer*>(app.fTimerCommand.get());
    // So does any modal window of the utility, a timer's box (the recalibration
    // reminder) among them: a command chosen meanwhile would do nothing.
    const bool modalOpen = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                           QApplication::activeModalWidget() != nullptr;
    const bool browsing =
        app.fDoingProfileManagement || (commands && commands->RunningCommand() != 0) || modalOpen;
    const bool busy = merlo || tarsel || browsing;
    app.fLastOneClickCommand = app.fFirstOneClickCommand;
    app.fLastOneClickRecalCommand = app.fFirstOneClickRecalCommand;

    std::vector<qstatus::MenuEntry> menu;
    menu.push_back(Item(kTagExplainStatus, UtilityStrings::kMenuStatus(), !browsing));
    Call(services.setMainAppName);
    menu.push_back(Item(kTagLaunch,
                        quello::texts::FillAll(UtilityStrings::kMenuLaunchMain(),
                                               {{QStringLiteral("{appname}"), Globals::gLaunchAppName}}),
                        !Globals::gMainApp.isEmpty() && !busy));
    menu.push_back(Separator());
    menu.push_back(Item(kTagPreferences, Merlo3_10_Strings::MenuItem_Preferences(), !browsing));
    menu.push_back(Item(kTagAbout, UtilityStrings::kAbout() + QStringLiteral(" QuelloUtility..."), !browsing));
    menu.push_back(Item(kTagRoomLight, UtilityStringsCHANGED::kMenuTakeAmbientLightMeasurement(), !browsing));
    menu.push_back(Separator());
    menu.push_back(Item(kTagWhatsNew, FennickStrings::kWhatsNew(), !browsing));
    menu.push_back(Separator());
    menu.push_back(Item(kTagProfileManagement, UtilityStringsCHANGED::kMenuProfileManagement(), !browsing));

    app.fOneClickNames.clear();
    app.fOneClickIsCalibrated.clear();
    Call(services.oneClickDisplayInfo);
    // The two lists are parallel; a short one counts as never calibrated.
    const qsizetype n = app.fOneClickNames.size();
    const auto calibrated = [&](qsizetype i) {
        return i < static_cast<qsizetype>(app.fOneClickIsCalibrated.size()) && app.fOneClickIsCalibrated[i];
    };
    // Only a main calibration program can carry the one-click requests out: the
    // items are not offered where nothing would calibrate (Explain Status says why).
    if (n > 0 && Globals::MainAppCalibrates()) {
        menu.push_back(Separator());
        for (qsizetype i = 0; i < n; ++i) {
            menu.push_back(Item(app.fFirstOneClickCommand + i,
                                OneClickTitle(Merlo3_10_Strings::MenuItem_Calibrate(), app.fOneClickNames[i]),
                                calibrated(i) && !busy));
            ++app.fLastOneClickCommand;
        }
        menu.push_back(Separator());
        for (qsizetype i = 0; i < n; ++i) {
            menu.push_back(Item(app.fFirstOneClickRecalCommand + i,
                                OneClickTitle(Merlo3_10_Strings::MenuItem_Recal(), app.fOneClickNames[i]),
                                calibrated(i) && !busy));
            ++app.fLastOneClickRecalCommand;
        }
    }
    menu.push_back(Separator());
    menu.push_back(Item(kTagQuit, Merlo3_10_Strings::IDS_Quit(), true));
    return menu;
}

void DoGetOneClickDisplayInfo(UtilityApp& app)
{
    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    if (!tracker)
        return;
    UtilityDisplays::UpdateGammaObjects(*tracker);
    for (DisplayInfo::DisplayObject* display = tracker->GetFirstGammaObject(); display;
         display = tracker->GetNextGammaObject(display)) {
        if (display->Property("mDI_Index") == -1 || display->Property("mCalibrateThisDisplay") != 1)
            continue;
        QString name, userName;
        std::uint32_t id = 0;
        UtilityDisplays::GetDisplayNameAndIDConvoluted(display, name, userName, id);
        // A record without the user's name: the display's own name, so the item
        // never reads "Calibrate ...".
        app.fOneClickNames << (userName.isEmpty() ? name : userName);
        const QString last = DisplayInfo::GetValue(*display, QStringLiteral("LastCalibrated"));
        app.fOneClickIsCalibrated.push_back(!last.isEmpty() && last != QStringLiteral("-1"));
    }
}

StatusMenu::StatusMenu(UtilityApp& app, MenuServices services) : mApp(app), mServices(std::move(services)) {}

StatusMenu::~StatusMenu()
{
    if (statusItem() == mItem.get())
        statusItem() = nullptr;
}

bool StatusMenu::DoBuildQuelloCMenu()
{
    if (!mItem) {
        mItem = mServices.makeStatusItem ? mServices.makeStatusItem() : nullptr;
        if (!mItem)
            return false;
        mItem->buildMenu = [this] { return Run(); };
        mItem->currentMenu = [this] {
            DoRebuildQuelloCMenu();
            return mMenu;
        };
        mItem->onCommand = [this](int tag, const QString& title) { ChooseEntry(tag, title); };
        statusItem() = mItem.get();
        // The new item shows the OK state.
        DoSetMenuIcon(mApp, 0, 0, 0, 0);
        mItem->setIcon(qstatus::Icon::OK, true);
        DoSetToolTip(mApp);
        // At login the panel often starts after the utility: the utility does its
        // work meanwhile, and the icon docks when a status area comes.
        if (!mItem->docked()) {
            const QString note = QStringLiteral("No status area on this desktop yet: the status menu waits for one; "
                                                "the displays' curves are loaded meanwhile.");
            mApp.LogWrite(note, true, 0, 0);
            std::fprintf(stderr, "QuelloUtility: %s\n", note.toUtf8().constData());
            std::fflush(stderr);
        }
    }
    mMenu = BuildMenuEntries(mApp, mServices);
    mTags = {mApp.fFirstOneClickCommand, mApp.fLastOneClickCommand - 1, mApp.fFirstOneClickRecalCommand,
             mApp.fLastOneClickRecalCommand - 1};
    return true;
}

void StatusMenu::DoRebuildQuelloCMenu()
{
    mMenu.clear();
    DoBuildQuelloCMenu();
}

std::vector<qstatus::MenuEntry> StatusMenu::Run()
{
    if (mApp.fMonitorMonitors)
        mApp.fMonitorMonitors->MonitorMonitorsEvent();
    if (mApp.fDoingProfileManagement)
        mApp.DoActivate();
    DoRebuildQuelloCMenu();
    return mMenu;
}

bool StatusMenu::BringMenuOnScreen()
{
    const bool inStatusArea = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
                              QSystemTrayIcon::isSystemTrayAvailable();
    if (!mItem || (mItem->docked() && inStatusArea))
        return false;
    mPopUp = qstatus::makeMenuWidget(Run(), mItem.get());
    mPopUp->setObjectName(QStringLiteral("StatusMenu"));
    mPopUp->popup(QCursor::pos());
    return true;
}

void StatusMenu::ChooseEntry(int tag, const QString& title)
{
    if (auto* timer = dynamic_cast<CommandTimer*>(mApp.fTimerCommand.get()))
        timer->Start(500, tag, title);
}

} // namespace statusmenu
