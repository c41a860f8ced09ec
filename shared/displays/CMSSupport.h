#pragma once
// The current profile of the display a calibration object stands for.

#include "shared/displays/DisplayObject.h"

#include <QString>

namespace CMSSupport {

// The profile file's name without a final ".icc" or ".icm" (any letter case) and
// that extension with its dot; a file with another extension keeps its whole
// name and an empty extension. "unknown" and "" when the display has no profile.
void GetProfileName(DisplayInfo::DisplayObject& display, QString& name, QString& extension);

// The full path of the display's current profile file; "unknown" when it has none.
void GetProfilePath(DisplayInfo::DisplayObject& display, QString& path);

} // namespace CMSSupport
