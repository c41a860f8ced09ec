#pragma once
// A text that goes into a log, or is shown as a log's line, is one line: a field
// that comes from outside (a display's name from its record, a file name) could
// otherwise hold a newline and write lines of its own. Control characters are shown
// as escapes instead, the way a careful terminal shows them.

#include <QString>

namespace quello::texts {

// "\n", "\r", "\t", "\e" for those; "\xNN" for the other C0 controls, DEL and the C1
// controls; "\u2028" and "\u2029" for the line and paragraph separators. Everything
// else stays as it is.
QString VisibleControls(const QString& text);

} // namespace quello::texts
