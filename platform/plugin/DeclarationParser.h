#pragma once
// Internal to the plug-in runtime: pieces of declaration parsing shared by the
// registry and the value conversions.

#include "platform/plugin/PluginHost.h"

#include <optional>
#include <string>
#include <string_view>

namespace qplugin::detail {

std::string lower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string_view trim(std::string_view s);

// "X As Double" or "mName As Integer" (a structure field or a property).
std::optional<Parameter> parseField(std::string_view declaration);

// "kName = value" or "kName As Type = value".
struct ConstantText {
    std::string name;
    std::string typeName; // empty when not given
    std::string valueText;
};
std::optional<ConstantText> parseConstant(std::string_view declaration);

} // namespace qplugin::detail
