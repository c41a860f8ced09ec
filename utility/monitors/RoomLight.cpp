// Room light from the status menu and the welcome notification, and the
// room-light profile switching between the "_low", "_med" and "_high" members of
// a display profile's set.

#include "utility/monitors/AmbientLightTimer.h"
#include "utility/monitors/HealthMonitors.h"

#include "platform/profile/Panelo.h"
#include "platform/profile/ProfileServices.h"
#include "platform/sensors/SensorModel.h"
#include "shared/displays/CMSSupport.h"
#include "utility/displaymonitor/CurvantTracker.h"
#include "utility/displaymonitor/DisplayLookups.h"
#include "utility/profiles/ProfileNaming.h"
#include "utility/profiles/ProfileNotStored.h"
#include "utility/state/Globals.h"
#include "utility/texts/UtilityTexts.h"

#include <QDir>
#include <QFileInfo>

namespace UtilityMonitors {

// Takes one reading at the user's request and shows the light level. The application is brought
// forward for the alerts, and the ambient light timer is held off while the sensor is in use.
// Afterwards the timer and the application's visibility go back to what they were.
void HealthMonitors::TakeManualMeasurement()
{
    const QString unexpected = UtilityStrings::kSensorError();
    // Noted before DoActivate, which may change the answer.
    const bool wasHidden = !mHost.IsMyProcessVisible();
    mHost.DoActivate();
    auto alert = [this](const QString& text) { (void)mHost.DoAlert(text, false, false, true); };

    // Tested before the timer is touched, so on this way out the timer keeps its state and no
    // event is run.
    if (mState.fMutexBusyEntered) {
        alert(UtilityStringsCHANGED::kSensorBusy());
    } else {
        AmbientLightTimer& timer = *mAmbientLight;
        // Disable tells whether the timer was enabled. Both branches below use that answer, so a
        // timer that was already off is not switched on by a manual reading.
        const bool wasEnabled = timer.Disable();
        bool measured = false;
        if (!DoMutexSetBusy()) {
            // Another program is reading the sensor right now, unless the lock
            // itself cannot be had.
            alert(mBusyUnavailable.isEmpty()
                      ? UtilityStringsCHANGED::kSensorBusy()
                      : QStringLiteral("The room light cannot be measured: the sensor's lock cannot be had (%1).")
                            .arg(mBusyUnavailable));
            if (wasEnabled)
                timer.Enable();
        } else {
            XYZColor reading;
            timer.ReadSensor(reading, [&](AmbientLightTimer::SensorStep step, const XYZColor& color) {
                switch (step) {
                case AmbientLightTimer::SensorStep::Read: {
                    // Earlier readings are dropped before the new one is stored, so they no longer
                    // count beside the manual one.
                    timer.ClearMeasurements();
                    timer.StoreValue(color);
                    QString name;
                    alert(UtilityStrings::kCurrent() + QLatin1Char(' ') +
                          AmbientLightTimer::GetLightLevelString(float(color.Y), name));
                    // Set only after a successful read. Without it the profiles are not looked at
                    // again below, since there is no new light level to act on.
                    measured = true;
                    break;
                }
                case AmbientLightTimer::SensorStep::NotFound:
                    alert(UtilityStrings::kSensorNotFound());
                    break;
                case AmbientLightTimer::SensorStep::NoSensor:
                case AmbientLightTimer::SensorStep::ReadFailed:
                    alert(unexpected);
                    break;
                }
            });
            // The lock is given back before the profile switching and the timer event, so it is
            // held for the reading alone.
            DoMutexClearBusy();
            if (measured)
                DoRefreshRLSDisplays(true);
            if (wasEnabled)
                timer.Enable();
            // Run after a failed reading too, once the timer has its former state back.
            timer.AmbientLightTimerEvent();
        }
    }
    if (wasHidden)
        mHost.DoSetVisibility(false);
}

// Answers whether the chosen sensor can be reached now. False can also mean that one of the two
// other programs is running or that the lock could not be had, so it does not prove that the
// sensor is missing.
bool HealthMonitors::IsSensorAvailable()
{
    if (mHost.MerloIsRunning() || mHost.TarselIsRunning())
        return false;
    if (!DoMutexSetBusy())
        return false;
    ReReadSettings();
    const std::int64_t model = Setting("exactSensor");
    // A setting outside 0 to 3 is passed on as 0. The model that comes back is kept in the shared
    // state, and 0 there means no sensor object is created.
    mState.fExactSensor = qsensors::sensorModelInForce(model >= 0 && model <= 3 ? model : 0);
    bool present = false;
    if (mState.fExactSensor != 0) {
        qplugin::ObjectRef sensor = mRuntime.create(mState.fExactSensor == 1 ? "CQuelloR" : "CQuelloM");
        auto call = [&](const char* name, std::vector<qplugin::Value> args) {
            return mRuntime.callByName(sensor.get(), name, args);
        };
        // The device is initialized only when it does not answer at first. The result of
        // Initialize is ignored, because the second DeviceIsPresent decides.
        if (!call("DeviceIsPresent", {}).asBoolean())
            (void)call("Initialize", {qplugin::Value::ofInteger(mState.fExactSensor), qplugin::Value::ofInteger(0)});
        present = call("DeviceIsPresent", {}).asBoolean();
        (void)call("Release", {});
    }
    DoMutexClearBusy();
    return present;
}

// Works out which member of a room-light set suits the measured light. True comes with the new
// name; false leaves newName empty and means the profile stays.
bool HealthMonitors::DoEvalRoomLightSwitching(const QString& profileName, QString& newName)
{
    newName.clear();
    bool isLow = false, isMed = false, isHigh = false;
    std::string base;
    if (!UtilityProfiles::IsRLSProfileName(profileName.toStdString(), isLow, isMed, isHigh, base))
        return false;
    // Set before the average is examined, so a profile counts as part of a set even while there is
    // no measurement (-1).
    mState.fIsInRLSSet = true;
    const std::int64_t average = mState.fCurrentAmbientAverageVal;
    if (average == -1)
        return false;
    enum Level { Low, Med, High };
    // An average exactly on a limit belongs to the darker level.
    const Level wanted = double(average) <= double(AmbientModeratelyLowLevel()) ? Low
                         : double(average) <= double(AmbientMediumLevel())      ? Med
                                                                                 : High;
    const Level current = isHigh ? High : isMed ? Med : Low;
    if (wanted == current)
        return false;
    static const char* const kSuffixes[] = {"_low", "_med", "_high"};
    // The old suffix is cut by its length, five characters for "_high" and four for the others.
    // "Office_med" in bright light loses four and becomes "Office_high".
    newName = profileName.left(profileName.size() - (current == High ? 5 : 4)) + QLatin1String(kSuffixes[wanted]);
    return true;
}

// Gives each display the member of its profile set that fits the current light average. It does
// nothing while either of the two other programs runs or profile management is under way.
void HealthMonitors::DoRefreshRLSDisplays(bool checkDisplays)
{
    if (mHost.MerloIsRunning() || mHost.TarselIsRunning())
        return;
    if (mHost.DoingProfileManagement())
        return;
    // The display check comes before the tracker is fetched, so the loop works on the tracker in
    // force after it.
    if (checkDisplays)
        mHost.MonitorMonitorsEvent();
    const std::shared_ptr<CurvantTracker> tracker = Globals::gGammaTracker;
    if (!tracker)
        return;
    // Cleared once for the whole pass. DoEvalRoomLightSwitching sets it again for any display in a
    // set, so one such display is enough to leave it true.
    mState.fIsInRLSSet = false;
    for (DisplayInfo::DisplayObject* d = tracker->GetFirstGammaObject(); d; d = tracker->GetNextGammaObject(d)) {
        QString name, extension, path;
        CMSSupport::GetProfileName(*d, name, extension);
        CMSSupport::GetProfilePath(*d, path);
        // The extension may come without its dot, and it is appended straight to the new name
        // below.
        if (!extension.isEmpty() && !extension.startsWith(QLatin1Char('.')))
            extension.prepend(QLatin1Char('.'));
        QString newName;
        if (!DoEvalRoomLightSwitching(name, newName))
            continue;
        const QFileInfo current(path);
        if (!current.exists())
            continue;
        // The sibling is looked for in the folder of the current profile. If the set lacks that
        // member, the display keeps the profile it has.
        const QFileInfo sibling(current.dir(), newName + extension);
        if (!sibling.exists())
            continue;
        QString displayName, userName;
        std::uint32_t displayID = 0;
        UtilityDisplays::GetDisplayNameAndIDConvoluted(d, displayName, userName, displayID);
        const QString fullPath = QDir::toNativeSeparators(sibling.absolutePath()) + QLatin1Char('/') + sibling.fileName();
        std::string notStored;
        // Switching and storing are reported apart: the call can succeed and still fill notStored
        // with the reason the choice was not kept.
        const bool switched = qprofile::panelo::SetProfile(displayID, fullPath.toStdString(), &notStored);
        const QString line = QStringLiteral("(") + userName + QStringLiteral("): ") +
                             (switched ? QStringLiteral("Switched to profile ") + sibling.fileName() +
                                             QStringLiteral(" for Room Light Switching.")
                                       : QStringLiteral("Failed to switch to profile ") + sibling.fileName() +
                                             QStringLiteral(" for Room Light Switching, err = ") + QString::number(-1));
        mHost.StatusLogAdd(line);
        if (switched && !notStored.empty() && !mProfileNotStoredTold) {
            // Set before the alert, so that further displays in this loop do not bring the same
            // message again.
            mProfileNotStoredTold = true;
            const QString told = UtilityProfiles::ProfileNotStoredText(
                sibling.fileName(), notStored, qprofile::ProfileServices::instance().storeProblem());
            mHost.StatusLogAdd(told);
            (void)mHost.DoAlert(told, false, false, true);
        }
    }
}

} // namespace UtilityMonitors
