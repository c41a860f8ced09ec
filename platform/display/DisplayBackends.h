#pragma once
// Internal to the display services: what the factory needs of the back ends.

#include "platform/display/DisplayServices.h"

#include <memory>
#include <string>

namespace qdisplay::detail {

// A RandR back end without a server: no displays. The real machine without X still
// gets working (empty) display services rather than a silent switch to the virtual world.
std::unique_ptr<DisplayServices> createDisconnectedRandR();

// RandR's notifications from the named X server on a connection of their own;
// null when the server cannot be opened.
std::unique_ptr<DisplayChangeWatch> watchRandRChanges(const std::string& xDisplayName, DisplayChangeHandler handler);

} // namespace qdisplay::detail
