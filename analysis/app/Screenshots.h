#pragma once
// The display-analysis program's screenshot table (--screenshots <folder>); see
// shared/ui/Screenshots.h.

#include "shared/ui/Screenshots.h"

#include <vector>

namespace tarselshots {

const std::vector<qui::ScreenshotRow>& screenshotTable();

} // namespace tarselshots
