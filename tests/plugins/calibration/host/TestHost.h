#pragma once
// A host object for the plug-in's callbacks, registered with a runtime the way the
// utility registers its own: it answers settings, integers and texts from tables and
// records every error report. Header-only so that each test folder can use it.

#include "platform/plugin/PluginHost.h"
#include "plugins/calibration/host/HostCallbacks.h"

#include <map>
#include <string>
#include <vector>

namespace curvant::testhost {

struct HostReport {
    std::string message; // the text, or empty for DisplayStrError_
    int64_t id = 0;      // DisplayStrError_'s text id
    int64_t err = 0;
    std::string file;
    int64_t line = 0;
    int64_t fatal = 0;
    int64_t infoID = 0;
};

struct HostState {
    std::map<int64_t, int64_t> prefs;
    std::map<int64_t, int64_t> integers;
    std::map<int64_t, std::string> strings;
    std::vector<HostReport> reports;
};

inline HostState& hostState()
{
    static HostState state;
    return state;
}

// Registers the class "TestHost" once in the runtime and makes one instance of it.
inline qplugin::ObjectRef makeTestHost(qplugin::Runtime& runtime)
{
    using qplugin::Value;
    if (!runtime.hasClass("TestHost")) {
        qplugin::ClassDecl decl;
        decl.name = "TestHost";
        decl.methods = {
            {"GetPrefsVal_( ID As Integer, ByRef val As Integer )",
             [](qplugin::Instance*, Value* a, int, Value&) {
                 auto& m = hostState().prefs;
                 if (auto it = m.find(a[0].asInteger()); it != m.end())
                     a[1].setInteger(it->second);
             }},
            {"GetIntegerVal_( ID As Integer, ByRef val As Integer )",
             [](qplugin::Instance*, Value* a, int, Value&) {
                 auto& m = hostState().integers;
                 if (auto it = m.find(a[0].asInteger()); it != m.end())
                     a[1].setInteger(it->second);
             }},
            {"GetStringVal_( ID As Integer, ByRef val As String )",
             [](qplugin::Instance*, Value* a, int, Value&) {
                 auto& m = hostState().strings;
                 if (auto it = m.find(a[0].asInteger()); it != m.end())
                     a[1].setString(it->second);
             }},
            {"DisplayError_( message As String, err As Integer, file As String, line As Integer, fatal As "
             "Integer, infoID As Integer )",
             [](qplugin::Instance*, Value* a, int, Value&) {
                 hostState().reports.push_back({a[0].asString(), 0, a[1].asInteger(), a[2].asString(),
                                                a[3].asInteger(), a[4].asInteger(), a[5].asInteger()});
             }},
            {"DisplayStrError_( ID As Integer, err As Integer, file As String, line As Integer, fatal As "
             "Integer, infoID As Integer )",
             [](qplugin::Instance*, Value* a, int, Value&) {
                 hostState().reports.push_back({"", a[0].asInteger(), a[1].asInteger(), a[2].asString(),
                                                a[3].asInteger(), a[4].asInteger(), a[5].asInteger()});
             }},
        };
        runtime.registerClass(decl);
    }
    return runtime.create("TestHost");
}

// Installs a fresh host (empty tables) for the plug-in's callbacks in this process;
// the destructor removes it again, so later tests run without a host.
class ScopedTestHost {
public:
    ScopedTestHost()
    {
        hostState() = HostState{};
        host_ = makeTestHost(runtime());
        HqA_SetServices(&runtime());
        HqA_SetObject(host_.get());
    }
    ~ScopedTestHost()
    {
        HqA_SetObject(nullptr);
        hostState() = HostState{};
    }
    HostState& state() { return hostState(); }
    static qplugin::Runtime& runtime()
    {
        static qplugin::Runtime r;
        return r;
    }

private:
    qplugin::ObjectRef host_;
};

} // namespace curvant::testhost
