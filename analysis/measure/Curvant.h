#pragma once
// The display-analysis program's handle on the calibration plug-in's Curvant
// object of one display, with the plug-in's global methods the tests call. Every
// call goes through the plug-in runtime by its declaration string; a call the
// runtime cannot make throws qplugin::CallError.

#include "platform/plugin/PluginHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class Curvant {
public:
    Curvant(qplugin::Runtime& runtime, qplugin::ObjectRef object);

    // Clears / sets the object's gamma-on flag; the display is not touched.
    void GammaOff();
    void GammaOn();
    // Loads the identity table into the display; 0 on success.
    std::int64_t SetLinear();
    std::uint32_t GetMonitorHandle();

    qplugin::Runtime& runtime() const { return mRuntime; }
    qplugin::Instance* instance() const { return mObject.get(); }

private:
    qplugin::Value Call(const char* declaration, std::vector<qplugin::Value> args = {});

    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mObject;
};

// Global methods of the calibration plug-in.
// Associates the display's current profile again, which loads its curves.
std::int64_t LoadLUTFromProfile(Curvant& gamma);
// Keeps the system and the display awake; GoBackToSleep with the handle ends it.
std::uint64_t StayAwake(qplugin::Runtime& runtime);
void GoBackToSleep(qplugin::Runtime& runtime, std::uint64_t handle);

namespace measure {

class TestRun;

// Curves off: GammaOff, then SetLinear (its status is not examined).
void SwitchCurvesOff(Curvant& gamma);
// Curves back: GammaOn, then LoadLUTFromProfile (its result is not examined).
void SwitchCurvesOn(Curvant& gamma);

// Keeps a test's promise to give the display its curves back on every way out.
// SwitchOff takes them out; Restore (or the destructor, on an exception, a kill or
// a quit) puts them back once. A worker's guard leaves them alone when its run
// was cancelled: the Cancel button put them back already, and a late restore
// could land in the middle of the next run's readings.
class CurvesGuard {
public:
    CurvesGuard(std::shared_ptr<Curvant> gamma, std::shared_ptr<TestRun> run, bool cancelRestores);
    ~CurvesGuard();
    CurvesGuard(const CurvesGuard&) = delete;
    CurvesGuard& operator=(const CurvesGuard&) = delete;

    void SwitchOff();
    // Puts the curves back now (unless the run was cancelled and the Cancel does it).
    void Restore();
    // The curves are someone else's to restore from here on (the UI side's).
    void HandOver();
    bool IsOff() const { return mOff; }

    // Guards holding a display's curves off right now, in the whole program.
    static int Holding();

private:
    void Release(bool restore);

    std::shared_ptr<Curvant> mGamma;
    std::shared_ptr<TestRun> mRun;
    bool mCancelRestores;
    bool mOff = false;
};

// The system held awake from StayAwake to GoBackToSleep, released on every way out.
// The plug-in's keep-awake timer runs in the event loop of the thread that starts
// it, so a worker has both calls made on the main thread, in order.
class AwakeHold {
public:
    explicit AwakeHold(qplugin::Runtime& runtime);
    ~AwakeHold();
    AwakeHold(const AwakeHold&) = delete;
    AwakeHold& operator=(const AwakeHold&) = delete;
    void Release();

private:
    // On the main thread: now; on a worker: posted to the main thread.
    void OnMainThread(std::function<void()> call);

    qplugin::Runtime& mRuntime;
    std::shared_ptr<std::uint64_t> mHandle; // used on the main thread only
    bool mHeld = true;
};

// Quit: ends every worker (their guards restore the curves), restores the
// curves of the display under test when a test on the main thread still holds
// them off, and then stops the run.
void Shutdown();

} // namespace measure
