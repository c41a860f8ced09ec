#pragma once
// The utility's screenshot table (--screenshots <folder>); see shared/ui/Screenshots.h.

#include "shared/ui/Screenshots.h"

#include <vector>

namespace utilityshots {

const std::vector<qui::ScreenshotRow>& screenshotTable();

} // namespace utilityshots
