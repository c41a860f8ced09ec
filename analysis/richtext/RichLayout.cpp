/*
 * Breaks a document's paragraphs into lines and pages, and replays the result onto a painter. The
 * PageLayout constructor does all the measuring: it walks the paragraphs once, moves mY down the
 * current page and records a PlacedBlock for each stretch of lines or picture that lands on a
 * page. drawPage then only picks out the blocks of the page asked for. The layout keeps a pointer
 * to the document and reads its text colour while drawing, so the document has to outlive it.
 */
#include "analysis/richtext/RichLayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {

constexpr double kPointsPerInch = 72.0;

// Text is laid out on a surface of 72 pixels per inch, so that a layout pixel is
// a point whatever the screen.
QPaintDevice* pointDevice()
{
    // Static because callers are handed its address; the resolution is set once, before anything
    // is measured against it.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        setResolution(image, kPointsPerInch);
        return image;
    }();
    return &device;
}

} // namespace

// An empty font name or a size of 0 is resolved here, at layout time, so a changed document
// default shows after the next layout. A default TextRun therefore gives the plain default font,
// which the constructor uses to size empty paragraphs.
QFont runFont(const Document& document, const TextRun& run)
{
    QFont font(run.fontName.isEmpty() ? document.defaultFont : run.fontName);
    font.setPointSizeF(run.fontSize > 0 ? run.fontSize : document.defaultFontSize);
    font.setBold(run.bold);
    font.setItalic(run.italic);
    return font;
}

PageLayout::PageLayout(const Document& document, ViewMode mode) : mDocument(&document)
{
    const PageSetup& page = document.page;
    const double paperWidth = page.width * kPointsPerInch;
    const double left = page.leftMargin * kPointsPerInch;
    // At least one point remains, so that margins using up the whole paper cannot give a zero or
    // negative line width. Paper 8.5 inches wide with one-inch side margins gives 6.5 * 72 = 468.
    const double contentWidth = std::max(1.0, page.printableWidth() * kPointsPerInch);
    mTop = page.topMargin * kPointsPerInch;
    // Normal view puts the bottom out of reach, so the overflow tests below serve both modes and
    // never break a page there.
    mBottom = mode == ViewMode::Page ? (page.height - page.bottomMargin) * kPointsPerInch : 1e300;
    mY = mTop;

    const auto& paragraphs = document.paragraphs();
    for (int index = 0; index < static_cast<int>(paragraphs.size()); ++index) {
        const Paragraph& paragraph = paragraphs[index];
        // A break is dropped while the page holds nothing, so one at the start of the document, or
        // two in a row, leave no blank page.
        if (paragraph.pageBreak && mode == ViewMode::Page && mPageHasContent)
            newPage();
        mY += paragraph.spaceBefore * kPointsPerInch;
        const double indent = paragraph.leftMargin * kPointsPerInch;
        const double width = std::max(1.0, contentWidth - indent);

        // Text runs of a paragraph form one layout; pictures stand on lines of their own.
        QString text;
        QVector<QTextLayout::FormatRange> formats;
        QFont firstFont;
        bool haveText = false;
        for (const ParagraphItem& item : paragraph.items) {
            const auto* run = std::get_if<TextRun>(&item);
            if (!run)
                continue;
            QTextLayout::FormatRange range;
            // Taken before the run's text is appended, so the ranges follow each other without
            // gaps: runs of 5 and 3 characters start at 0 and 5.
            range.start = text.size();
            range.length = run->text.size();
            range.format.setFont(runFont(document, *run));
            if (run->color.isValid())
                range.format.setForeground(run->color);
            if (!haveText)
                firstFont = range.format.font();
            haveText = true;
            formats.push_back(range);
            text += run->text;
        }
        if (haveText) {
            // QTextLayout breaks a line at the separator, not at a newline. One character replaces
            // one, so the format ranges already collected still match the text.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            auto layout = std::make_shared<QTextLayout>(text, firstFont, pointDevice());
            layout->setFormats(formats);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setAlignment(paragraph.alignment == Alignment::Center  ? Qt::AlignHCenter
                                : paragraph.alignment == Alignment::Right ? Qt::AlignRight
                                                                           : Qt::AlignLeft);
            layout->setTextOption(option);
            layout->beginLayout();
            double y = 0;
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, y));
                y += line.height();
            }
            layout->endLayout();
            // Place line by line, moving to a new page where a line does not fit.
            int first = 0;
            while (first < layout->lineCount()) {
                double top = layout->lineAt(first).y();
                int count = 0;
                while (first + count < layout->lineCount()) {
                    const QTextLine line = layout->lineAt(first + count);
                    // The first line on an empty page is taken even when it is too tall. Otherwise
                    // count would stay 0 and the outer loop would add pages without end.
                    if (mY + (line.y() + line.height() - top) > mBottom && (count > 0 || mPageHasContent))
                        break;
                    ++count;
                }
                if (count == 0) {
                    newPage();
                    continue;
                }
                const QTextLine last = layout->lineAt(first + count - 1);
                const double height = last.y() + last.height() - top;
                PlacedBlock block;
                block.page = mPageCount - 1;
                // Lines keep the y they have in the whole paragraph, so the rectangle is moved up
                // by the y of the block's first line. If that is 28 and mY is 72, the rectangle
                // starts at 44 and the line is drawn at 44 + 28 = 72.
                block.rect = QRectF(left + indent, mY - top, width, height + top);
                block.text = layout;
                block.firstLine = first;
                block.lineCount = count;
                block.paragraph = index;
                mBlocks.push_back(block);
                mY += height;
                mPageHasContent = true;
                first += count;
            }
        }
        // Pictures go below all of the paragraph's text, whatever their place among its items.
        for (const ParagraphItem& item : paragraph.items) {
            const auto* picture = std::get_if<PictureItem>(&item);
            if (!picture)
                continue;
            double w = pictureWidthInches(*picture) * kPointsPerInch;
            double h = pictureHeightInches(*picture) * kPointsPerInch;
            // A picture wider than the space between the margins (or, on pages,
            // taller than a page's printable height) is scaled down as a whole, so
            // that nothing of it falls off the paper on any page size.
            const double fit = std::min({1.0, width / w, std::max(1.0, mBottom - mTop) / h});
            // In a space 468 points wide, a picture of 600 by 300 gets a fit of 0.78 and is placed
            // at 468 by 234. One with an empty side is left as it is.
            if (w > 0 && h > 0 && fit < 1.0) {
                w *= fit;
                h *= fit;
            }
            if (mY + h > mBottom && mPageHasContent)
                newPage();
            double x = left + indent;
            if (paragraph.alignment == Alignment::Center)
                x += std::max(0.0, (width - w) / 2);
            else if (paragraph.alignment == Alignment::Right)
                x += std::max(0.0, width - w);
            PlacedBlock block;
            block.page = mPageCount - 1;
            block.rect = QRectF(x, mY, w, h);
            block.picture = picture->image;
            block.paragraph = index;
            mBlocks.push_back(block);
            mY += h;
            mPageHasContent = true;
        }
        if (!haveText && !paragraph.hasPicture() && !paragraph.pageBreak) {
            // An empty paragraph takes one line of the default font.
            const QFontMetricsF metrics(runFont(document, TextRun{}), pointDevice());
            // Only the position moves; there is nothing to draw, so no block is recorded.
            mY += metrics.height();
        }
    }

    // The height in normal view is known only now, after the last paragraph has moved mY.
    if (mode == ViewMode::Page)
        mPageSize = QSizeF(paperWidth, page.height * kPointsPerInch);
    else
        mPageSize = QSizeF(paperWidth, mY + page.bottomMargin * kPointsPerInch);
}

// Clearing mPageHasContent is what lets an oversized line or picture be accepted on the fresh
// page.
void PageLayout::newPage()
{
    ++mPageCount;
    mY = mTop;
    mPageHasContent = false;
}

// The painter carries the scale, so blocks are drawn in points. A page number without blocks draws
// nothing.
void PageLayout::drawPage(QPainter& painter, int page, double scale) const
{
    if (!mDocument)
        return;
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setPen(mDocument->defaultTextColor);
    for (const PlacedBlock& block : mBlocks) {
        if (block.page != page)
            continue;
        // A block made from a null image falls through to the loop below, where its lineCount of 0
        // keeps the unset text pointer from being used.
        if (!block.picture.isNull()) {
            painter.drawImage(block.rect, block.picture);
            continue;
        }
        for (int i = block.firstLine; i < block.firstLine + block.lineCount; ++i)
            block.text->lineAt(i).draw(&painter, block.rect.topLeft());
    }
    painter.restore();
}

} // namespace richtext
