/*
 * Forwards settings queries and error reports to the host through one shared callbacks object,
 * which holds the runtime's services and the host object. Both have to be handed over before a
 * query can get a real answer. The reports taking C strings turn null texts into empty ones and
 * pass on to the std::string forms, while the message box bypasses the callbacks object and calls
 * a global host method through the services.
 */
#include "plugins/sensor/base/HostCallbacks.h"

#include "platform/plugin/HostCallbacks.h"

#include "platform/plugin/PluginApi.h"

#include <cstdio>
#include <cstring>

namespace probex {

namespace {

// Built on first use, so it exists whenever the plug-in's entry first stores the services,
// whatever the order of static initialisation.
qplugin::HostCallbacks& host()
{
    static qplugin::HostCallbacks callbacks;
    return callbacks;
}

} // namespace

void setHostServices(qplugin::Services* services) { host().setServices(services); }
qplugin::Services* hostServices() { return host().services(); }
void setHostObject(qplugin::Instance* object) { host().setObject(object); }
qplugin::Instance* hostObject() { return host().object(); }

// A host that really answers -999 cannot be told from one that does not answer; the same holds for
// -666 below.
int32_t HqA_GetPrefsVal(int32_t id) { return host().askInteger(qplugin::HostCallbacks::kGetPrefsVal, id, -999); }
int32_t HqA_GetIntegerVal(int32_t id) { return host().askInteger(qplugin::HostCallbacks::kGetIntegerVal, id, -666); }

std::string HqA_GetStringVal(int32_t id)
{
    // The placeholder is one zero byte; the host replaces it or leaves it.
    return host().askString(id, std::string(1, '\0'));
}

void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                      int32_t fatal, int32_t infoID)
{
    host().displayError(message, err, file, line, fatal, infoID);
}

void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID)
{
    host().displayStrError(id, err, file, line, fatal, infoID);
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

void DisplayErrorXXX(const char* message, uint32_t err, const char* file, int32_t line, uint8_t, uint32_t)
{
    qplugin::Services* services = hostServices();
    if (!services)
        return;
    const qplugin::MethodHandle msgBox = services->findGlobalMethod(kHostMsgBox);
    if (!msgBox)
        return;
    // Longer reports are cut to 1023 characters. Code 65538 appears as "err=65538 (00010002)".
    char text[1024];
    std::snprintf(text, sizeof text, "err=%d (%08X), file=%s, line=%d. %s.", static_cast<int>(err),
                  static_cast<unsigned>(err), file ? file : "", static_cast<int>(line), message ? message : "");
    qplugin::Value args[3] = {qplugin::Value::ofString(text), qplugin::Value::ofInteger(64),
                              qplugin::Value::ofString("")};
    qplugin::Value result;
    services->callMethod(nullptr, msgBox, args, 3, result);
}

// Takes the host's ordinary error path, not the message box. DisplayError copies the text into a
// string before calling the host, so a later overwrite of the shared buffer cannot change the
// report.
void DisplayStrErrorXXX(int32_t id, uint32_t err, const char* file, int32_t line, uint8_t fatal, uint32_t infoID)
{
    DisplayError(GetStringC(id), err, file, line, fatal, infoID);
}

const char* GetStringC(int32_t id)
{
    static char buffer[2048];
    const std::string text = HqA_GetStringVal(id);
    // One byte is kept for the terminator, so at most 2047 bytes of the text survive.
    const std::size_t n = text.size() < sizeof buffer - 1 ? text.size() : sizeof buffer - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

} // namespace probex
