#pragma once
// Lines the user reads that set right-to-left text (an Arabic date, a display
// named in Hebrew) among left-to-right words: without help the bidirectional
// algorithm joins a figure that follows the right-to-left text to it, and the
// line reads out of order ("created 3268 ,ص 1:16 ,2019/6/27 bytes", the size
// read as part of the date).

#include <QString>

namespace quello::texts {

// The field as a unit of its own in the line around it: between FIRST STRONG
// ISOLATE (U+2068) and POP DIRECTIONAL ISOLATE (U+2069) when it holds text that is
// set right to left (letters of a right-to-left script, Arabic-Indic digits or
// marks, a right-to-left mark), so that inside it reads in its own direction and
// nothing beside it is drawn into it. A field without such text is answered as it
// is: a line in a left-to-right language keeps its bytes.
QString Isolated(const QString& field);

} // namespace quello::texts
