#pragma once
// A plug-in's side of the host callbacks: the program hands the plug-in a host
// object, and the plug-in asks it for settings, integers and texts by id and sends
// it error reports. Each method is looked up by its declaration at every call, so a
// host may implement any of them or none; a missing object or method gives the
// caller's default. Each plug-in keeps one of these of its own.

#include <atomic>
#include <cstdint>
#include <string>

namespace qplugin {

class Instance;
class Services;
class Value;

class HostCallbacks {
public:
    static constexpr const char* kGetPrefsVal = "GetPrefsVal_( ID As Integer, ByRef val As Integer )";
    static constexpr const char* kGetIntegerVal = "GetIntegerVal_( ID As Integer, ByRef val As Integer )";
    static constexpr const char* kGetStringVal = "GetStringVal_( ID As Integer, ByRef val As String )";
    static constexpr const char* kDisplayError = "DisplayError_( message As String, err As Integer, file As String, "
                                                 "line As Integer, fatal As Integer, infoID As Integer )";
    static constexpr const char* kDisplayStrError = "DisplayStrError_( ID As Integer, err As Integer, file As "
                                                    "String, line As Integer, fatal As Integer, infoID As Integer )";

    // The runtime's services, kept by the plug-in's entry.
    void setServices(Services* services) { services_ = services; }
    Services* services() const { return services_.load(); }
    // The host object, kept without a reference of its own: the host keeps it alive
    // while the plug-in may call it. A later call replaces it.
    void setObject(Instance* object) { object_ = object; }
    Instance* object() const { return object_.load(); }

    // Calls the host's method when both the object and the method exist; false otherwise.
    bool call(const char* declaration, Value* args, int count, Value& result) const;
    // The ByRef integer answer of an (id, ByRef val) method, or preset when unanswered.
    int32_t askInteger(const char* declaration, int32_t id, int32_t preset) const;
    // The ByRef text answer of GetStringVal_, up to its first zero byte; empty when
    // unanswered. placeholder is what the variable holds when handed over.
    std::string askString(int32_t id, const std::string& placeholder) const;
    void displayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                      int32_t fatal, int32_t infoID) const;
    void displayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                         int32_t infoID) const;

private:
    std::atomic<Services*> services_{nullptr};
    std::atomic<Instance*> object_{nullptr};
};

} // namespace qplugin
