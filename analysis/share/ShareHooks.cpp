/*
 * Connects the share record and error report code to the running program by filling in callbacks.
 * InstallShareHooks sets those of the record's environment and those of App; they run later, when
 * an error is reported, a record is written or the program quits. The environment's tracker and
 * current display are set anew before each record written here, and sending is tied to the user's
 * sharing setting and a usable upload host.
 */
#include "analysis/share/ShareHooks.h"

#include "analysis/displays/MonitorList.h"
#include "analysis/measure/Curvant.h"
#include "analysis/share/RuntimeExceptionExtension.h"
#include "analysis/share/ShareInfo.h"
#include "analysis/share/ShareUpload.h"
#include "analysis/shell/App.h"
#include "analysis/shell/CurvantTracker.h"
#include "analysis/state/globals.h"
#include "shared/displays/DisplayInfo.h"
#include "shared/displays/DisplayObject.h"
#include "shared/displays/PluginDisplayObject.h"
#include "shared/settings/XmlPreferences.h"

#include <chrono>
#include <vector>

namespace ShareInfo {

namespace {

// At quit a running upload gets this long to notice its stop request.
constexpr std::chrono::milliseconds kQuitJoinLimit{3000};

// Gives null as long as no tracker exists; callers must test for it.
DisplayInfo::DisplayTracker* Tracker()
{
    return globals::gGammaTracker ? &globals::gGammaTracker->Displays() : nullptr;
}

// The tracker's object of the display under test.
DisplayInfo::DisplayObject* CurrentDisplay()
{
    // The display under test is known by its monitor handle, so the tracker's list is searched for
    // the same handle. The result is null without a tracker, without a measuring object or without
    // a match.
    DisplayInfo::DisplayTracker* tracker = Tracker();
    if (!tracker || !globals::gGamma)
        return nullptr;
    const std::uint32_t handle = globals::gGamma->GetMonitorHandle();
    for (auto* d = tracker->GetFirstGammaObject(); d; d = tracker->GetNextGammaObject(d))
        if (d->GetMonitorHandle() == handle)
            return d;
    return nullptr;
}

// The environment holds plain pointers, so they are looked up again right before a record is
// written and not kept from an earlier one.
void RefreshEnvironment()
{
    Environment& env = environment();
    env.tracker = Tracker();
    env.current = CurrentDisplay();
}

// The null test comes first because the settings are dereferenced after it. Callers rely on it
// too: they use gNewPrefs without a test of their own once this returned true.
bool Allowed()
{
    return globals::gNewPrefs && SharingAllowed(*globals::gNewPrefs);
}

} // namespace

QString ProfileSensorSerial(qplugin::Runtime& runtime, DisplayInfo::DisplayObject& display)
{
    auto* object = dynamic_cast<DisplayInfo::PluginDisplayObject*>(&display);
    if (!object)
        return QString();
    // The plug-in method hands its result back through its argument, so an empty string is passed
    // in and the same slot is read after the call.
    std::vector<qplugin::Value> args{qplugin::Value::ofString({})};
    runtime.callByName(object->instance(), "GetProfileSensorSN", args);
    return QString::fromStdString(args[0].asString());
}

// The record is written to disk first and then sent from there; FindXML gives the path of the file
// that WriteFile stored.
void ShareRun(const QDomDocument& results)
{
    if (!Allowed())
        return;
    RefreshEnvironment();
    WriteFile(environment().current, QStringLiteral("Tarsel"), &results);
    if (const auto url = UploadUrl(*globals::gNewPrefs, false))
        SendXML(FindXML(), false, *url);
}

void InstallShareHooks()
{
    Environment& env = environment();
    env.refreshDisplays = [] {
        if (globals::gGammaTracker)
            DisplayInfo::UpdateGammaObjects(globals::gGammaTracker->Displays(), QString::fromLatin1(globals::kCompanyName),
                                            globals::GetApplicationNameForTarselPrefsFolder());
    };
    env.sensorMode = [](DisplayInfo::DisplayObject& display) { return MonitorList::SensorMode(display); };
    env.profileSensorSerial = [](DisplayInfo::DisplayObject& display) {
        return ProfileSensorSerial(qplugin::Runtime::instance(), display);
    };

    App::cleanStack = [](const qui::RuntimeException& error) { return RuntimeExceptionExtension::CleanStack(error); };
    // The error must be set before the file is written, because its flag is what turns the next
    // record into an error report. The report is written whether or not sharing is allowed; only
    // the sending below asks for that.
    App::writeErrorReport = [](const ErrorReportFacts& facts) {
        SetError(facts.number, facts.message, facts.place, facts.type, facts.stack, facts.rawStack);
        RefreshEnvironment();
        WriteFile(environment().current, QStringLiteral("ReportTarsel"), nullptr);
        return FindXML();
    };
    App::sendErrorReport = [](const QString& file) {
        if (!Allowed())
            return;
        if (const auto url = UploadUrl(*globals::gNewPrefs, true))
            SendXML(file, true, *url);
    };
    // Limits how long quitting can wait for a running upload, here 3000 milliseconds.
    App::cleanUpUploads = [] { FinishUploads(kQuitJoinLimit); };
}

} // namespace ShareInfo
