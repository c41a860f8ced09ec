#pragma once
// The profile browser for the screenshot mode: the window over a few sample profiles
// in a temporary profile folder, one of them selected.

#include <QString>

namespace ProfileBrowser {

// Saves <folder>/<name>.png; false when the picture could not be taken.
bool TakeBrowserScreenshot(const QString& folder, const char* name);

} // namespace ProfileBrowser
