#include "analysis/richtext/RichPrinter.h"

#include "analysis/richtext/RichLayout.h"

#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace richtext {

int printDocument(const Document& document, QPagedPaintDevice& device, int firstPage, int lastPage,
                  const PageDrawnHook& pageDrawn, const PageBandsHook& bands)
{
    // A device that has the paper already keeps its page size as chosen (its name
    // and orientation); a fresh size made from inches would only approximate it.
    const QSizeF paper = devicePaperInches(device);
    // Read before the margins are cleared: the layout holds the user's margins
    // and, for a printer, its hardware margins as the minimum.
    const QMarginsF area = devicePrintMargins(device);
    constexpr double kHalfPoint = 0.5 / 72;
    if (std::abs(paper.width() - document.page.width) > kHalfPoint
        || std::abs(paper.height() - document.page.height) > kHalfPoint)
        device.setPageSize(QPageSize(QSizeF(document.page.width, document.page.height), QPageSize::Inch));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));

    const double scale = device.logicalDpiX() / 72.0;
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    // The body stands inside the printed area, below and above the bands the
    // caller draws its header and footer in, and never closer to the edge than
    // the document's own margins.
    const QMarginsF band = bands ? bands(device, scale) : QMarginsF();
    Document laidOut = document;
    PageSetup& page = laidOut.page;
    page.leftMargin = std::max(page.leftMargin, (area.left() + band.left()) / 72);
    page.topMargin = std::max(page.topMargin, (area.top() + band.top()) / 72);
    page.rightMargin = std::max(page.rightMargin, (area.right() + band.right()) / 72);
    page.bottomMargin = std::max(page.bottomMargin, (area.bottom() + band.bottom()) / 72);
    const PageLayout layout(laidOut, ViewMode::Page);
    const int first = std::max(1, firstPage);
    const int last = lastPage <= 0 ? layout.pageCount() : std::min(lastPage, layout.pageCount());
    if (first > last)
        return 0;

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error("the printer cannot be drawn on");
    // The printed area in device pixels, its edges rounded inwards.
    const int left = static_cast<int>(std::ceil(area.left() * dpiX / 72));
    const int top = static_cast<int>(std::ceil(area.top() * dpiY / 72));
    const int right = static_cast<int>(std::floor((document.page.width * 72 - area.right()) * dpiX / 72));
    const int bottom = static_cast<int>(std::floor((document.page.height * 72 - area.bottom()) * dpiY / 72));
    const QSize surface(std::max(1, right - left), std::max(1, bottom - top));
    int printed = 0;
    for (int number = first; number <= last; ++number) {
        if (printed > 0 && !device.newPage()) {
            painter.end();
            throw std::runtime_error("the printer did not take a new page");
        }
        layout.drawPage(painter, number - 1, scale);
        if (pageDrawn) {
            painter.save();
            painter.translate(left, top);
            painter.setClipRect(QRect(QPoint(0, 0), surface));
            pageDrawn(painter, PageDrawnEvent{number - 1, true, scale, surface});
            painter.restore();
        }
        ++printed;
    }
    if (!painter.end())
        throw std::runtime_error("the printer did not finish the document");
    return printed;
}

QSizeF devicePaperInches(const QPagedPaintDevice& device)
{
    return device.pageLayout().fullRect(QPageLayout::Point).size() / 72.0;
}

QMarginsF deviceHardwareMargins(const QPagedPaintDevice& device)
{
    QPageLayout least = device.pageLayout();
    least.setMode(QPageLayout::FullPageMode);
    least.setMargins(device.pageLayout().minimumMargins());
    const QMargins points = least.marginsPoints();
    const double m = kLeastHardwareMarginPoints;
    return QMarginsF(std::max<double>(points.left(), m), std::max<double>(points.top(), m),
                     std::max<double>(points.right(), m), std::max<double>(points.bottom(), m));
}

QMarginsF devicePrintMargins(const QPagedPaintDevice& device)
{
    const QMarginsF hardware = deviceHardwareMargins(device);
    const QMarginsF chosen = device.pageLayout().margins(QPageLayout::Point);
    return QMarginsF(std::max(hardware.left(), chosen.left()), std::max(hardware.top(), chosen.top()),
                     std::max(hardware.right(), chosen.right()), std::max(hardware.bottom(), chosen.bottom()));
}

} // namespace richtext
