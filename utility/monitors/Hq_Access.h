#pragma once
// The host object both plug-ins call back: errors to show, and settings, numbers
// and texts asked by id. It is registered with the plug-in runtime as the class
// "Hq_Access", whose methods the plug-ins find by their declaration strings.

#include "utility/monitors/HealthHost.h"

#include "platform/plugin/PluginHost.h"

#include <QString>

#include <cstdint>

namespace UtilityMonitors {

class Hq_Access {
public:
    static constexpr const char* kDisplayError = "DisplayError_( message As String, err As Integer, file As String, "
                                                 "line As Integer, fatal As Integer, infoID As Integer )";
    static constexpr const char* kDisplayStrError = "DisplayStrError_( ID As Integer, err As Integer, file As String, "
                                                    "line As Integer, fatal As Integer, infoID As Integer )";
    static constexpr const char* kGetIntegerVal = "GetIntegerVal_( ID As Integer, ByRef val As Integer )";
    static constexpr const char* kGetPrefsVal = "GetPrefsVal_( ID As Integer, ByRef val As Integer )";
    static constexpr const char* kGetStringVal = "GetStringVal_( ID As Integer, ByRef val As String )";
    static constexpr const char* kProfileName = "ProfileName_( ByRef name As String ) As Integer";

    explicit Hq_Access(HealthHost& host, qplugin::Runtime& runtime = qplugin::Runtime::instance());
    ~Hq_Access();
    Hq_Access(const Hq_Access&) = delete;
    Hq_Access& operator=(const Hq_Access&) = delete;

    // The runtime instance the plug-ins receive.
    qplugin::Instance* Object() const { return mObject.get(); }
    // Hands the object to the calibration plug-in, then to the sensor plug-in; the
    // destructor takes it back.
    void HandToPlugins();

    void DisplayError_(const QString& message, std::int64_t err, const QString& file, std::int64_t line,
                       std::int64_t fatal, std::int64_t infoID);
    void DisplayStrError_(std::int64_t id, std::int64_t err, const QString& file, std::int64_t line,
                          std::int64_t fatal, std::int64_t infoID);
    void GetIntegerVal_(std::int64_t id, std::int64_t& val);
    void GetPrefsVal_(std::int64_t id, std::int64_t& val);
    void GetStringVal_(std::int64_t id, QString& val);
    std::int64_t ProfileName_(QString& name);

    // Error reports received so far.
    int ErrorsReported() const { return mErrors; }

private:
    void HandOver(qplugin::Instance* object);

    HealthHost& mHost;
    qplugin::Runtime& mRuntime;
    qplugin::ObjectRef mObject;
    int mErrors = 0;
    bool mHanded = false;
};

} // namespace UtilityMonitors
