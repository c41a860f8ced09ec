#include "utility/monitors/LoadLUTs.h"

#include "utility/monitors/CurveReach.h"
#include "utility/monitors/HealthMonitors.h"
#include "utility/monitors/Hq_Access.h"

#include "shared/displays/DisplayInfo.h"
#include "utility/displaymonitor/PluginTracker.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "shared/settings/MessageHook.h"

#include <QFileInfo>

#include <cstdio>
#include <set>
#include <string>

namespace UtilityMonitors::LoadLUTs {

QString ProfileNotLoadedText()
{
    return QStringLiteral("The calibration data from the profile could NOT be loaded into the video card.");
}

QString DisplayGoneText()
{
    return QStringLiteral("- the display is no longer connected; its curves are loaded when it is back.");
}

namespace {

bool DisplayConnected(DisplayInfo::DisplayObject& display)
{
    return qdisplay::DisplayServices::instance().displayByUuid(display.GetDeviceUUIDString().toStdString()).has_value();
}

// The displays' profile settings as the last reload found them unreadable; said
// to the user once while they stay so.
QString& StoreProblemSaid()
{
    static QString said;
    return said;
}

// Why no display's profile can be known: the store of the displays' profiles
// cannot be read (another account's file, say). Loading the default profile's
// curves in its place would only hide that; the user is told once, in words.
QString StoreProblem()
{
    const QString problem = QString::fromStdString(qprofile::ProfileServices::instance().storeProblem());
    if (problem.isEmpty()) {
        StoreProblemSaid().clear();
        return problem;
    }
    if (StoreProblemSaid() != problem) {
        StoreProblemSaid() = problem;
        // A file the user cannot read wants its rights mended; one that reads but
        // holds no list of profiles wants mending itself: the advice follows the cause.
        const bool unreadable = problem.startsWith(QLatin1String("cannot read "));
        quello::ShowMessage(
            (unreadable ? QStringLiteral("The displays' calibration curves were not loaded: the displays' profile "
                                         "settings cannot be read (%1). Make the file readable for you, and the "
                                         "curves are loaded at the next start, wake or display change.")
                        : QStringLiteral("The displays' calibration curves were not loaded: the displays' profile "
                                         "settings are not a list of profiles (%1). The file is kept as it is; once "
                                         "it is mended, the curves are loaded at the next start, wake or display "
                                         "change."))
                .arg(problem)
                .toStdString());
    }
    return problem;
}

} // namespace

void MyLoadAllLUTs(HealthMonitors& monitors, bool report)
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    // Every load below publishes; the desktop hears the whole set once, at the end.
    qprofile::ProfileServices::PublishBatch batch(profiles);
    // A profile the user chose in the desktop's colour settings since is the
    // display's profile now: the reload below loads it, not the one it replaced.
    if (StoreProblem().isEmpty()) {
        // A chosen profile whose file is gone gives way to the one before it; the
        // user hears of it before the reload says what it loaded.
        SayLostChoices(monitors, profiles.settleLostChoices());
        std::vector<qprofile::ProfileServices::RefusedChoice> refused;
        (void)profiles.adoptDesktopChoices(&refused);
        SayRefusedChoices(monitors, refused);
    }

    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    // Without a tracker (no display was ever seen) there is nothing to reload.
    if (tracker)
        UtilityDisplays::UpdateGammaObjects(*tracker);
    const QString policy = HealthMonitors::SettingText("StartupDialogs");
    if (report)
        monitors.Host().StatusLogAdd(QString());
    std::set<std::string> reloaded;
    for (DisplayInfo::DisplayObject* d = tracker ? tracker->GetFirstGammaObject() : nullptr; d;
         d = tracker->GetNextGammaObject(d)) {
        if (d->Property("mDI_Index") == -1 || d->Property("mCalibrateThisDisplay") != 1)
            continue;
        reloaded.insert(d->GetDeviceUUIDString().toStdString());
        QString message;
        const std::int64_t status = LoadOneLUT(monitors, *d, message, report);
        if (!report)
            continue;
        if (policy.compare(QStringLiteral("Always"), Qt::CaseInsensitive) == 0 ||
            (policy.compare(QStringLiteral("OnlyOnError"), Qt::CaseInsensitive) == 0 && status != 0))
            DisplayStartupDialog(*d, message, status);
    }
    LoadChosenProfiles(monitors, reloaded, report);
    // Also where nothing was loaded: a monitor that went away takes its published
    // profile with it.
    profiles.publishProfiles();
    if (report)
        monitors.Host().StatusLogAdd(QString());
}

void SayRefusedChoices(HealthMonitors& monitors, const std::vector<qprofile::ProfileServices::RefusedChoice>& refused)
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    for (const qprofile::ProfileServices::RefusedChoice& choice : refused) {
        const auto display = profiles.displays().displayByUuid(choice.displayUuid);
        const QString name = QString::fromStdString(display ? qdisplay::messageName(*display) : choice.displayUuid);
        const std::string own = profiles.chosenProfilePath(choice.displayUuid);
        const QString keeps =
            own.empty() ? QStringLiteral("its profile stays as it was here")
                        : QStringLiteral("it keeps %1, which goes back to the desktop's colour settings as its profile")
                              .arg(QFileInfo(QString::fromStdString(own)).fileName());
        const QString text = QStringLiteral("The profile %1 chosen for %2 in the desktop's colour settings cannot be "
                                            "used here (%3): %4. Copy the profile into your own colour folder and "
                                            "choose it again to use it.")
                                 .arg(QString::fromStdString(choice.profilePath), name,
                                      QString::fromStdString(choice.reason), keeps);
        monitors.Host().StatusLogAdd(text);
        std::fprintf(stderr, "QuelloUtility: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

void SayLostChoices(HealthMonitors& monitors, const std::vector<qprofile::ProfileServices::LostChoice>& lost)
{
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    for (const qprofile::ProfileServices::LostChoice& choice : lost) {
        const auto display = profiles.displays().displayByUuid(choice.displayUuid);
        const QString name = QString::fromStdString(display ? qdisplay::messageName(*display) : choice.displayUuid);
        const QString lostName = QFileInfo(QString::fromStdString(choice.lostPath)).fileName();
        const QString now =
            !choice.nowPath.empty()
                ? QStringLiteral("%1 now has %2, the profile it had before, and keeps it as its profile")
                      .arg(name, QFileInfo(QString::fromStdString(choice.nowPath)).fileName())
                : QStringLiteral("%1 now has its default profile %2")
                      .arg(name, QFileInfo(QString::fromStdString(profiles.defaultProfilePath(choice.displayUuid)))
                                     .fileName());
        const QString text = QStringLiteral("The profile %1 chosen for %2 is no longer on disk (%3): %4. Choose "
                                            "another profile for the display in Profile Management..., or put the "
                                            "file back and choose it again.")
                                 .arg(lostName, name, QString::fromStdString(choice.lostPath), now);
        monitors.Host().StatusLogAdd(text);
        std::fprintf(stderr, "QuelloUtility: %s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }
}

void LoadChosenProfiles(HealthMonitors& monitors, const std::set<std::string>& reloaded, bool report)
{
    if (!StoreProblem().isEmpty())
        return;
    qprofile::ProfileServices& profiles = qprofile::ProfileServices::instance();
    const HealthState& state = monitors.State();
    for (const qdisplay::DisplayInfo& display : profiles.displays().activeDisplays()) {
        if (reloaded.count(display.uuid) != 0 || reloaded.count(display.formerUuid) != 0)
            continue;
        // A display whose chosen profile went with none before it has its default.
        const std::string chosen = profiles.givenProfilePath(display);
        if (chosen.empty())
            continue;
        const int status = profiles.setDisplayProfile(display.uuid, chosen);
        if (!report)
            continue;
        const QString prefix = state.fWakingFromSleep           ? UtilityStringsCHANGED::IDS_WakeFromSleep()
                               : state.fChangedScreenParameters ? UtilityStringsCHANGED::IDS_ScreenConfigurationChange()
                                                                : UtilityStringsCHANGED::IDS_QuelloUtilityStartup();
        const QString name = QString::fromStdString(qdisplay::messageName(display));
        monitors.Host().StatusLogAdd(prefix + QLatin1Char(' ') + name + QLatin1Char(' ') +
                                     UtilityStringsCHANGED::IDS_FromProfile());
        const bool loaded = status == qprofile::kProfileSuccess || status == qprofile::kProfileNotStored;
        monitors.Host().StatusLogAdd(CurveLoadResultText(loaded, ProfileNotLoadedText(), display.uuid));
    }
}

std::int64_t LoadOneLUT(HealthMonitors& monitors, DisplayInfo::DisplayObject& display, QString&, bool report)
{
    const HealthState& state = monitors.State();
    // Named as Explain Status and the browser name it (a display that names itself
    // nowhere by its connector, as the lines of displays without a record do).
    const QString name = DisplayInfo::ShownDisplayName(display);
    QString line;
    if (report) {
        const QString prefix = state.fWakingFromSleep           ? UtilityStringsCHANGED::IDS_WakeFromSleep()
                               : state.fChangedScreenParameters ? UtilityStringsCHANGED::IDS_ScreenConfigurationChange()
                                                                : UtilityStringsCHANGED::IDS_QuelloUtilityStartup();
        line = prefix + QLatin1Char(' ') + name;
    }

    // The plug-in answers 0 in every case and reports a failure through the host
    // object's error callbacks; a report during the call marks the reload failed.
    std::int64_t status = 1;
    const QString storeProblem = StoreProblem();
    if (!storeProblem.isEmpty()) {
        if (report) {
            monitors.Host().StatusLogAdd(line + QLatin1Char(' ') + UtilityStringsCHANGED::IDS_FromProfile());
            monitors.Host().StatusLogAdd(ProfileNotLoadedText() + QLatin1Char(' ') + storeProblem + QLatin1Char('.'));
        }
        return status;
    }
    // A display unplugged or switched off since the display list was made (a loose
    // cable, a dock, a switch) is an ordinary event: it is said in the log, and its
    // curves come with the reload that follows its return.
    if (!DisplayConnected(display)) {
        if (report)
            monitors.Host().StatusLogAdd(line + QLatin1Char(' ') + DisplayGoneText());
        return 0;
    }
    if (qplugin::Instance* curvant = UtilityDisplays::CurvantInstance(display)) {
        const int errorsBefore = monitors.HostObject() ? monitors.HostObject()->ErrorsReported() : 0;
        std::vector<qplugin::Value> args{qplugin::Value::ofObject(curvant)};
        status = monitors.Runtime().callGlobalByName("LoadLUTFromProfile", args).asInteger();
        if (monitors.HostObject() && monitors.HostObject()->ErrorsReported() != errorsBefore && status == 0)
            status = 1;
    }

    if (!DisplayConnected(display)) {
        if (report)
            monitors.Host().StatusLogAdd(line + QLatin1Char(' ') + DisplayGoneText());
        return 0;
    }
    if (report) {
        monitors.Host().StatusLogAdd(line + QLatin1Char(' ') + UtilityStringsCHANGED::IDS_FromProfile());
        monitors.Host().StatusLogAdd(
            CurveLoadResultText(status == 0, ProfileNotLoadedText(), display.GetDeviceUUIDString().toStdString()));
    }
    return status;
}

void DisplayStartupDialog(DisplayInfo::DisplayObject&, const QString&, std::int64_t) {}

void MyClearAllLUTs() {}

} // namespace UtilityMonitors::LoadLUTs
