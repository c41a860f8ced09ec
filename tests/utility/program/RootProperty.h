#pragma once
// The root window's properties of an X server as any X client reads them (Xlib
// directly), so that a test sees what the programs published, not what they think.

#include <optional>
#include <string>

// The bytes of an 8-bit property of the root window; none when it is not there.
std::optional<std::string> ReadRootProperty(const std::string& display, const char* name);
// Deletes the property, as another program may.
void RemoveRootProperty(const std::string& display, const char* name);
// Sets the property to CARDINAL bytes, as another program publishing a profile does.
bool WriteRootProperty(const std::string& display, const char* name, const std::string& bytes);
