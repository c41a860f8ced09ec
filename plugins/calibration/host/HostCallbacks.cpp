#include "plugins/calibration/host/HostCallbacks.h"

#include "platform/plugin/PluginApi.h"

#include <algorithm>
#include <cstring>

namespace curvant {

namespace {

qplugin::Services* gServices = nullptr;
qplugin::Instance* gHost = nullptr;
char gTextBuffer[2048];

constexpr const char* kGetPrefsVal = "GetPrefsVal_( ID As Integer, ByRef val As Integer )";
constexpr const char* kGetIntegerVal = "GetIntegerVal_( ID As Integer, ByRef val As Integer )";
constexpr const char* kGetStringVal = "GetStringVal_( ID As Integer, ByRef val As String )";
constexpr const char* kDisplayError = "DisplayError_( message As String, err As Integer, file As String, line As "
                                      "Integer, fatal As Integer, infoID As Integer )";
constexpr const char* kDisplayStrError = "DisplayStrError_( ID As Integer, err As Integer, file As String, line As "
                                         "Integer, fatal As Integer, infoID As Integer )";
constexpr const char* kProfileName = "ProfileName_( ByRef name As String ) As Integer";

// The host's method by its declaration, looked up at every call; a missing host and a
// missing method are alike.
bool callHost(const char* declaration, qplugin::Value* args, int argCount, qplugin::Value& result)
{
    if (!gServices || !gHost)
        return false;
    qplugin::MethodHandle m = gServices->findMethod(gHost, declaration);
    if (!m)
        return false;
    return gServices->callMethod(gHost, m, args, argCount, result) == qplugin::kOk;
}

int32_t askInteger(const char* declaration, int32_t id, int32_t preset)
{
    qplugin::Value args[2] = {qplugin::Value::ofInteger(id), qplugin::Value::ofInteger(preset)};
    qplugin::Value result;
    if (!callHost(declaration, args, 2, result))
        return preset;
    return args[1].asInt32();
}

void copyOut(const std::string& text, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    const std::string t(text.c_str());
    const std::size_t n = std::min(t.size(), outSize - 1);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
}

} // namespace

void HqA_SetServices(qplugin::Services* services) { gServices = services; }
qplugin::Services* HqA_Services() { return gServices; }
void HqA_SetObject(qplugin::Instance* host) { gHost = host; }
qplugin::Instance* HqA_GetObject() { return gHost; }

int32_t HqA_GetPrefsVal(int32_t id) { return askInteger(kGetPrefsVal, id, -999); }
int32_t HqA_GetIntegerVal(int32_t id) { return askInteger(kGetIntegerVal, id, -666); }

std::string HqA_GetStringVal(int32_t id)
{
    qplugin::Value args[2] = {qplugin::Value::ofInteger(id), qplugin::Value::ofString(std::string())};
    qplugin::Value result;
    if (!callHost(kGetStringVal, args, 2, result))
        return {};
    return args[1].asCString();
}

char* HqA_GetStringVal(int32_t id, char* out, std::size_t outSize)
{
    copyOut(HqA_GetStringVal(id), out, outSize);
    return out;
}

void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                      int32_t infoID)
{
    qplugin::Value args[6] = {qplugin::Value::ofString(message), qplugin::Value::ofInteger(err),
                              qplugin::Value::ofString(file),    qplugin::Value::ofInteger(line),
                              qplugin::Value::ofInteger(fatal),  qplugin::Value::ofInteger(infoID)};
    qplugin::Value result;
    callHost(kDisplayError, args, 6, result);
}

void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID)
{
    qplugin::Value args[6] = {qplugin::Value::ofInteger(id),   qplugin::Value::ofInteger(err),
                              qplugin::Value::ofString(file),  qplugin::Value::ofInteger(line),
                              qplugin::Value::ofInteger(fatal), qplugin::Value::ofInteger(infoID)};
    qplugin::Value result;
    callHost(kDisplayStrError, args, 6, result);
}

int32_t HqA_ProfileName(char* name)
{
    if (!name)
        return -1;
    qplugin::Value args[1] = {qplugin::Value::ofString(std::string(name, strnlen(name, 255)))};
    qplugin::Value result;
    if (!callHost(kProfileName, args, 1, result))
        return -1;
    copyOut(args[0].asString(), name, 256);
    return result.asInt32();
}

void DisplayError(const char* message, uint32_t err, const char* file, int line, uint8_t fatal, uint32_t infoID)
{
    HqA_DisplayError(message ? message : "", int32_t(err), file ? file : "", line, fatal, int32_t(infoID));
}

void DisplayStrError(int id, uint32_t err, const char* file, int line, uint8_t fatal, uint32_t infoID)
{
    HqA_DisplayStrError(id, int32_t(err), file ? file : "", line, fatal, int32_t(infoID));
}

const char* GetStringC(int id)
{
    HqA_GetStringVal(id, gTextBuffer, sizeof gTextBuffer);
    return gTextBuffer;
}

void GetApplicationName(char* out, std::size_t outSize) { HqA_GetStringVal(1, out, outSize); }
void GetVersString(char* out, std::size_t outSize) { HqA_GetStringVal(2, out, outSize); }

} // namespace curvant
