#pragma once
// Calls back into the program that loaded the plug-in: settings, integers and texts
// by numeric id, and error reports. The host hands over an object whose methods are
// found by their declaration strings at every call, so a host may implement any of
// them or none; a missing object or method gives the default answer.

#include <cstdint>
#include <string>

namespace qplugin {
class Instance;
class Services;
} // namespace qplugin

namespace probex {

// The runtime's services, kept by the plug-in's entry.
void setHostServices(qplugin::Services* services);
qplugin::Services* hostServices();

// The host object. It is kept without a reference of its own: the host keeps it
// alive while the plug-in may call it. A later call replaces it.
void setHostObject(qplugin::Instance* object);
qplugin::Instance* hostObject();

int32_t HqA_GetPrefsVal(int32_t id);   // -999 when unanswered
int32_t HqA_GetIntegerVal(int32_t id); // -666 when unanswered
std::string HqA_GetStringVal(int32_t id); // empty when unanswered
void HqA_DisplayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                      int32_t fatal, int32_t infoID);
void HqA_DisplayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID);

// The reporting forms the models use; file is the reporting source unit (null
// gives the empty text).
void DisplayError(const char* message, uint32_t err, const char* file, int32_t line, uint8_t fatal,
                  uint32_t infoID);
void DisplayStrError(int32_t id, uint32_t err, const char* file, int32_t line, uint8_t fatal, uint32_t infoID);

// The host's own message box for errors: looks up the host global method
// "MsgBox( m as String, b as Integer, t as String ) as Integer" and, when the host
// offers it, shows "err=<code> (<code as 8 hex digits>), file=<unit>, line=<line>.
// <message>." with button value 64 (a note with OK). Without that method nothing
// is shown. No operation of the plug-in calls these; they are there for the hosts' tools.
inline constexpr const char* kHostMsgBox = "MsgBox( m as String, b as Integer, t as String ) as Integer";
void DisplayErrorXXX(const char* message, uint32_t err, const char* file, int32_t line, uint8_t fatal,
                     uint32_t infoID);
// DisplayError with the host's text for id.
void DisplayStrErrorXXX(int32_t id, uint32_t err, const char* file, int32_t line, uint8_t fatal, uint32_t infoID);

// The host's text for id in a shared 2048-byte buffer that the next call overwrites.
const char* GetStringC(int32_t id);

// Host text ids of the sensor plug-in's error reports.
enum SensorTextId : int32_t {
    kTextCalibrationFailed = 14, // selecting a calibration type or reading a flag failed
    kTextMeasurementFailed = 21,
    kTextStartupFailed = 34,
};

} // namespace probex
