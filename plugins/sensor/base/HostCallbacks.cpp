#include "plugins/sensor/base/HostCallbacks.h"

#include "platform/plugin/PluginApi.h"

#include <atomic>
#include <cstring>

namespace probex {

namespace {

std::atomic<qplugin::Services*> gServices{nullptr};
std::atomic<qplugin::Instance*> gHostObject{nullptr};

constexpr const char* kGetPrefsVal = "GetPrefsVal_( ID As Integer, ByRef val As Integer )";
constexpr const char* kGetIntegerVal = "GetIntegerVal_( ID As Integer, ByRef val As Integer )";
constexpr const char* kGetStringVal = "GetStringVal_( ID As Integer, ByRef val As String )";
constexpr const char* kDisplayError = "DisplayError_( message As String, err As Integer, file As String, "
                                      "line As Integer, fatal As Integer, infoID As Integer )";
constexpr const char* kDisplayStrError = "DisplayStrError_( ID As Integer, err As Integer, file As String, "
                                         "line As Integer, fatal As Integer, infoID As Integer )";

// Calls a host method when both the object and the method exist; false otherwise.
bool callHost(const char* declaration, qplugin::Value* args, int count)
{
    qplugin::Services* services = gServices.load();
    qplugin::Instance* object = gHostObject.load();
    if (!services || !object)
        return false;
    qplugin::MethodHandle method = services->findMethod(object, declaration);
    if (!method)
        return false;
    qplugin::Value result;
    return services->callMethod(object, method, args, count, result) == qplugin::kOk;
}

int32_t integerCallback(const char* declaration, int32_t id, int32_t preset)
{
    qplugin::Value args[2] = {qplugin::Value::ofInteger(id), qplugin::Value::ofInteger(preset)};
    if (!callHost(declaration, args, 2))
        return preset;
    return args[1].asInt32();
}

} // namespace

void setHostServices(qplugin::Services* services) { gServices = services; }
qplugin::Services* hostServices() { return gServices.load(); }
void setHostObject(qplugin::Instance* object) { gHostObject = object; }
qplugin::Instance* hostObject() { return gHostObject.load(); }

int32_t HqA_GetPrefsVal(int32_t id) { return integerCallback(kGetPrefsVal, id, -999); }
int32_t HqA_GetIntegerVal(int32_t id) { return integerCallback(kGetIntegerVal, id, -666); }

std::string HqA_GetStringVal(int32_t id)
{
    // The placeholder is one zero byte; the host replaces it or leaves it.
    qplugin::Value args[2] = {qplugin::Value::ofInteger(id), qplugin::Value::ofString(std::string(1, '\0'))};
    if (!callHost(kGetStringVal, args, 2))
        return {};
    return args[1].asCString();
}

void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                      int32_t fatal, int32_t infoID)
{
    qplugin::Value args[6] = {qplugin::Value::ofString(message), qplugin::Value::ofInteger(err),
                              qplugin::Value::ofString(file),    qplugin::Value::ofInteger(line),
                              qplugin::Value::ofInteger(fatal),  qplugin::Value::ofInteger(infoID)};
    callHost(kDisplayError, args, 6);
}

void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID)
{
    qplugin::Value args[6] = {qplugin::Value::ofInteger(id),    qplugin::Value::ofInteger(err),
                              qplugin::Value::ofString(file),   qplugin::Value::ofInteger(line),
                              qplugin::Value::ofInteger(fatal), qplugin::Value::ofInteger(infoID)};
    callHost(kDisplayStrError, args, 6);
}

void DisplayError(const char* message, uint32_t err, const char* file, int32_t line, uint8_t fatal,
                  uint32_t infoID)
{
    HqA_DisplayError(message ? message : "", static_cast<int32_t>(err), file ? file : "", line, fatal,
                     static_cast<int32_t>(infoID));
}

void DisplayStrError(int32_t id, uint32_t err, const char* file, int32_t line, uint8_t fatal, uint32_t infoID)
{
    HqA_DisplayStrError(id, static_cast<int32_t>(err), file ? file : "", line, fatal,
                        static_cast<int32_t>(infoID));
}

const char* GetStringC(int32_t id)
{
    static char buffer[2048];
    const std::string text = HqA_GetStringVal(id);
    const std::size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

} // namespace probex
