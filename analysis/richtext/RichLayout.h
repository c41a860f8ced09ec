#pragma once
// Lays a Document out on pages and draws its pages. Layout works in points (1/72
// inch) from the top-left corner of the paper; drawing scales points to the
// surface's pixels. In page view every page has the document's page size and a
// page-break paragraph starts a new page; in normal view the document is one
// page as long as its content, and page breaks are not shown.

#include "analysis/richtext/RichDocument.h"

#include <QFont>
#include <QRectF>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace richtext {

// One placed piece: a laid-out paragraph's text lines, or one picture.
struct PlacedBlock {
    int page = 0;
    QRectF rect;                         // points, on the page
    std::shared_ptr<QTextLayout> text;   // lines placed relative to rect's top-left
    int firstLine = 0;                   // the lines of text this block shows
    int lineCount = 0;
    QImage picture;                      // when this block is a picture
    int paragraph = 0;                   // index of the paragraph it came from
};

class PageLayout {
public:
    PageLayout() = default;
    PageLayout(const Document& document, ViewMode mode);

    int pageCount() const { return mPageCount; }
    // The size of one page in points; in normal view the height of the content.
    QSizeF pageSize() const { return mPageSize; }
    const std::vector<PlacedBlock>& blocks() const { return mBlocks; }

    // Draws page `page` with scale pixels per point, its top-left corner at the
    // painter's origin; the background is not painted.
    void drawPage(QPainter& painter, int page, double scale) const;

private:
    void newPage();

    const Document* mDocument = nullptr;
    std::vector<PlacedBlock> mBlocks;
    QSizeF mPageSize;
    int mPageCount = 1;
    double mY = 0;
    double mTop = 0;
    double mBottom = 0;
    bool mPageHasContent = false;
};

// The font of a text run, sized in points.
QFont runFont(const Document& document, const TextRun& run);

} // namespace richtext
