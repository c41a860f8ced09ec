/*
 * Passes the plug-in's questions and error reports to one shared host object and turns its replies
 * into C strings and integers. The HqA_ functions call that object directly; the plain-named ones
 * wrap them, replacing null text with empty text and casting to the signed types the host side
 * takes. HqA_SetServices and HqA_SetObject come first, since the other calls work through what
 * they store.
 */
#include "plugins/calibration/host/HostCallbacks.h"

#include "platform/plugin/HostCallbacks.h"
#include "platform/plugin/PluginApi.h"

#include <algorithm>
#include <cstring>

namespace curvant {

namespace {

qplugin::HostCallbacks& host()
{
    // Built on first use, so a call made during another file's static initialisation still finds a
    // constructed object.
    static qplugin::HostCallbacks callbacks;
    return callbacks;
}

char gTextBuffer[2048];

constexpr const char* kProfileName = "ProfileName_( ByRef name As String ) As Integer";

void copyOut(const std::string& text, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return;
    // Going through c_str() ends the text at its first zero byte, so the length below matches what
    // a C reader sees.
    const std::string t(text.c_str());
    // One byte stays reserved for the terminator: a 256-byte buffer takes at most 255 bytes of
    // text.
    const std::size_t n = std::min(t.size(), outSize - 1);
    std::memcpy(out, t.data(), n);
    out[n] = '\0';
}

} // namespace

void HqA_SetServices(qplugin::Services* services) { host().setServices(services); }
qplugin::Services* HqA_Services() { return host().services(); }
void HqA_SetObject(qplugin::Instance* object) { host().setObject(object); }
qplugin::Instance* HqA_GetObject() { return host().object(); }

int32_t HqA_GetPrefsVal(int32_t id) { return host().askInteger(qplugin::HostCallbacks::kGetPrefsVal, id, -999); }
int32_t HqA_GetIntegerVal(int32_t id) { return host().askInteger(qplugin::HostCallbacks::kGetIntegerVal, id, -666); }

std::string HqA_GetStringVal(int32_t id) { return host().askString(id, std::string()); }

char* HqA_GetStringVal(int32_t id, char* out, std::size_t outSize)
{
    copyOut(HqA_GetStringVal(id), out, outSize);
    return out;
}

void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                      int32_t infoID)
{
    host().displayError(message, err, file, line, fatal, infoID);
}

void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID)
{
    host().displayStrError(id, err, file, line, fatal, infoID);
}

int32_t HqA_ProfileName(char* name)
{
    if (!name)
        return -1;
    // strnlen stops at 255, so a name that fills its buffer without a terminator is not read past
    // the end. The parameter is ByRef: the host's new name comes back in args[0], not in result.
    qplugin::Value args[1] = {qplugin::Value::ofString(std::string(name, strnlen(name, 255)))};
    qplugin::Value result;
    if (!host().call(kProfileName, args, 1, result))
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
