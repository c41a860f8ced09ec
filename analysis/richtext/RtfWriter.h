#pragma once
// Writes a Document as RTF: the page size and margins in twips, one \par per
// paragraph with its space before and left margin, text runs with their font
// and size (half-points), \page for a page-break paragraph, and pictures as
// embedded PNG (\pict\pngblip). Text is escaped: \ { } are quoted, characters
// outside ASCII are written as {\uN?} (N the signed 16-bit code unit), tabs and
// line breaks become \tab and \line, and other control characters are dropped.

#include "analysis/richtext/RichDocument.h"

#include <QByteArray>

namespace richtext {

QByteArray writeRtf(const Document& document);

// The escaped form of a text for an RTF body or font table.
QByteArray rtfEscape(const QString& text);

} // namespace richtext
