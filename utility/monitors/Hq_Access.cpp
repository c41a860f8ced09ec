/*
 * Bridges calls from the plug-in runtime to a C++ object. Register declares the class once for
 * each runtime, and the constructor then creates an instance whose data is a pointer back to the
 * Hq_Access. A plug-in call enters a lambda, which finds the object with Self, converts the
 * arguments and calls the method with the matching name. Error reports go on to the host and are
 * counted. HandToPlugins gives the instance out, and the destructor withdraws it by handing over
 * null.
 */
#include "utility/monitors/Hq_Access.h"

#include "utility/state/Utils.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace UtilityMonitors {

using qplugin::Instance;
using qplugin::Value;

namespace {

constexpr const char* kClassName = "Hq_Access";

// The runtimes the class is registered with; the method functions get only the
// instance and find their object through the runtime that made it.
std::mutex gRegistryMutex;
std::map<qplugin::Runtime*, bool> gRegistered;

// Asks each registered runtime for the instance's data under the class name. The data is a slot
// holding a Hq_Access pointer, hence the cast to a double pointer and the dereference.
Hq_Access* Self(Instance* self)
{
    for (const auto& [runtime, registered] : gRegistered) {
        if (void* data = runtime->instanceData(self, kClassName))
            return *static_cast<Hq_Access**>(data);
    }
    throw std::logic_error("Hq_Access instance without its object");
}

QString Text(const Value& v)
{
    return QString::fromStdString(v.asCString());
}

void Register(qplugin::Runtime& runtime)
{
    // A second object on the same runtime finds the class registered and returns early.
    std::lock_guard lock(gRegistryMutex);
    if (gRegistered.count(&runtime))
        return;
    qplugin::ClassDecl decl;
    decl.name = kClassName;
    decl.dataSize = sizeof(Hq_Access*);
    // The indexes into a follow the parameter order of the declaration strings, so a changed
    // declaration needs its lambda changed too.
    decl.methods = {
        {Hq_Access::kDisplayError,
         [](Instance* self, Value* a, int, Value&) {
             Self(self)->DisplayError_(Text(a[0]), a[1].asInteger(), Text(a[2]), a[3].asInteger(), a[4].asInteger(),
                                       a[5].asInteger());
         }},
        {Hq_Access::kDisplayStrError,
         [](Instance* self, Value* a, int, Value&) {
             Self(self)->DisplayStrError_(a[0].asInteger(), a[1].asInteger(), Text(a[2]), a[3].asInteger(),
                                          a[4].asInteger(), a[5].asInteger());
         }},
        {Hq_Access::kGetIntegerVal,
         [](Instance* self, Value* a, int, Value&) {
             // A ByRef argument is copied in, passed by reference and written back, so a method
             // that leaves v alone hands the caller its own value again.
             std::int64_t v = a[1].asInteger();
             Self(self)->GetIntegerVal_(a[0].asInteger(), v);
             a[1].setInteger(v);
         }},
        {Hq_Access::kGetPrefsVal,
         [](Instance* self, Value* a, int, Value&) {
             std::int64_t v = a[1].asInteger();
             Self(self)->GetPrefsVal_(a[0].asInteger(), v);
             a[1].setInteger(v);
         }},
        {Hq_Access::kGetStringVal,
         [](Instance* self, Value* a, int, Value&) {
             QString v = Text(a[1]);
             Self(self)->GetStringVal_(a[0].asInteger(), v);
             a[1].setString(v.toStdString());
         }},
        {Hq_Access::kProfileName,
         [](Instance* self, Value* a, int, Value& r) {
             QString v = Text(a[0]);
             r.setInteger(Self(self)->ProfileName_(v));
             a[0].setString(v.toStdString());
         }},
    };
    if (runtime.registerClass(decl) != qplugin::kOk)
        throw std::runtime_error("cannot register the host object's class");
    // Entered only after success, so a failed registration can be tried again.
    gRegistered[&runtime] = true;
}

} // namespace

Hq_Access::Hq_Access(HealthHost& host, qplugin::Runtime& runtime) : mHost(host), mRuntime(runtime)
{
    // The class must be registered before create can make an instance of it. The slot is filled
    // straight after, as Self depends on it.
    Register(runtime);
    mObject = runtime.create(kClassName);
    *static_cast<Hq_Access**>(runtime.instanceData(mObject.get(), kClassName)) = this;
}

Hq_Access::~Hq_Access()
{
    // The plug-ins keep the object without a reference of their own: take it
    // back from them before it goes.
    if (mHanded) {
        // An exception leaving a destructor would end the program.
        try {
            HandOver(nullptr);
        } catch (...) {
            // The plug-ins are gone already; nothing holds the object.
        }
    }
}

void Hq_Access::HandOver(Instance* object)
{
    for (const char* name : {"HqA_SetObject", "HqA_SetObject_Probex"}) {
        std::vector<Value> args{Value::ofObject(object)};
        mRuntime.callGlobalByName(name, args);
    }
}

void Hq_Access::HandToPlugins()
{
    HandOver(mObject.get());
    mHanded = true;
}

void Hq_Access::DisplayError_(const QString& message, std::int64_t err, const QString& file, std::int64_t line,
                              std::int64_t, std::int64_t)
{
    // LoadOneLUT compares this count before and after the plug-in call: if it goes from 4 to 5, a
    // returned status of 0 becomes 1.
    ++mErrors;
    // The plug-in's own fatal and infoID are not used; the host gets true and 6 for every report.
    mHost.DisplayError(message, err, file, QString::number(line), true, 6);
}

void Hq_Access::DisplayStrError_(std::int64_t id, std::int64_t err, const QString& file, std::int64_t line,
                                 std::int64_t fatal, std::int64_t infoID)
{
    QString message;
    GetStringVal_(id, message);
    // Going through DisplayError_ makes this report count as well.
    DisplayError_(message, err, file, line, fatal, infoID);
}

void Hq_Access::GetIntegerVal_(std::int64_t id, std::int64_t& val)
{
    if (id != 0) {
        val = -777;
        return;
    }
    const AppVersionData& v = AppVersion();
    // Two decimal digits per part below the major one: 2, 3, 1 and 4 give 2030104. A part of 100
    // or more would spill into the next.
    val = std::int64_t(v.MajorVersion) * 1000000 + std::int64_t(v.MinorVersion) * 10000 +
          std::int64_t(v.BugVersion) * 100 + v.NonReleaseVersion;
}

void Hq_Access::GetPrefsVal_(std::int64_t, std::int64_t&) {}

void Hq_Access::GetStringVal_(std::int64_t, QString&) {}

std::int64_t Hq_Access::ProfileName_(QString&)
{
    return 0;
}

} // namespace UtilityMonitors
