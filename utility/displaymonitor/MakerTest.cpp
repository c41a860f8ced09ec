/*
 * Reads a display's profile through the plug-in's CBrevonTarget object and judges it by its
 * private data version. The calls build on each other: SetFSSpec names the file, OpenTarget opens
 * it, ReadTarget loads it, and only then is the version asked for.
 */
#include "utility/displaymonitor/MakerTest.h"

#include "utility/displaymonitor/PluginTracker.h"

namespace UtilityDisplays {

using qplugin::Value;

BrevonTarget::BrevonTarget(qplugin::Runtime& runtime) : mRuntime(runtime), mObject(runtime.create("CBrevonTarget"))
{
}

BrevonTarget::~BrevonTarget()
{
    if (!mOpen)
        return;
    try {
        CloseTarget();
    } catch (...) {
        // Nothing to report from a destructor; the object's release closes it too.
    }
}

// The arguments are a local copy, so values the plug-in writes back are lost here;
// PD_GetTargetName calls the runtime directly for that reason.
Value BrevonTarget::Call(const char* name, std::vector<Value> args)
{
    return mRuntime.callByName(mObject.get(), name, args);
}

void BrevonTarget::SetFSSpec(const QString& path, std::int64_t pathStyle)
{
    Call("SetFSSpec", {Value::ofString(path.toStdString()), Value::ofInteger(pathStyle)});
}

std::int64_t BrevonTarget::OpenTarget()
{
    const std::int64_t status = Call("OpenTarget").asInteger();
    // Once an open has succeeded, a later failed one does not clear the flag, so the destructor
    // still closes.
    mOpen = mOpen || status == 0;
    return status;
}

std::int64_t BrevonTarget::ReadTarget()
{
    return Call("ReadTarget").asInteger();
}

std::int64_t BrevonTarget::PD_GetVersion()
{
    return Call("PD_GetVersion").asInteger();
}

QString BrevonTarget::PD_GetTargetName()
{
    std::vector<Value> args{Value::ofString({})};
    mRuntime.callByName(mObject.get(), "PD_GetTargetName", args);
    return QString::fromStdString(args[0].asString());
}

std::int64_t BrevonTarget::CloseTarget()
{
    // Cleared before the call, so that if the call throws, the destructor does not try to close
    // again.
    mOpen = false;
    return Call("CloseTarget").asInteger();
}

std::int64_t GetProfilePathStatus(DisplayInfo::DisplayObject& display, QString& path)
{
    if (qplugin::Instance* instance = CurvantInstance(display)) {
        // The path comes back through args[0], which needs a named vector to be read from
        // afterwards.
        std::vector<Value> args{Value::ofString({})};
        const std::int64_t status =
            qplugin::Runtime::instance().callByName(instance, "GetProfilePath", args).asInteger();
        path = QString::fromStdString(args[0].asString());
        return status;
    }
    path = display.GetProfilePath();
    return path.isEmpty() ? 1 : 0;
}

std::int64_t IsVeltranoProfile(DisplayInfo::DisplayObject& display)
{
    std::int64_t result = 0;
    BrevonTarget target;
    QString path;
    if (GetProfilePathStatus(display, path) == 0) {
        target.SetFSSpec(path, 0);
        // The && chain stops at the first failing step, leaving 0. Once read, version 2 gives -1
        // and version 3 gives 0.
        if (target.OpenTarget() == 0 && target.ReadTarget() == 0 && target.PD_GetVersion() <= 2)
            result = -1;
    }
    target.CloseTarget();
    return result;
}

} // namespace UtilityDisplays
