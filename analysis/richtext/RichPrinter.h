#pragma once
// Prints a Document page by page onto a paged device (a printer or a PDF
// writer). After drawing a page's content the loop raises the page-drawn hook
// with the page's painter, so that the caller can draw a header and footer.

#include "analysis/richtext/RichDocument.h"

#include <QMarginsF>
#include <QSize>
#include <QSizeF>

#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace richtext {

struct PageDrawnEvent {
    int page = 0;          // index from 0
    bool printing = false; // false while the page is drawn on screen
    double scale = 1.0;    // surface pixels per point (printer dpi / 72 while printing)
    QSize surface;         // the page's drawing surface in pixels; while printing, the printable area
};

// What a printer cannot print at the paper's edges when it tells less: a sixth of
// an inch (about 4.2 mm) on every side, the common hardware margin of office
// printers. A PDF file has no margin of its own but is printed on such a printer.
inline constexpr double kLeastHardwareMarginPoints = 12.0;
using PageDrawnHook = std::function<void(QPainter&, const PageDrawnEvent&)>;

// Pages firstPage to lastPage (from 1; -1 or 0 for "from the first" and "to the
// last"), limited to the pages the document has. The device's page size is set
// to the document's paper (kept as it is when it has that size already) with no
// margins of its own (the document's margins apply). Answers the number of pages
// printed; std::runtime_error when the device cannot be painted on.
int printDocument(const Document& document, QPagedPaintDevice& device, int firstPage, int lastPage,
                  const PageDrawnHook& pageDrawn);

// The paper of the device's page layout in inches, turned as its orientation turns it.
QSizeF devicePaperInches(const QPagedPaintDevice& device);

// The margins the device cannot print on, in points: its page layout's minimum
// margins, each at least kLeastHardwareMarginPoints.
QMarginsF deviceHardwareMargins(const QPagedPaintDevice& device);

} // namespace richtext
