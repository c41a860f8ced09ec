#pragma once
// The name a screen gives its display, as the browser shows it for a display that
// has no usable name of its own.

#include <QString>

namespace ProfileOps {

// The screen's own name, except that the built-in panel's generic name becomes
// "Color LCD" (no computer model names the panel here); "" stays "".
QString ShownScreenName(const QString& localizedName);

} // namespace ProfileOps
