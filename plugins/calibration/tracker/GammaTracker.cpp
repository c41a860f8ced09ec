/*
 * Keeps the calibration objects of the active displays in two parallel arrays, one for the objects
 * and one for the instances that own them. Slots 0 to mCount - 1 are in use and the rest hold
 * null; adding, replacing and deleting have to keep both arrays in step. CreateDefault fills them
 * by asking GetProfileFlavor for a type, NewGammaObj for an object and AddGammaObject for a slot.
 * Selecting an entry also runs its SetupGamma, and objects are given up only by releasing their
 * instance.
 */
#include "plugins/calibration/tracker/GammaTracker.h"

#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/variants/CCalG.h"
#include "plugins/calibration/variants/CCalGB.h"
#include "plugins/calibration/variants/CCalRGB.h"
#include "platform/display/DisplayServices.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace curvant {

int CalibrationTypeOrGreyBalance(int32_t type)
{
    return type >= kGTCalG && type <= kGTCalRGB ? type : kGTCalGB;
}

// Looks for the words anywhere in the lowered name, so they have to be written in lower case here.
bool IsAppleDisplayName(const std::string& name)
{
    const std::string lower = qascii::lowered(name);
    for (const char* word : {"apple", "cinema", "imac", "color lcd"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

Gamma* NewCalibrationObject(int type)
{
    switch (type) {
    case kGTCalG: return new CCalG();
    case kGTCalGB: return new CCalGB();
    case kGTCalRGB: return new CCalRGB();
    default: return nullptr;
    }
}

GammaTracker::GammaTracker()
    : GammaTracker(
          [](int type, void** instance) {
              // Without a plug-in runtime the instance is the object itself. It is stored as a
              // Gamma pointer, the type the release function casts back to before deleting.
              Gamma* object = NewCalibrationObject(type);
              *instance = object;
              return object;
          },
          [](void* instance) { delete static_cast<Gamma*>(instance); })
{
}

// Both functions must be callable, as calling an empty std::function throws.
GammaTracker::GammaTracker(Factory factory, Release release)
    : mFactory(std::move(factory)), mRelease(std::move(release))
{
}

GammaTracker::~GammaTracker()
{
    for (int i = 0; i < kMaxDisplays; ++i)
        if (mObjects[i] && mInstances[i])
            mRelease(mInstances[i]);
}

Gamma* GammaTracker::NewGammaObj(int type, void** instance)
{
    *instance = nullptr;
    if (type < kGTCalG || type > kGTCalRGB)
        return nullptr;
    return mFactory(type, instance);
}

int16_t GammaTracker::Initialize(int32_t)
{
    // The answer is 0 whatever CreateDefault reports; a tracker that found no display shows it by
    // a count of 0.
    CreateDefault();
    return 0;
}

// Grey balance is set before anything is read, so each early return leaves a usable type.
int32_t GammaTracker::GetProfileFlavor(const std::string& uuid, int* type)
{
    *type = kGTCalGB;
    PrivateBlockRead read;
    const int32_t status = ReadDisplayProfileBlock(uuid, &read);
    if (status != 0)
        return status;
    if (read.version < 3)
        return 0;
    // A byte order of 0 means the block does not say how its fields are stored, so the type is not
    // read. In a block of the opposite order, type 3 loads as 0x03000000, lies outside 1..3 and
    // becomes grey balance.
    if (loadBE32(read.block.bytes + privblock::kByteOrder) == 0)
        return 0;
    *type = CalibrationTypeOrGreyBalance(loadHost<int32_t>(read.block.bytes + privblock::kCalType));
    return 0;
}

int16_t GammaTracker::CreateDefault()
{
    const std::vector<qdisplay::DisplayInfo> displays = Displays().activeDisplays();
    if (displays.empty())
        return kVTINoDisplays;
    for (size_t i = 0; i < displays.size() && mCount < kMaxDisplays; ++i) {
        const std::string& uuid = displays[i].uuid;
        int type = kGTCalGB;
        // The status is not needed, as a profile that cannot be read leaves the type at grey
        // balance.
        GetProfileFlavor(uuid, &type);
        void* instance = nullptr;
        Gamma* object = NewGammaObj(type, &instance);
        // A display without an object gets no slot, so later tracker indexes can be lower than the
        // display's position i.
        if (!object)
            continue;
        object->CreateDefault();
        // Comes before the name test, which asks the descriptor for the name of the display set
        // here.
        object->GetDisplayDescriptor().SetDisplayInformation(uuid, i);
        if (IsAppleDisplayName(object->GetDisplayDescriptor().GetDisplayName()))
            object->mIsAppleDisplay = 1;
        object->LoadFromProfile(uuid);
        object->GammaOn();
        object->CalcSamples(nullptr);
        object->CalcCorrected();
        object->CalcCorrection(nullptr, 0);
        AddGammaObject(object, instance, 0);
    }
    return 0;
}

Gamma* GammaTracker::GetGammaObject(int index) const
{
    // Indexes from mCount to 63 are accepted and give null, as unused slots are kept null.
    return index >= 0 && index < kMaxDisplays ? mObjects[index] : nullptr;
}

void* GammaTracker::GetGammaObjectInstance(int index) const
{
    return index >= 0 && index < kMaxDisplays ? mInstances[index] : nullptr;
}

Gamma* GammaTracker::GetNextGammaObject(const Gamma* object) const
{
    if (!object)
        return nullptr;
    // Stops one short of the array so that i + 1 stays inside it. The last entry in use answers
    // null, which ends a walk.
    for (int i = 0; i < kMaxDisplays - 1; ++i)
        if (mObjects[i] == object)
            return i + 1 < mCount ? mObjects[i + 1] : nullptr;
    return nullptr;
}

void* GammaTracker::GetNextGammaObjectInstance(const void* instance) const
{
    if (!instance)
        return nullptr;
    for (int i = 0; i < kMaxDisplays - 1; ++i)
        if (mInstances[i] == instance)
            return i + 1 < mCount ? mInstances[i + 1] : nullptr;
    return nullptr;
}

void GammaTracker::SetCurrentGammaObject(int index)
{
    // An index outside the entries in use leaves the current one unchanged.
    if (index < 0 || index >= mCount || index >= kMaxDisplays)
        return;
    mCurrent = index;
    if (mObjects[index] && mObjects[index]->CanCreateCalibration())
        mObjects[index]->SetupGamma();
}

void GammaTracker::SetCurrentGammaObject(Gamma* object)
{
    for (int i = 0; i < kMaxDisplays; ++i)
        if (object && mObjects[i] == object) {
            SetCurrentGammaObject(i);
            return;
        }
}

void GammaTracker::SetCurrentGammaObjectInstance(void* instance)
{
    for (int i = 0; i < kMaxDisplays; ++i)
        if (instance && mInstances[i] == instance) {
            SetCurrentGammaObject(i);
            return;
        }
}

void GammaTracker::Finish()
{
    // Selecting the current entry again runs its SetupGamma once more.
    SetCurrentGammaObject(mCurrent);
}

Gamma* GammaTracker::ReplaceCurrent(int type)
{
    Gamma* old = GetGammaObject(mCurrent);
    void* oldInstance = GetGammaObjectInstance(mCurrent);
    if (!old)
        return nullptr;
    void* instance = nullptr;
    Gamma* object = NewGammaObj(type, &instance);
    if (!object)
        return nullptr;
    *object = old;
    // Set after the assignment from the old object, so that the new type stands whatever the
    // assignment carried over.
    object->SetCalType(type);
    mObjects[mCurrent] = object;
    mInstances[mCurrent] = instance;
    // Released last, because the old object belongs to this instance and is read by the assignment
    // above. Pointers to the old object must not be used afterwards.
    if (oldInstance)
        mRelease(oldInstance);
    return object;
}

// Closes the gap to keep the entries packed: deleting A from A, B, C leaves B, C and a count of 2.
void GammaTracker::DeleteGammaObject(Gamma* object)
{
    for (int i = 0; i < kMaxDisplays; ++i) {
        if (!object || mObjects[i] != object)
            continue;
        if (mInstances[i])
            mRelease(mInstances[i]);
        mCount -= 1;
        for (int k = i; k < kMaxDisplays - 1; ++k) {
            mObjects[k] = mObjects[k + 1];
            mInstances[k] = mInstances[k + 1];
        }
        // Clears the slots behind the last entry. With 64 entries the shift leaves a second copy
        // in slot 63, which the destructor would release again.
        for (int k = mCount; k < kMaxDisplays; ++k) {
            mObjects[k] = nullptr;
            mInstances[k] = nullptr;
        }
        break;
    }
    // The first entry becomes current even if the object was not found, and its SetupGamma is not
    // run here.
    mCurrent = 0;
}

bool GammaTracker::AddGammaObject(Gamma* object, void* instance, int atFront)
{
    if (mCount >= kMaxDisplays) {
        // The tracker takes over the reference in either case, so the caller must not release it
        // after a refusal.
        if (instance)
            mRelease(instance);
        return false;
    }
    mObjects[mCount] = object;
    mInstances[mCount] = instance;
    if (atFront != 0 && mCount >= 1) {
        // The new entry changes places with the first instead of shifting the others: A, B, C plus
        // D becomes D, B, C, A. mCurrent stays as it is, so a current index of 0 now means D.
        std::swap(mObjects[mCount], mObjects[0]);
        std::swap(mInstances[mCount], mInstances[0]);
    }
    mCount += 1;
    return true;
}

} // namespace curvant
