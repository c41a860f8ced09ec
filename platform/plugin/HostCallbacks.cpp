/*
 * Packs the arguments of each host callback into Values, in the order its declaration lists them,
 * and sends them through call(). ByRef answers are read from args[1], not from result.
 */
#include "platform/plugin/HostCallbacks.h"

#include "platform/plugin/PluginApi.h"

namespace qplugin {

// Each pointer is loaded once, so a setObject meanwhile cannot pair one object's method with
// another object. A status other than kOk counts as unanswered too.
bool HostCallbacks::call(const char* declaration, Value* args, int count, Value& result) const
{
    Services* services = services_.load();
    Instance* object = object_.load();
    if (!services || !object)
        return false;
    const MethodHandle method = services->findMethod(object, declaration);
    if (!method)
        return false;
    return services->callMethod(object, method, args, count, result) == kOk;
}

int32_t HostCallbacks::askInteger(const char* declaration, int32_t id, int32_t preset) const
{
    // The variable starts as preset, so a host that leaves it untouched also yields preset.
    Value args[2] = {Value::ofInteger(id), Value::ofInteger(preset)};
    Value result;
    if (!call(declaration, args, 2, result))
        return preset;
    return args[1].asInt32();
}

std::string HostCallbacks::askString(int32_t id, const std::string& placeholder) const
{
    Value args[2] = {Value::ofInteger(id), Value::ofString(placeholder)};
    Value result;
    // Unanswered gives an empty text, not the placeholder.
    if (!call(kGetStringVal, args, 2, result))
        return {};
    return args[1].asCString();
}

void HostCallbacks::displayError(const std::string& message, int32_t err, const std::string& file, int32_t line,
                                 int32_t fatal, int32_t infoID) const
{
    Value args[6] = {Value::ofString(message), Value::ofInteger(err),   Value::ofString(file),
                     Value::ofInteger(line),   Value::ofInteger(fatal), Value::ofInteger(infoID)};
    Value result;
    // The outcome is dropped: without a host object the report goes nowhere.
    call(kDisplayError, args, 6, result);
}

void HostCallbacks::displayStrError(int32_t id, int32_t err, const std::string& file, int32_t line, int32_t fatal,
                                    int32_t infoID) const
{
    // Differs from displayError in its first argument, an integer id instead of the text.
    Value args[6] = {Value::ofInteger(id),   Value::ofInteger(err),   Value::ofString(file),
                     Value::ofInteger(line), Value::ofInteger(fatal), Value::ofInteger(infoID)};
    Value result;
    call(kDisplayStrError, args, 6, result);
}

} // namespace qplugin
