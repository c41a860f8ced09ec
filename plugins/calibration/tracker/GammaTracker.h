#pragma once
// GammaTracker: one calibration object for every display active when it is
// initialised, in the system's order, and a current one. Each display gets the
// variant that the private block of its current profile names (grey balance when
// the profile names none, or a type outside 1..3).
//
// Objects belong to instances: the tracker asks a factory for a new instance of a
// calibration type and keeps one reference on each instance it holds, which it
// gives back through the release function. The registered classes put the plug-in
// runtime's instances behind these two functions; without them the tracker makes
// and deletes plain objects itself.

#include "plugins/calibration/model/Gamma.h"

#include <cstdint>
#include <functional>
#include <string>

namespace curvant {

class GammaTracker {
public:
    static constexpr int kMaxDisplays = 64;

    // Makes an object of a calibration type (1, 2 or 3) owned by a new instance, with
    // one reference for the tracker; stores the instance in *instance. Null (and no
    // instance) for any other type.
    using Factory = std::function<Gamma*(int type, void** instance)>;
    using Release = std::function<void(void* instance)>;

    GammaTracker();
    GammaTracker(Factory factory, Release release);
    virtual ~GammaTracker();
    GammaTracker(const GammaTracker&) = delete;
    GammaTracker& operator=(const GammaTracker&) = delete;

    virtual int16_t Initialize(int32_t ignored = 0);
    virtual void* GetGammaObjectInstance(int index) const;
    virtual void SetCurrentGammaObject(int index);
    virtual void SetCurrentGammaObject(Gamma* object);
    virtual void SetCurrentGammaObjectInstance(void* instance);
    virtual int GetCurrentGammaIndex() const { return mCurrent; }
    virtual void Finish();
    virtual int16_t CreateDefault();
    virtual Gamma* GetGammaObject(int index) const;
    virtual void DeleteGammaObject(Gamma* object);

    int GetCount() const { return mCount; }
    Gamma* GetCurrentGammaObject() const { return GetGammaObject(mCurrent); }
    void* GetCurrentGammaObjectInstance() const { return GetGammaObjectInstance(mCurrent); }
    Gamma* GetFirstGammaObject() const { return GetGammaObject(0); }
    void* GetFirstGammaObjectInstance() const { return GetGammaObjectInstance(0); }
    Gamma* GetNextGammaObject(const Gamma* object) const;
    void* GetNextGammaObjectInstance(const void* instance) const;
    // Answers the new object; null (nothing changed) when none can be made.
    Gamma* ReplaceCurrent(int type);
    // Refuses (answers false, releases the instance) when the tracker is full.
    bool AddGammaObject(Gamma* object, void* instance, int atFront);
    // The calibration type the display's profile names (2 when it names none); the
    // status of reading the profile (0 when the block was read).
    int32_t GetProfileFlavor(const std::string& uuid, int* type);
    GammaTracker* GetGammaTrackerObject() { return this; }

    // The factory's work for one type, as the registered classes see it.
    Gamma* NewGammaObj(int type, void** instance);

private:
    int mCount = 0;
    int mCurrent = 0;
    Gamma* mObjects[kMaxDisplays] = {};
    void* mInstances[kMaxDisplays] = {};
    Factory mFactory;
    Release mRelease;
};

// Calibration type of a private block, as the tracker uses it: 1..3 as stored,
// anything else grey balance.
int CalibrationTypeOrGreyBalance(int32_t type);

// Does the display name belong to the maker's own displays?
bool IsAppleDisplayName(const std::string& name);

// Makes the plain object of a calibration type (1 CCalG, 2 CCalGB, 3 CCalRGB).
Gamma* NewCalibrationObject(int type);

} // namespace curvant
