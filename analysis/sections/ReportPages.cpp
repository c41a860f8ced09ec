/*
 * Turns a results document into finished report files. The XML is serialised, parsed again under
 * bounds and handed to the fill, which works through the section builders into one content object.
 * Its combined document is then laid out for the PNG pages and printed separately for the PDF, so
 * the content must be filled before either reads it. Pages are written first and the PDF last; the
 * first failure ends the run and leaves the pages already placed where they are.
 */
#include "analysis/sections/ReportPages.h"

#include "analysis/results/ReportFill.h"
#include "analysis/richtext/RichLayout.h"
#include "analysis/richtext/RichPrinter.h"
#include "analysis/sections/SectionBuilders.h"
#include "platform/folders/Folders.h"
#include "shared/xml/BoundedXml.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QDomDocument>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Each page and the document are made whole in memory and then put in place by the
// checked writer: a full disk never leaves half a page, and says which file failed.
bool PutInPlace(const QString& path, const QByteArray& bytes)
{
    std::string why;
    if (qfolders::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                      std::string_view(bytes.constData(), std::size_t(bytes.size())), 0644, &why))
        return true;
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

} // namespace

int SaveReportPages(const QDomDocument& results, const QString& folder, const QString& name)
{
    const quello::XmlParseResult parsed = quello::ParseBoundedXml(results.toByteArray());
    if (parsed.error != 0 || !QDir().mkpath(folder))
        return 0;
    ReportContent content;
    SectionBuilders sections(content);
    ReportFill fill(content, sections);
    fill.FillAll(parsed.root, FillFlags::all());
    const richtext::Document& document = content.combined();

    // Pages at 1.5 pixels a point (108 pixels to the inch).
    const double scale = 1.5;
    const richtext::PageLayout layout(document, richtext::ViewMode::Page);
    // A page 595 points wide becomes 892.5 pixels; the image size is rounded up to 893 so that the
    // last partial pixel is kept.
    const QSizeF page = layout.pageSize() * scale;
    for (int p = 0; p < layout.pageCount(); ++p) {
        QImage image(static_cast<int>(std::ceil(page.width())), static_cast<int>(std::ceil(page.height())),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.drawPage(painter, p, scale);
        // The painter has to let go of the image before it is encoded.
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
            !PutInPlace(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(p + 1)), png))
            return 0;
    }
    QByteArray bytes;
    {
        // At the end of this block the PDF writer is destroyed before the buffer it writes to, and
        // both are gone before the bytes are used.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Quello"));
        richtext::printDocument(document, pdf, 1, -1, {});
    }
    if (!PutInPlace(QDir(folder).filePath(name + QStringLiteral(".pdf")), bytes))
        return 0;
    return layout.pageCount();
}
