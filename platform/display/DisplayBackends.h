#pragma once
// Internal to the display services: what the factory needs of the back ends.

#include "platform/display/DisplayServices.h"

#include <memory>

namespace qdisplay::detail {

// A RandR back end without a server: no displays. The real machine without X still
// gets working (empty) display services rather than a silent switch to the virtual world.
std::unique_ptr<DisplayServices> createDisconnectedRandR();

} // namespace qdisplay::detail
