#include "utility/app/ProgramSubsystems.h"

#include "utility/app/UtilityApp.h"
#include "utility/browser/BrowserSession.h"
#include "utility/browser/ProfileManagement.h"
#include "utility/monitors/AppSubsystems.h"
#include "utility/monitors/ChosenProfilesWatch.h"
#include "utility/monitors/CurveReach.h"
#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/LoadLUTs.h"
#include "utility/texts/UtilityTexts.h"

#include "platform/profile/ProfileServices.h"
#include "platform/wake/WakeWatcher.h"

#include <QFileInfo>

#include <cstdio>

namespace utility {

namespace {

// What the desktop's colour service did reaches the user: a profile the user chose
// in the desktop's colour settings becomes the display's profile here too (loaded,
// published, and shown as current in an open browser), one the utility cannot read
// is said and answered with the display's own profile, and where a colour service
// came or came back (a device made, colord restarted) after it was given the
// displays' profiles, the curves are loaded again over whatever it put there
// before. While a measuring program runs the curves stay; the next reload takes
// the choice over.
void TakeOverDesktopChoice(UtilityApp& app, UtilityMonitors::HealthMonitors& monitors, bool serviceCame)
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    const std::vector<std::string> notes =
        profiles.publisher() ? profiles.publisher()->takeDesktopNotes() : std::vector<std::string>{};
    for (const std::string& note : notes) {
        app.StatusLogAdd(QString::fromStdString(note));
        std::fprintf(stderr, "QuelloUtility: %s\n", note.c_str());
    }
    std::fflush(stderr);
    if (app.fSubsystems && (app.fSubsystems->MerloIsRunning(app) || app.fSubsystems->TarselIsRunning(app)))
        return;
    std::vector<qprofile::ProfileServices::RefusedChoice> refused;
    const std::vector<std::string> adopted = profiles.adoptDesktopChoices(&refused);
    UtilityMonitors::LoadLUTs::SayRefusedChoices(monitors, refused);
    if (serviceCame && adopted.empty())
        UtilityMonitors::LoadLUTs::MyLoadAllLUTs(monitors, false);
    if (adopted.empty())
        return;
    app.StatusLogAdd(QString());
    for (const std::string& uuid : adopted) {
        const auto display = profiles.displays().displayByUuid(uuid);
        const QString profile = QFileInfo(QString::fromStdString(profiles.chosenProfilePath(uuid))).fileName();
        const QString name = QString::fromStdString(display ? qdisplay::messageName(*display) : uuid);
        app.StatusLogAdd(QStringLiteral("Display profile of %1 chosen in the desktop's colour settings: %2")
                             .arg(name, profile));
        app.StatusLogAdd(UtilityMonitors::CurveLoadResultText(true, QString(), uuid));
    }
    app.StatusLogAdd(QString());
    if (auto* browser = dynamic_cast<ProfileBrowser::ProfileManagement*>(app.fProfileManagement);
        browser && app.fDoingProfileManagement)
        browser->DoFindMyScreen(false, true);
}

// A chosen profile's file is gone: the user hears of it, and the profile before it
// is loaded and published at once, unless a measuring program runs (its curves
// stay; the next reload says it). A rename in the browser moved the choice along
// already, and finds nothing here.
void SettleLostChoices(UtilityApp& app, UtilityMonitors::HealthMonitors& monitors)
{
    if (app.fSubsystems && (app.fSubsystems->MerloIsRunning(app) || app.fSubsystems->TarselIsRunning(app)))
        return;
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    if (!profiles.storeProblem().empty())
        return;
    const std::vector<qprofile::ProfileServices::LostChoice> lost = profiles.settleLostChoices();
    if (lost.empty())
        return;
    UtilityMonitors::LoadLUTs::SayLostChoices(monitors, lost);
    UtilityMonitors::LoadLUTs::MyLoadAllLUTs(monitors, false);
}

// The workspace notifications the utility acts on: the wake from sleep, a change
// of the desktop's colour service (colord's devices and defaults), and a chosen
// profile's file gone.
class WakeObserver final : public SubsystemObject {
public:
    WakeObserver(std::function<void()> onWake, std::function<void(bool)> onDesktopProfiles,
                 std::function<void(bool)> onSettled, std::function<void()> onProfileLost)
        : mWatcher(std::move(onWake), std::move(onSettled)), mChosenProfiles(std::move(onProfileLost))
    {
        if (qprofile::ProfilePublisher* publisher = qprofile::ProfileServices::instance().publisher())
            mDesktopProfiles = publisher->watchDesktop(std::move(onDesktopProfiles));
    }

private:
    qwake::WakeWatcher mWatcher;
    std::unique_ptr<qprofile::PublishingWatch> mDesktopProfiles;
    UtilityMonitors::ChosenProfilesWatch mChosenProfiles;
};

} // namespace

ProgramSubsystems::ProgramSubsystems(UtilityApp& app)
    : mApp(app), mPrevious(app.fSubsystems), mMonitors(std::make_unique<UtilityMonitors::MonitorSubsystems>(app))
{
    mApp.fSubsystems = this;
    UtilityApp* owner = &app;
    ProfileBrowser::services().MonitorMonitorsUpdate = [owner] {
        if (owner->fMonitorMonitors) {
            std::int64_t count = 0;
            (void)owner->fMonitorMonitors->MonitorMonitorsUpdate(count);
        }
    };
}

ProgramSubsystems::~ProgramSubsystems()
{
    ProfileBrowser::services().MonitorMonitorsUpdate = [] {};
    // Everything below was made here or by the status menu and may point into them.
    mApp.fWhatsNewTimer.reset();
    mApp.fTimerCommand.reset();
    mApp.fMyNSApplicationDelegateMBS.reset();
    mApp.fMacWorkspaceNotifications.reset();
    mApp.fTimerAmbientLight.reset();
    mApp.fTimerCertification.reset();
    mApp.fTimerRecalReminder.reset();
    mApp.fTimerLUTLoad.reset();
    mApp.fMonitorMonitors.reset();
    mApp.fHqA.reset();
    if (mApp.fSubsystems == this)
        mApp.fSubsystems = mPrevious;
}

void ProgramSubsystems::SetStatusMenu(UtilitySubsystems* statusMenu)
{
    mStatusMenu = statusMenu ? statusMenu : &mDefaults;
}

std::unique_ptr<HostCallbacks> ProgramSubsystems::CreateHostCallbacks(UtilityApp&)
{
    return mMonitors->CreateHostCallbacks();
}

void ProgramSubsystems::HqA_SetObject(HostCallbacks* callbacks)
{
    // The hand-over goes to the calibration plug-in, then the sensor plug-in.
    mMonitors->HandHostObjectToPlugins(callbacks);
}

void ProgramSubsystems::HqA_SetObject_Probex(HostCallbacks*)
{
    // Done with HqA_SetObject, which reaches both plug-ins in their order.
}

std::unique_ptr<DisplayConfigurationMonitor> ProgramSubsystems::CreateMonitorMonitors(UtilityApp&)
{
    return mMonitors->CreateMonitorMonitors();
}

std::unique_ptr<SubsystemObject> ProgramSubsystems::CreateWorkspaceObserver(UtilityApp& app)
{
    UtilityMonitors::HealthMonitors& monitors = mMonitors->Monitors();
    auto observer = std::make_unique<WakeObserver>([&monitors] { monitors.ScheduleWakeReload(); },
                                                   [&app, &monitors](bool serviceCame) {
                                                       TakeOverDesktopChoice(app, monitors, serviceCame);
                                                   },
                                                   [&app](bool listening) {
                                                       if (listening)
                                                           return;
                                                       // Said where the user can read it too, not only in a
                                                       // log that may be off.
                                                       const QString note = QStringLiteral(
                                                           "No system bus: the curves are not reloaded after the "
                                                           "computer wakes.");
                                                       app.LogWrite(note, true, 0, 0);
                                                       std::fprintf(stderr, "QuelloUtility: %s\n",
                                                                    note.toUtf8().constData());
                                                       std::fflush(stderr);
                                                   },
                                                   [&app, &monitors] { SettleLostChoices(app, monitors); });
    return observer;
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateLUTLoadTimer(UtilityApp&)
{
    return mMonitors->CreateLUTLoadTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateRecalReminderTimer(UtilityApp&)
{
    return mMonitors->CreateRecalReminderTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateCertificationTimer(UtilityApp&)
{
    return mMonitors->CreateCertificationTimer();
}

std::unique_ptr<SubsystemTimer> ProgramSubsystems::CreateAmbientLightTimer(UtilityApp&)
{
    return mMonitors->CreateAmbientLightTimer();
}

void ProgramSubsystems::MyLoadAllLUTs(UtilityApp&, bool startup)
{
    mMonitors->MyLoadAllLUTs(startup);
}

void ProgramSubsystems::RunCertificationCheck(UtilityApp&)
{
    mMonitors->RunCertificationCheck();
}

void ProgramSubsystems::RunRecalibrationCheck(UtilityApp&)
{
    mMonitors->RunRecalibrationCheck();
}

} // namespace utility
