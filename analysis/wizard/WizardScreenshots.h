#pragma once
// The main window and the guidance and patch windows in the screenshot mode:
// the start page and one page of each test, every guidance window, the target
// window and the patch window in its three pictures.

#include "shared/ui/Screenshots.h"

#include <vector>

namespace wizard {

std::vector<qui::ScreenshotRow> ScreenshotRows();

} // namespace wizard
