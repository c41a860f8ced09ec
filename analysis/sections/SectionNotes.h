#pragma once
// The notes a section shows instead of a chart whose data is too short to draw.

#include <QString>

namespace SectionNotes {

inline QString TooFewToneSteps() { return QStringLiteral("Too few steps to evaluate the tone response."); }
inline QString TooFewUniformityCells() { return QStringLiteral("Too few measured areas to evaluate the uniformity."); }
inline QString NoColorPatches() { return QStringLiteral("No color patches were measured."); }

} // namespace SectionNotes
