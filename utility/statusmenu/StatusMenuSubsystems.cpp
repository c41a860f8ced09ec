/*
 * Binds the status menu to the rest of the utility: start-up calls come in as overrides and go on
 * to the namespace's free functions or to the menu object, while menu commands leave through a
 * table of actions. The constructor completes the menu's hooks, then fills that table, which
 * CreateCommandTimer later hands to the timer with the menu's tags. Settings and the main
 * program's path are shared through Globals, and the settings pointer is tested where it is used
 * because it can be null. Several actions hold references to the application or this object, so
 * both must outlive the timers.
 */
#include "utility/statusmenu/StatusMenuSubsystems.h"

#include "shared/settings/QCU_Prefs.h"
#include "utility/app/UtilityApp.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/settings/PreferencesDialog.h"
#include "utility/state/Globals.h"
#include "utility/statusmenu/Companion.h"
#include "utility/statusmenu/OneClick.h"
#include "utility/statusmenu/StatusIcon.h"
#include "utility/statusmenu/StatusReport.h"
#include "utility/statusmenu/SuiteLocks.h"
#include "utility/statusmenu/UserNotifications.h"
#include "utility/statusmenu/WhatsNew.h"
#include "utility/texts/UtilityTexts.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace statusmenu {

namespace {

// Only hooks the caller left empty are filled, so a caller can replace one and keep the rest. The
// lambdas hold app by reference and must not outlive it.
MenuServices WithDefaults(UtilityApp& app, MenuServices services)
{
    if (!services.merloRunning)
        services.merloRunning = [&app] { return MerloIsRunning(app); };
    if (!services.tarselRunning)
        services.tarselRunning = [&app] { return TarselIsRunning(app); };
    if (!services.setMainAppName)
        services.setMainAppName = [&app] { SetMainAppName(app); };
    if (!services.whatsNewPrefsCheck)
        services.whatsNewPrefsCheck = [&app] {
            // Tested when the hook runs, not when it is installed, so settings loaded in between
            // are still found.
            if (Globals::gPrefs)
                DoWhatsNewPrefsCheck(app, *Globals::gPrefs);
        };
    if (!services.oneClickDisplayInfo)
        services.oneClickDisplayInfo = [&app] { DoGetOneClickDisplayInfo(app); };
    if (!services.makeStatusItem)
        services.makeStatusItem = [] { return qstatus::makeStatusItem(); };
    return services;
}

} // namespace

void SetMainAppName(UtilityApp& app)
{
    // gMainApp doubles as the loop's found mark, so an earlier result has to go first; otherwise a
    // second call would keep the old program.
    Globals::gMainApp.clear();
    const auto exists = [](const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); };
    struct Candidate {
        QString shortName;
        QString file;
    };
    // The bundles of the older generations first, as the catalogue lists them; the
    // newest generation is this suite, whose main program is installed as
    // QuelloTarsel beside the utility. Its short name "Quello" is also the folder in
    // which it keeps its display records.
    std::vector<Candidate> candidates;
    // The short name is the file name without its suffix: "Abc.app" is looked for as it stands and
    // known as "Abc".
    for (const QString& file : UtilityTexts::MainAppBundleNames())
        candidates.push_back({QString(file).remove(QStringLiteral(".app")), file});
    candidates.push_back({QStringLiteral("Quello"), QString::fromLatin1(Globals::kAnalysisProgramFile)});
    if (!app.fAppFolder.isEmpty() && QFileInfo(app.fAppFolder).isDir()) {
        for (const Candidate& candidate : candidates) {
            // Looks at the previous candidate's result, so the first program found wins and its
            // short name stays in gMainAppName.
            if (exists(Globals::gMainApp))
                break;
            Globals::gMainAppName = candidate.shortName;
            // canonicalFilePath() gives an empty string for a file that does not exist, which lets
            // the next round go on; for an existing one it resolves symbolic links.
            Globals::gMainApp = QFileInfo(QDir(app.fAppFolder).filePath(candidate.file)).canonicalFilePath();
        }
    }
    Globals::gLaunchAppName = QStringLiteral("Quello");
    // Also covers the last candidate, which no later round tests, and a missing application
    // folder. gMainAppName must be reset here because each failed attempt left its own short name
    // in it.
    if (!exists(Globals::gMainApp)) {
        Globals::gMainAppName = QStringLiteral("QuelloApplication");
        Globals::gMainApp.clear();
    }
}

StatusMenuSubsystems::StatusMenuSubsystems(UtilityApp& app, MenuServices services)
    : mApp(app), mMenu(app, WithDefaults(app, std::move(services)))
{
    mActions.activate = [&app] { app.DoActivate(); };
    mActions.about = [&app] { app.DoAbout(false, false); };
    mActions.preferences = [&app] { utility::DoPrefs(app); };
    mActions.loadAllLUTs = [&app](bool startup) {
        // Goes through the application's subsystems, looked up at the time of the call, and does
        // nothing while there are none.
        if (app.fSubsystems)
            app.fSubsystems->MyLoadAllLUTs(app, startup);
    };
    mActions.status = [&app] {
        StatusChecks checks;
        checks.merloRunning = [&app] { return statusmenu::MerloIsRunning(app); };
        checks.tarselRunning = [&app] { return statusmenu::TarselIsRunning(app); };
        checks.certificationCheck = [&app] {
            if (app.fSubsystems)
                app.fSubsystems->RunCertificationCheck(app);
        };
        checks.recalibrationCheck = [&app] {
            if (app.fSubsystems)
                app.fSubsystems->RunRecalibrationCheck(app);
        };
        DoStatus(app, checks);
    };
    mActions.launchMain = [] {
        if (!Globals::gMainApp.isEmpty() && programLauncher())
            programLauncher()(Globals::gMainApp, {});
    };
    mActions.profileManagement = [] { ProfileBrowser::DoProfileManagement(); };
    // A command file that cannot be written is said, with the file and the reason:
    // the main program would otherwise start with nothing to do.
    const auto oneClick = [&app](OneClickCommand command, std::int64_t index) {
        QString why;
        // DoOneClick can fail without giving a reason; nothing is shown then, as the alert would
        // name no cause.
        if (!DoOneClick(app, command, static_cast<int>(index), QString(), &why) && !why.isEmpty())
            app.DoAlert(QStringLiteral("The calibration request could not be written: %1.").arg(why), false, false,
                        false);
    };
    mActions.oneClickCalibrate = [oneClick](std::int64_t index) { oneClick(OneClickCommand::Calibrate, index); };
    mActions.oneClickRecalibrate = [oneClick](std::int64_t index) { oneClick(OneClickCommand::Recalibrate, index); };
    // The check passed on is the member function, which hides the namespace's function of the same
    // name and tests the settings pointer again.
    mActions.whatsNew = [this, &app] {
        if (Globals::gPrefs)
            DoWhatsNewDialog(app, *Globals::gPrefs, [this, &app] { DoWhatsNewCheck(app); }, whatsNewDialog);
    };
    mActions.messageBox = [&app](const QString& text) { app.DoAlert(text, false, false, false); };
    mActions.merloRunning = [&app] { return statusmenu::MerloIsRunning(app); };
    mActions.tarselRunning = [&app] { return statusmenu::TarselIsRunning(app); };
}

StatusMenuSubsystems::~StatusMenuSubsystems() = default;

// The statusmenu:: prefix is needed here and in the like-named forwards below: without it the name
// would find this member, and the call would recurse without end.
bool StatusMenuSubsystems::MerloIsRunning(UtilityApp& app) { return statusmenu::MerloIsRunning(app); }

bool StatusMenuSubsystems::TarselIsRunning(UtilityApp& app) { return statusmenu::TarselIsRunning(app); }

void StatusMenuSubsystems::SaveMerloStatus(UtilityApp& app, bool running) { statusmenu::SaveMerloStatus(app, running); }

void StatusMenuSubsystems::SetMainAppName(UtilityApp& app) { statusmenu::SetMainAppName(app); }

std::unique_ptr<utility::SubsystemTimer> StatusMenuSubsystems::CreateCommandTimer(UtilityApp& app)
{
    return std::make_unique<CommandTimer>(app, mActions, mMenu.Tags());
}

std::unique_ptr<utility::SubsystemTimer> StatusMenuSubsystems::CreateWhatsNewTimer(UtilityApp& app)
{
    return std::make_unique<WhatsNewTimer>(
        app, [this, &app] { DoWhatsNewCheck(app); }, [&app] { return statusmenu::MerloIsRunning(app); },
        [&app] { return statusmenu::TarselIsRunning(app); });
}

void StatusMenuSubsystems::DoWhatsNewCheck(UtilityApp& app)
{
    if (Globals::gPrefs)
        statusmenu::DoWhatsNewCheck(app, *Globals::gPrefs);
}

bool StatusMenuSubsystems::DoBuildQuelloCMenu(UtilityApp&) { return mMenu.DoBuildQuelloCMenu(); }

bool StatusMenuSubsystems::BringMenuOnScreen(UtilityApp&) { return mMenu.BringMenuOnScreen(); }

void StatusMenuSubsystems::DoNotificationWelcome(UtilityApp&, bool)
{
    if (Globals::gPrefs)
        statusmenu::DoNotificationWelcome(*Globals::gPrefs, sensorConnected && sensorConnected());
}

void StatusMenuSubsystems::DoLaunchTovrel(UtilityApp&)
{
    if (Globals::gPrefs)
        DoLaunchCompanion(*Globals::gPrefs);
}

void StatusMenuSubsystems::DoSetMenuIcon(UtilityApp& app, std::int64_t ambient, std::int64_t lut, std::int64_t recal,
                                         std::int64_t certified)
{
    statusmenu::DoSetMenuIcon(app, ambient, lut, recal, certified);
}

} // namespace statusmenu
