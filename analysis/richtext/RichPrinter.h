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
class QPaintDevice;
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
// The room (points) that the page-drawn hook's header and footer take at the top
// and the bottom of the printed area, on the device at the print's scale.
using PageBandsHook = std::function<QMarginsF(const QPaintDevice& device, double scale)>;

// Pages firstPage to lastPage (from 1; -1 or 0 for "from the first" and "to the
// last"), limited to the pages the document has. The device's page size is set
// to the document's paper (kept as it is when it has that size already). Nothing
// is printed outside the printed area (devicePrintMargins); the page-drawn hook
// draws on that area, and the body is laid out inside it below and above the
// hook's bands and no nearer the edge than the document's margins. Answers the
// number of pages printed; std::runtime_error when the device cannot be painted on.
int printDocument(const Document& document, QPagedPaintDevice& device, int firstPage, int lastPage,
                  const PageDrawnHook& pageDrawn, const PageBandsHook& bands = {});

// The paper of the device's page layout in inches, turned as its orientation turns it.
QSizeF devicePaperInches(const QPagedPaintDevice& device);

// The margins the device cannot print on, in points: its page layout's minimum
// margins, each at least kLeastHardwareMarginPoints.
QMarginsF deviceHardwareMargins(const QPagedPaintDevice& device);

// The margins of the printed area, in points: the margins of the device's page
// layout (Page Setup's), each at least the hardware margin.
QMarginsF devicePrintMargins(const QPagedPaintDevice& device);

} // namespace richtext
