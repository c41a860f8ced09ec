#pragma once
// Settings, texts and error reports that the calibration plug-in asks of the program
// that loaded it. The program hands over a host object (HqA_SetObject); every
// callback looks the host's method up by its declaration at each call, so a host
// may implement any subset. Without a host object or method each callback answers
// its default: settings -999, integers -666, empty texts, no report.

#include <cstdint>
#include <string>

namespace qplugin {
class Instance;
class Services;
} // namespace qplugin

namespace curvant {

// The runtime services handed to the plug-in's entry; the callbacks need them to
// find and call the host's methods.
void HqA_SetServices(qplugin::Services* services);
qplugin::Services* HqA_Services();

// Stores the host object. No reference is taken: the host keeps it alive.
void HqA_SetObject(qplugin::Instance* host);
qplugin::Instance* HqA_GetObject();

int32_t HqA_GetPrefsVal(int32_t id);
int32_t HqA_GetIntegerVal(int32_t id);
// Fills out (cleared first) with the host's text, up to its first zero byte and at
// most outSize - 1 bytes.
char* HqA_GetStringVal(int32_t id, char* out, std::size_t outSize);
std::string HqA_GetStringVal(int32_t id);
void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                      int32_t fatal, int32_t infoID);
void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID);
// name: a buffer of 256 bytes. Answers -1 without a host.
int32_t HqA_ProfileName(char* name);

// Reports used by the plug-in's own code. A null file gives the empty file string.
void DisplayError(const char* message, uint32_t err, const char* file, int line, uint8_t fatal, uint32_t infoID);
void DisplayStrError(int id, uint32_t err, const char* file, int line, uint8_t fatal, uint32_t infoID);

// The host's text for id in a shared 2048-byte buffer that the next call overwrites.
const char* GetStringC(int id);
void GetApplicationName(char* out, std::size_t outSize);
void GetVersString(char* out, std::size_t outSize);

// Host ids used across the plug-in.
inline constexpr int32_t kHostSettingAdaptation = 0;
inline constexpr int32_t kHostSettingProfileVersion = 1;

} // namespace curvant
