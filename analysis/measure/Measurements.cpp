/*
 * Opens the colorimeter's driver, calibrates it and takes single XYZ readings through it. Init
 * waits for the utility, picks the driver class for the model in force and leaves it in mSensor,
 * which the other calls use. NeedsCalibration and Calibrate run Init themselves, while Measure
 * only checks IsAvailable, so an Init must have come first. For display types 5 and 6 Measure may
 * read in type 0 and apply a correction matrix; that choice rests on mModel, mHasHighBrightness
 * and globals::gSensorSerial.
 */
#include "analysis/measure/Measurements.h"

#include "analysis/measure/StepSleep.h"
#include "analysis/measure/Task.h"
#include "analysis/measure/TestWindows.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "platform/sensors/SensorBus.h"
#include "platform/sensors/SensorModel.h"
#include "platform/sync/NamedMutex.h"
#include "shared/settings/LocalizedText.h"
#include "shared/ui/QuitOnSignals.h"

using qplugin::Value;

namespace {

// Declarations of the sensor plug-in's base class; calls reach the model's own
// member through the base.
constexpr const char* kInitialize = "Initialize( a As Integer, b As Integer ) As Integer";
constexpr const char* kGetDeviceInformation = "GetDeviceInformation( ByRef a As String, ByRef b As String ) As Integer";
constexpr const char* kResetCalibration = "ResetCalibration( a As Integer )";
constexpr const char* kDeviceIsPresent = "DeviceIsPresent() As Boolean";
constexpr const char* kNeedsBlackCalibration = "NeedsBlackCalibration() As Boolean";
constexpr const char* kDoBlackCalibration = "DoBlackCalibration() As Integer";
constexpr const char* kSetLED = "SetLED( mode As Integer, rate As Integer ) As Integer";
constexpr const char* kReadXYZ = "ReadXYZ( ByRef color as XYZColor, display As Integer, darkCounts As Integer ) As Integer";

// The utility may hold the sensor for up to this many ticks before we go on.
constexpr std::int32_t kUtilityWaitTicks = 600;
constexpr std::int64_t kUtilityPollMs = 500;
// Settle time between the indicator light and the reading.
constexpr double kSettleTicks = 15.0;

// Ties a model number to the driver class to create, the first argument of its Initialize and the
// name shown in the alert when it cannot be opened.
struct Model {
    const char* className;
    std::int64_t firstArgument;
    const char* sensorName;
};

// The driver of an installation's sensor model; null className: no model.
Model ModelOf(std::int64_t exactSensor)
{
    // Models 2 and 3 share a driver class and differ in the Initialize argument, so code that must
    // tell them apart has to look at mModel as well as the class name.
    switch (exactSensor) {
    case 1:
        return {"CQuelloR", 1, "QuelloR"};
    case 2:
        return {"CQuelloM", 2, "QuelloS"};
    case 3:
        return {"CQuelloM", 3, "Quello"};
    default:
        return {nullptr, 0, "Sensor"};
    }
}

} // namespace

Measurements::Measurements(qplugin::Runtime& runtime) : mRuntime(runtime), mUtilityRunning(&UtilityRunning) {}

bool Measurements::UtilityRunning()
{
    qsync::NamedMutex busy("QuelloCBusy");
    // Failing to get the lock means another holder has it. A lock that is gained is given back at
    // once, or this probe would itself make the sensor look busy.
    if (!busy.tryLock())
        return true;
    busy.unlock();
    return false;
}

Value Measurements::Call(const char* declaration, std::vector<Value>& args)
{
    qplugin::MethodHandle method = mRuntime.bindMethod("Probex", declaration);
    if (method == nullptr)
        throw qplugin::CallError(qplugin::kErrNotFound, std::string("Probex has no member ") + declaration);
    // The arguments go in by reference because ByRef results come back in them: Init reads the
    // serial from args[1] after the call.
    return mRuntime.call(mSensor.get(), method, args);
}

bool Measurements::IsModel(const char* className) const
{
    return mSensor && mSensor->className() == className;
}

bool Measurements::Init()
{
    const std::int32_t t0 = Utils::TickCount();
    // The wait for the utility to let go of the sensor lets no events through: a
    // logout's SIGTERM ends it, and then no sensor is opened, so that the quit
    // comes next.
    while (mUtilityRunning() && !qui::quitSignalled()) {
        measure::Task::SleepCurrentThread(kUtilityPollMs);
        if (Utils::TickCount() - t0 > kUtilityWaitTicks)
            break;
        measure::Task::YieldCurrentThread();
    }
    if (qui::quitSignalled())
        return false;
    // Reached after a release or after the timeout; a second probe tells them apart. If the
    // utility is still running, Init beeps and opens the sensor anyway.
    if (mUtilityRunning())
        measure::Windows().Beep();

    mModel = qsensors::sensorModelInForce(mExactSensor);
    const Model model = ModelOf(mModel);
    std::int64_t answer = -1;
    if (model.className != nullptr) {
        // An existing driver of the right class is kept. Going from model 2 to 3 reuses the
        // CQuelloM object, and Initialize then gets 3 instead of 2.
        if (!IsModel(model.className))
            mSensor = mRuntime.create(model.className);
        std::vector<Value> args = {Value::ofInteger(model.firstArgument), Value::ofInteger(1)};
        answer = Call(kInitialize, args).asInteger();
    } else {
        mSensor = mRuntime.create("Probex");
    }
    // An answer of -1 means Initialize returned it or was not called for lack of a model. Either
    // way the serial is not asked for, and gSensorSerial keeps its earlier value.
    if (answer != -1) {
        std::vector<Value> args = {Value::ofString({}), Value::ofString({})};
        Call(kGetDeviceInformation, args);
        globals::gSensorSerial = QString::fromStdString(args[1].asCString());
    }
    std::vector<Value> mode = {Value::ofInteger(globals::gSensorMode.load())};
    Call(kResetCalibration, mode);
    std::vector<Value> none;
    if (Call(kDeviceIsPresent, none).asBoolean())
        return true;
    QString message = quello::FillEvery(Tarsel_Strings1::kCantOpenSensor(), QStringLiteral("#1"),
                                        QString::fromLatin1(model.sensorName));
    message = quello::FillEvery(message, QStringLiteral("#2"), Tarsel_Strings1::MenuItem_Preferences());
    // In the virtual world a sensor missing from the world file is said by its key.
    if (const std::string why = qsensors::worldSensorsMissing(); !why.empty())
        message += QStringLiteral("\n\nVirtual world: ") + QString::fromStdString(why) + QLatin1Char('.');
    measure::Windows().DoAlert(message, false, false);
    return false;
}

bool Measurements::IsAvailable()
{
    if (!mSensor)
        return false;
    std::vector<Value> none;
    return Call(kDeviceIsPresent, none).asBoolean();
}

bool Measurements::NeedsCalibration()
{
    (void)Init();
    // Init's result is ignored and presence decides, so false can mean that no sensor is there as
    // well as that no calibration is due.
    if (!IsAvailable())
        return false;
    std::vector<Value> none;
    return Call(kNeedsBlackCalibration, none).asBoolean();
}

bool Measurements::Calibrate()
{
    // Kept for the final result, since it can be false while a sensor is available: after a quit
    // signal Init returns early, yet a driver from an earlier Init may still answer.
    const bool ok = Init();
    if (!IsAvailable())
        return false;
    std::vector<Value> none;
    if (!Call(kNeedsBlackCalibration, none).asBoolean())
        return ok;
    measure::TestWindows& windows = measure::Windows();
    windows.CalibrationProgressShow();
    std::int64_t status = 0;
    try {
        status = Call(kDoBlackCalibration, none).asInteger();
    } catch (...) {
        windows.CalibrationProgressClose();
        throw;
    }
    windows.CalibrationProgressClose();
    return status == 0 && ok;
}

XYZColor Measurements::Measure()
{
    if (!IsAvailable())
        throw measure::SensorError("no sensor is available for the reading", 0);
    // Taken before the light is switched on, so the time that call needs counts towards the 15
    // ticks. With t0 at 100 and the clock at 104, 11 ticks are left.
    const double t0 = Utils::TickCountD();
    std::vector<Value> ledOn = {Value::ofInteger(2), Value::ofInteger(0)};
    Call(kSetLED, ledOn);
    try {
        // The loop tests the very value it sleeps for: testing now - kSettleTicks < t0
        // instead can stay true while the rounded sleep is zero, and spin for ever.
        for (double left = t0 + kSettleTicks - Utils::TickCountD(); left > 0.0;
             left = t0 + kSettleTicks - Utils::TickCountD()) {
            // A true result cuts the settling short, but the light is still switched off and the
            // reading still taken.
            if (measure::SleepInStep(left))
                break;
            measure::Task::YieldCurrentThread();
        }
    } catch (...) {
        // A worker killed during the settle time leaves the light as it found it.
        std::vector<Value> ledOff = {Value::ofInteger(0), Value::ofInteger(0)};
        Call(kSetLED, ledOff);
        throw;
    }
    std::vector<Value> ledOff = {Value::ofInteger(0), Value::ofInteger(0)};
    Call(kSetLED, ledOff);

    // The driver's measuring mode: 2 auto-ranges, 1 reads once at the stored settings.
    const std::int64_t darkCounts = mAutoscaling ? 2 : 1;
    // Loaded once, so the driver's argument and the later correction agree even if the setting
    // changes during the reading.
    const std::int64_t displayType = globals::gSensorMode.load();
    XYZColor reading;
    // For type 5, model 2 is read as type 0 and then corrected with the type 5 matrix, while model
    // 3 is read as type 5 and left uncorrected.
    const bool synthesize = (displayType == 5 || displayType == 6) && IsSynthesizingSensor();
    std::vector<Value> args = {Value::ofStructRef("XYZColor", &reading),
                               Value::ofInteger(synthesize ? 0 : displayType), Value::ofInteger(darkCounts)};
    const std::int64_t status = Call(kReadXYZ, args).asInteger();
    if (status != 0)
        throw measure::SensorError("the sensor could not take the reading", status);
    if (synthesize)
        SynthesizeXYZ(reading, displayType);
    return reading;
}

Measurements::Matrix Measurements::CorrectionMatrix(bool variant7264, std::int64_t displayType)
{
    static const Matrix k7264Type5 = {{{1.01708, -0.01075, -0.00599},
                                       {-0.01664, 1.02683, -0.00826},
                                       {0.00228, -0.00513, 1.00322}}};
    static const Matrix k7264Type6 = {{{0.967228, 0.005499, 0.007126},
                                       {-0.00739, 0.997519, 0.00274},
                                       {-0.0023, -0.00084, 0.993682}}};
    static const Matrix k7352Type5 = {{{1.0216, -0.0141, -0.005}, {-0.0214, 1.0312, -0.01}, {0.0052, -0.0046, 1.0025}}};
    static const Matrix k7352Type6 = {{{0.993384, 0.016329, 0.010226},
                                       {-0.01155, 1.010441, 0.000535},
                                       {-0.000063, 0.008638, 1.028642}}};
    if (displayType == 5)
        return variant7264 ? k7264Type5 : k7352Type5;
    if (displayType == 6)
        return variant7264 ? k7264Type6 : k7352Type6;
    // Multiplying by this would turn a reading into zeros, so SynthesizeXYZ must be called with
    // type 5 or 6 only.
    return Matrix{};
}

void Measurements::SynthesizeXYZ(XYZColor& reading, std::int64_t displayType)
{
    const Matrix m = CorrectionMatrix(Is7264Sensor(), displayType);
    const double x = m[0][0] * reading.X + m[0][1] * reading.Y + m[0][2] * reading.Z;
    const double y = m[1][0] * reading.X + m[1][1] * reading.Y + m[1][2] * reading.Z;
    const double z = m[2][0] * reading.X + m[2][1] * reading.Y + m[2][2] * reading.Z;
    // Assigned only after all three sums, as each needs the old X, Y and Z. With the 7264 type 5
    // matrix, a reading of 100, 100, 100 becomes about 100.03, 100.19, 100.04.
    reading = {x, y, z};
}

bool Measurements::IsSynthesizingSensor()
{
    return IsModel("CQuelloR") || (IsModel("CQuelloM") && mModel == 2);
}

bool Measurements::Is7264Sensor()
{
    if (IsModel("CQuelloR"))
        return !globals::gSensorSerial.startsWith(QLatin1String("61"));
    if (IsModel("CQuelloM"))
        return mModel == 3 && !mHasHighBrightness;
    return false;
}

bool Measurements::Is7352Sensor()
{
    // Plain negation, so this is also true before a driver exists and does not show that a sensor
    // is open.
    return !Is7264Sensor();
}
