/*
 * Forwards the display database's questions to plug-in objects by member name and turns the
 * answers into Qt and plain C++ types. A question either uses the call's return value or passes a
 * list of argument slots and reads the answers from those slots afterwards. The tracker steps
 * through the plug-in's displays and hands out wrappers that it owns, so a pointer from it must
 * not be used after the tracker is gone.
 */
#include "shared/displays/PluginDisplayObject.h"

#include <string>

namespace DisplayInfo {

using qplugin::Value;

namespace {

// Handed to the plug-in by address under this type name, so the fields must stay three doubles in
// this order.
struct XYZColor {
    double X, Y, Z;
};

QString textOf(const Value& value)
{
    return QString::fromStdString(value.asString());
}

} // namespace

PluginDisplayObject::PluginDisplayObject(qplugin::Runtime& runtime, qplugin::ObjectRef curvant)
    : mRuntime(runtime), mCurvant(std::move(curvant))
{
}

// The list is taken by reference because members that answer through their parameters change its
// elements; a copy would lose those answers.
Value PluginDisplayObject::call(std::string_view name, std::vector<Value>& args)
{
    return mRuntime.callByName(mCurvant.get(), name, args);
}

std::int32_t PluginDisplayObject::Property(std::string_view name)
{
    // The name is bound anew at each call and the handle tested before use, so an unknown property
    // ends in an error that carries its name.
    const auto handle = mRuntime.bindProperty("Curvant", name);
    if (!handle)
        throw qplugin::CallError(1, "Curvant has no property " + std::string(name));
    return mRuntime.getProperty(mCurvant.get(), handle).asInt32();
}

void PluginDisplayObject::SetProperty(std::string_view name, std::int32_t value)
{
    const auto handle = mRuntime.bindProperty("Curvant", name);
    if (!handle)
        throw qplugin::CallError(1, "Curvant has no property " + std::string(name));
    mRuntime.setProperty(mCurvant.get(), handle, Value::ofInt32(value));
}

std::uint32_t PluginDisplayObject::GetMonitorHandle()
{
    std::vector<Value> args;
    return call("GetMonitorHandle", args).asUInt32();
}

QString PluginDisplayObject::GetMonitorName()
{
    // The slot must exist, and be a string, before the call, since the answer is read from it
    // afterwards; the call's own return value is dropped.
    std::vector<Value> args{Value::ofString({})};
    call("GetMonitorName", args);
    return textOf(args[0]);
}

QString PluginDisplayObject::GetDeviceUUIDString()
{
    std::vector<Value> args{Value::ofString({})};
    call("GetDeviceUUIDString", args);
    return textOf(args[0]);
}

MonitorBounds PluginDisplayObject::GetMonitorBounds()
{
    // Five slots, because the result below is filled by position: slot 0 goes to the first field
    // of MonitorBounds, slot 4 to the last.
    std::vector<Value> args(5, Value::ofInteger(0));
    call("GetMonitorBounds", args);
    return {args[0].asInteger(), args[1].asInteger(), args[2].asInteger(), args[3].asInteger(), args[4].asInteger()};
}

std::int32_t PluginDisplayObject::GetMonitorType()
{
    std::vector<Value> args;
    return call("GetMonitorType", args).asInt32();
}

void PluginDisplayObject::SetMonitorType(std::int32_t type)
{
    std::vector<Value> args{Value::ofInteger(type)};
    call("SetMonitorType", args);
}

QString PluginDisplayObject::GetTargetName()
{
    std::vector<Value> args{Value::ofString({})};
    call("GetTargetName", args);
    return textOf(args[0]);
}

void PluginDisplayObject::GetProfileName(QString& name, QString& extension)
{
    // The caller's strings are assigned only after the call, so a call that throws leaves both as
    // they were.
    std::vector<Value> args{Value::ofString({}), Value::ofString({})};
    call("GetProfileName", args);
    name = textOf(args[0]);
    extension = textOf(args[1]);
}

QString PluginDisplayObject::GetProfilePath()
{
    std::vector<Value> args{Value::ofString({})};
    call("GetProfilePath", args);
    return textOf(args[0]);
}

AmbientLight PluginDisplayObject::GetAmbientLight()
{
    XYZColor color{0.0, 0.0, 0.0};
    std::vector<Value> args{Value::ofStructRef("XYZColor", &color)};
    call("GetAmbientLight", args);
    // After the call the slot may refer to a structure other than the local one, so its content is
    // copied back. If it holds no XYZColor, the local values stand, which start at zero.
    if (const auto* answered = args[0].structAs<XYZColor>())
        color = *answered;
    return {color.X, color.Y, color.Z};
}

PluginDisplayTracker::PluginDisplayTracker(qplugin::Runtime& runtime, qplugin::ObjectRef tracker)
    : mRuntime(runtime), mTracker(std::move(tracker))
{
}

DisplayObject* PluginDisplayTracker::wrap(const Value& answer)
{
    qplugin::Instance* instance = answer.asObject();
    if (!instance)
        return nullptr;
    auto& slot = mObjects[instance];
    // Looking up an unseen instance has just made an empty slot, which is filled here. Slots are
    // not removed while the tracker lives, so pointers handed out earlier stay valid.
    if (!slot)
        slot = std::make_unique<PluginDisplayObject>(mRuntime, qplugin::ObjectRef(instance));
    return slot.get();
}

DisplayObject* PluginDisplayTracker::GetFirstGammaObject()
{
    std::vector<Value> args;
    return wrap(mRuntime.callByName(mTracker.get(), "GetFirstGammaObject", args));
}

DisplayObject* PluginDisplayTracker::GetNextGammaObject(DisplayObject* object)
{
    // Only this kind of wrapper carries a plug-in instance to continue from. A null pointer or
    // another kind of display object fails the cast, and the caller sees the end of the walk.
    auto* pluginObject = dynamic_cast<PluginDisplayObject*>(object);
    if (!pluginObject)
        return nullptr;
    std::vector<Value> args{Value::ofObject(pluginObject->instance())};
    return wrap(mRuntime.callByName(mTracker.get(), "GetNextGammaObject", args));
}

} // namespace DisplayInfo
