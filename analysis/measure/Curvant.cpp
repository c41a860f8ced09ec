#include "analysis/measure/Curvant.h"

#include "analysis/measure/Task.h"
#include "analysis/state/globals.h"

using qplugin::Value;

namespace {

std::atomic<int> gHolding{0};

} // namespace

Curvant::Curvant(qplugin::Runtime& runtime, qplugin::ObjectRef object) : mRuntime(runtime), mObject(std::move(object))
{
}

Value Curvant::Call(const char* declaration, std::vector<Value> args)
{
    qplugin::MethodHandle method = mRuntime.bindMethod("Curvant", declaration);
    if (method == nullptr)
        throw qplugin::CallError(qplugin::kErrNotFound, std::string("Curvant has no member ") + declaration);
    return mRuntime.call(mObject.get(), method, args);
}

void Curvant::GammaOff()
{
    Call("GammaOff()");
}

void Curvant::GammaOn()
{
    Call("GammaOn()");
}

std::int64_t Curvant::SetLinear()
{
    return Call("SetLinear() as Integer").asInteger();
}

std::uint32_t Curvant::GetMonitorHandle()
{
    return Call("GetMonitorHandle() As UInt32").asUInt32();
}

namespace {

Value CallGlobal(qplugin::Runtime& runtime, const char* declaration, std::vector<Value> args)
{
    qplugin::MethodHandle method = runtime.bindGlobal(declaration);
    if (method == nullptr)
        throw qplugin::CallError(qplugin::kErrNotFound, std::string("no global method ") + declaration);
    return runtime.call(nullptr, method, args);
}

} // namespace

std::int64_t LoadLUTFromProfile(Curvant& gamma)
{
    return CallGlobal(gamma.runtime(), "LoadLUTFromProfile( gammaObj As Curvant ) As Integer",
                      {Value::ofObject(gamma.instance())})
        .asInteger();
}

std::uint64_t StayAwake(qplugin::Runtime& runtime)
{
    return static_cast<std::uint64_t>(CallGlobal(runtime, "StayAwake() As UInteger", {}).asInteger());
}

void GoBackToSleep(qplugin::Runtime& runtime, std::uint64_t handle)
{
    CallGlobal(runtime, "GoBackToSleep( timer As UInteger )", {Value::ofInteger(static_cast<std::int64_t>(handle))});
}

namespace measure {

void SwitchCurvesOff(Curvant& gamma)
{
    gamma.GammaOff();
    (void)gamma.SetLinear();
}

void SwitchCurvesOn(Curvant& gamma)
{
    gamma.GammaOn();
    (void)LoadLUTFromProfile(gamma);
}

CurvesGuard::CurvesGuard(std::shared_ptr<Curvant> gamma, std::shared_ptr<TestRun> run, bool cancelRestores)
    : mGamma(std::move(gamma)), mRun(std::move(run)), mCancelRestores(cancelRestores)
{
}

CurvesGuard::~CurvesGuard()
{
    if (!mOff)
        return;
    try {
        Release(true);
    } catch (...) {
        // A destructor must not throw; the plug-in call that failed is reported
        // by the way out that brought us here.
    }
}

void CurvesGuard::SwitchOff()
{
    if (!mGamma)
        throw std::logic_error("no display under test");
    if (!mOff) {
        mOff = true;
        ++gHolding;
    }
    SwitchCurvesOff(*mGamma);
}

void CurvesGuard::Restore()
{
    Release(true);
}

void CurvesGuard::HandOver()
{
    Release(false);
}

void CurvesGuard::Release(bool restore)
{
    if (!mOff)
        return;
    mOff = false;
    --gHolding;
    if (restore && !(mCancelRestores && mRun && mRun->Cancelled()))
        SwitchCurvesOn(*mGamma);
}

int CurvesGuard::Holding()
{
    return gHolding.load();
}

AwakeHold::AwakeHold(qplugin::Runtime& runtime) : mRuntime(runtime), mHandle(std::make_shared<std::uint64_t>(0))
{
    OnMainThread([&runtime, handle = mHandle] { *handle = StayAwake(runtime); });
}

void AwakeHold::OnMainThread(std::function<void()> call)
{
    if (Task::Current() == nullptr) {
        call();
        return;
    }
    CurrentPoster()->Post([call = std::move(call)] {
        try {
            call();
        } catch (...) {
            ReportUnhandledError(std::current_exception());
        }
    });
}

AwakeHold::~AwakeHold()
{
    try {
        Release();
    } catch (...) {
    }
}

void AwakeHold::Release()
{
    if (!std::exchange(mHeld, false))
        return;
    OnMainThread([&runtime = mRuntime, handle = mHandle] {
        if (*handle != 0)
            GoBackToSleep(runtime, std::exchange(*handle, 0));
    });
}

void Shutdown()
{
    KillAllTasks();
    if (CurvesGuard::Holding() > 0 && globals::gGamma)
        SwitchCurvesOn(*globals::gGamma);
    // A quit leaves every modal loop, the prompt a test waits in included; the
    // step on the main thread that showed it would take its return for the user's
    // answer and measure on, with the program's end waiting behind it. Stopped,
    // it returns as at the prompt's Cancel. Only now: a guard of a stopped run
    // leaves the curves to the stop, and the workers' guards have put them back.
    SetStopThread();
}

} // namespace measure
