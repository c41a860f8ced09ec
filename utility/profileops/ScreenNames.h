#pragma once
// The name a screen gives its display, as the browser shows it for a display that
// has no usable name of its own.

#include <QString>

namespace ProfileOps {

// The screen's own name by the suite's one rule for it (shared/displays), with
// the computer's model of the display platform; "" stays "".
QString ShownScreenName(const QString& localizedName);

} // namespace ProfileOps
