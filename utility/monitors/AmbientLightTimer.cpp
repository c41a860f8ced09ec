/*
 * Measures the room light on a repeating single-shot timer and turns the last five readings into a
 * status text and an icon state. A shot goes from Event_Action through the shared work cycle to
 * AmbientLightTimerEvent, where TakeMeasurement holds the sensor busy lock around ReadSensor and
 * stores the result. GetStatus then compares level names, and the event arms the timer for the
 * next round.
 */
#include "utility/monitors/AmbientLightTimer.h"

#include "utility/monitors/HealthMonitors.h"

#include "platform/sensors/SensorModel.h"
#include "platform/timer/TimerService.h"
#include "utility/texts/UtilityTexts.h"

#include <cmath>

namespace UtilityMonitors {

using qplugin::Value;

namespace {

// The pause between the two readings of a sequence: 8 ticks of 1/60 s.
constexpr std::int64_t kReadingPauseMs = 8 * 1000 / 60;

const char* SensorClass(std::int64_t model)
{
    switch (model) {
    case 1:
        return "CQuelloR";
    case 2:
    case 3:
        return "CQuelloM";
    default:
        return nullptr;
    }
}

} // namespace

AmbientLightTimer::AmbientLightTimer(HealthMonitors& monitors) : mMonitors(monitors), mTimer([this] { Event_Action(); })
{
    Stop();
    fEnabled = true;
    // The array starts out as zeros, which would count as real readings; -1 marks an empty slot.
    ClearMeasurements();
}

void AmbientLightTimer::Start(std::int64_t periodMs)
{
    const std::int64_t minutes = HealthMonitors::Setting("MeasureAmbient");
    if (periodMs == -1)
        periodMs = minutes * 60 * 1000;
    // Checked for an explicit period too, so a retry wait cannot keep the timer going while the
    // setting is below 1. For -1, 5 minutes give 300000 ms.
    if (minutes < 1) {
        Stop();
        return;
    }
    mTimer.Arm(periodMs);
}

void AmbientLightTimer::SetPeriod(std::int64_t periodMs)
{
    mTimer.SetPeriod(periodMs);
}

void AmbientLightTimer::Stop()
{
    mTimer.Stop();
}

bool AmbientLightTimer::Disable()
{
    const bool was = fEnabled;
    fEnabled = false;
    return was;
}

void AmbientLightTimer::Event_Action()
{
    mMonitors.RunWorkCycle(QStringLiteral("Ambient"), kRetryMs, [this](std::int64_t ms) { Start(ms); },
                           [this] { AmbientLightTimerEvent(); });
}

void AmbientLightTimer::AmbientLightTimerEvent()
{
    bool succeeded = false;
    if (fEnabled) {
        const Reading reading = TakeMeasurement();
        HealthState& state = mMonitors.State();
        // A sensor busy in another program's reading is skipped, not "not connected".
        if (reading != Reading::SensorBusy) {
            succeeded = reading == Reading::Stored;
            if (succeeded) {
                bool warning = false;
                // Runs before the icon call because it is what sets warning.
                state.fStatusAmbient = GetStatus(warning) + QLatin1Char('\n');
                mMonitors.Host().DoSetMenuIcon(warning ? 2 : 0, -1, -1, -1);
            } else {
                mMonitors.Host().DoSetMenuIcon(1, -1, -1, -1);
                state.fStatusAmbient = UtilityStringsCHANGED::IDS_AmbientMonitoringSuspended1() + QLatin1Char('\n');
            }
            state.fStatusAmbient += QLatin1Char('\n');
        }
    }
    // A failed, skipped or disabled round brings no new level to switch profiles by.
    if (succeeded)
        mMonitors.DoRefreshRLSDisplays(true);
    // Reached in a disabled or busy round too, which would otherwise leave the timer off. After a
    // busy sensor the status text and icon stay as they were.
    Start(-1);
}

void AmbientLightTimer::ClearMeasurements()
{
    fAmbientVals.fill(-1);
}

void AmbientLightTimer::StoreValue(const XYZColor& reading)
{
    // Goes from the end down so that each value is copied before it is overwritten. Storing 45.9
    // in {30, 20, -1, -1, -1} gives {45, 30, 20, -1, -1}.
    for (std::size_t i = fAmbientVals.size() - 1; i > 0; --i)
        fAmbientVals[i] = fAmbientVals[i - 1];
    fAmbientVals[0] = std::int64_t(std::trunc(reading.Y));
}

std::int64_t AmbientLightTimer::GetAverageLevel() const
{
    double sum = 0.0;
    int count = 0;
    for (std::int64_t v : fAmbientVals)
        if (v != -1) {
            sum += double(v);
            ++count;
        }
    // For {45, 30, 20, -1, -1} this is 95 / 3, cut to 31. The test for 0 keeps an empty list from
    // dividing by zero.
    return count == 0 ? -1 : std::int64_t(sum / count);
}

QString AmbientLightTimer::GetLightLevelString(float level, QString& name)
{
    // -1 means no readings, so it is tested before the limits. The first limit that the level does
    // not exceed wins, so the limits must rise from test to test.
    if (double(level) == -1.0)
        name = UtilityStrings::kWaitingForMeasurements();
    else if (level <= AmbientVeryLowLevel())
        name = Merlo3_10_Strings::IDS_STRL5555();
    else if (level <= AmbientModeratelyLowLevel())
        name = Merlo3_10_Strings::IDS_STRL5556();
    else if (level <= AmbientMediumLevel())
        name = Merlo3_10_Strings::IDS_STRL5557();
    else if (level <= AmbientHighLevel())
        name = Merlo3_10_Strings::IDS_STRL5558();
    else
        name = Merlo3_10_Strings::IDS_STRL5559();
    return UtilityStringsCHANGED::kAmbientLightLevel() + name;
}

QString AmbientLightTimer::GetStatus(bool& warning)
{
    HealthMonitors::ReReadSettings();
    warning = false;
    const std::int64_t calibrationLevel = HealthMonitors::Setting("AmbientLevel");
    const std::int64_t average = GetAverageLevel();
    HealthState& state = mMonitors.State();
    state.fCurrentAmbientAverageVal = average;
    const bool fromCalibration = calibrationLevel >= 1;
    // Without a calibration level the newest reading is held against the average it is part of: 45
    // against 31 for {45, 30, 20, -1, -1}.
    const std::int64_t reference = fromCalibration ? calibrationLevel : fAmbientVals[0];
    QString referenceName, averageName;
    GetLightLevelString(float(reference), referenceName);
    GetLightLevelString(float(average), averageName);
    // Names are compared, not numbers: 45 and 31 count as the same when both fall into one level.
    const bool same = referenceName == averageName;
    // fIsInRLSSet changes only the text chosen below; warning, and with it the icon, follows the
    // names alone.
    warning = !same;
    QString text;
    if (fromCalibration)
        text = same || state.fIsInRLSSet ? UtilityStringsCHANGED::IDS_AmbientStatus1()
                                         : UtilityStringsCHANGED::IDS_AmbientStatus2();
    else
        text = same || state.fIsInRLSSet ? UtilityStringsCHANGED::IDS_AmbientStatus3()
                                         : UtilityStringsCHANGED::IDS_AmbientStatus4();
    // With the calibration level, "#1" is the average and "#2" the calibration
    // level; with the latest reading, "#1" is that reading and "#2" the average.
    text.replace(QStringLiteral("#1"), fromCalibration ? averageName : referenceName);
    text.replace(QStringLiteral("#2"), fromCalibration ? referenceName : averageName);
    return text;
}

AmbientLightTimer::Reading AmbientLightTimer::TakeMeasurement()
{
    if (!mMonitors.DoMutexSetBusy())
        return Reading::SensorBusy;
    XYZColor reading;
    const SensorStep step = ReadSensor(reading);
    // A failed reading leaves the stored values and their average unchanged.
    if (step == SensorStep::Read)
        StoreValue(reading);
    mMonitors.DoMutexClearBusy();
    return step == SensorStep::Read ? Reading::Stored : Reading::Failed;
}

AmbientLightTimer::SensorStep AmbientLightTimer::ReadSensor(
    XYZColor& reading, const std::function<void(SensorStep, const XYZColor&)>& whileOpen)
{
    HealthMonitors::ReReadSettings();
    HealthState& state = mMonitors.State();
    const std::int64_t model = HealthMonitors::Setting("exactSensor");
    // A setting outside 0 to 3, such as 5, is passed on as 0.
    state.fExactSensor = qsensors::sensorModelInForce(model >= 0 && model <= 3 ? model : 0);
    const char* className = SensorClass(state.fExactSensor);
    if (!className) {
        if (whileOpen)
            whileOpen(SensorStep::NoSensor, reading);
        return SensorStep::NoSensor;
    }
    qplugin::Runtime& runtime = mMonitors.Runtime();
    qplugin::ObjectRef sensor = runtime.create(className);
    auto call = [&](const char* name, std::vector<Value> args) {
        Value result = runtime.callByName(sensor.get(), name, args);
        return std::make_pair(result, args);
    };
    std::int64_t err = 0;
    // Only a device not yet present is initialized; otherwise err stays 0 and the second presence
    // test decides.
    if (!call("DeviceIsPresent", {}).first.asBoolean())
        err = call("Initialize", {Value::ofInteger(state.fExactSensor), Value::ofInteger(0)}).first.asInteger();
    SensorStep step = SensorStep::NotFound;
    if (err == 0 && call("DeviceIsPresent", {}).first.asBoolean()) {
        // A working copy, so that reading keeps the caller's values unless the second call
        // succeeds.
        XYZColor color = reading;
        std::vector<Value> args{Value::ofStructRef("XYZColor", &color)};
        runtime.callByName(sensor.get(), "ReadAmbientLight", args);
        // The pause comes to 133 ms in whole numbers. Events run meanwhile, so other code can act
        // while the sensor is open.
        qtimer::TimerService::instance().allowEventsFor(kReadingPauseMs);
        args = {Value::ofStructRef("XYZColor", &color)};
        const std::int64_t status = runtime.callByName(sensor.get(), "ReadAmbientLight", args).asInteger();
        if (const auto* answered = args[0].structAs<XYZColor>())
            color = *answered;
        step = status == 0 ? SensorStep::Read : SensorStep::ReadFailed;
        if (step == SensorStep::Read)
            reading = color;
    }
    // The manual measurement shows its alert while the sensor is still open.
    if (whileOpen)
        whileOpen(step, reading);
    // NotFound and ReadFailed come through here too, so the sensor is released after them as well.
    call("Release", {});
    return step;
}

} // namespace UtilityMonitors
