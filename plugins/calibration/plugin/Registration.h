#pragma once
// Shared pieces of the plug-in's registration: the runtime services, the internal
// object behind each registered instance, and the conversions of XYZColor values.
// Every registered class keeps one pointer in its instance data: the internal object.

#include "platform/plugin/PluginApi.h"
#include "plugins/calibration/math/ColourTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace curvant {

class Gamma;
class BrevonTarget;
class GammaTracker;

// What a member of a bare Curvant instance (no calibration object) answers as status.
inline constexpr int16_t kCurvantNoObject = -50;

qplugin::Services* PluginServices();
void SetPluginServices(qplugin::Services* services);

// The pointer slot of an instance's data block for a class; null when the instance
// has no such class.
void** InternalSlot(qplugin::Instance* self, const char* className);

template <class T> T* InternalObject(qplugin::Instance* self, const char* className)
{
    void** slot = self ? InternalSlot(self, className) : nullptr;
    return slot ? static_cast<T*>(*slot) : nullptr;
}

inline Gamma* GammaOf(qplugin::Instance* self) { return InternalObject<Gamma>(self, "Curvant"); }
inline BrevonTarget* TargetOf(qplugin::Instance* self) { return InternalObject<BrevonTarget>(self, "CBrevonTarget"); }

inline xyzColor XyzArg(const qplugin::Value& v)
{
    const auto* p = v.structAs<xyzColor>();
    return p ? *p : unmeasuredColor();
}
inline void SetXyz(qplugin::Value& v, const xyzColor& c)
{
    if (auto* p = v.structAs<xyzColor>())
        *p = c;
}
inline xyzColor* XyzPtr(qplugin::Value& v) { return v.structAs<xyzColor>(); }

// A member called without a calibration object answers an error status when its
// result is a number, and leaves everything else at its zero value.
inline void AnswerNoObject(qplugin::Value& result)
{
    if (qplugin::isIntegerType(result.type))
        result.setInteger(kCurvantNoObject);
}

// The calibration objects of a registered tracker, in its order.
std::vector<Gamma*> TrackedObjects(qplugin::Instance* trackerInstance);

// The registration steps, in the order PluginEntry runs them.
int PluginEntryGamma();
int PluginEntryGammaTracker();
int PluginEntryCalG();
int PluginEntryCalGB();
int PluginEntryCalRGB();
int PluginEntryCalJUC();
int PluginEntryUtility();
int PluginEntryCMSSupport();
int PluginEntryBrevonTarget();

} // namespace curvant
