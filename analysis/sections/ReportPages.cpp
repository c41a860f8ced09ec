#include "analysis/sections/ReportPages.h"

#include "analysis/results/ReportFill.h"
#include "analysis/richtext/RichLayout.h"
#include "analysis/richtext/RichPrinter.h"
#include "analysis/sections/SectionBuilders.h"
#include "shared/xml/BoundedXml.h"

#include <QDir>
#include <QDomDocument>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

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
    const QSizeF page = layout.pageSize() * scale;
    for (int p = 0; p < layout.pageCount(); ++p) {
        QImage image(static_cast<int>(std::ceil(page.width())), static_cast<int>(std::ceil(page.height())),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.drawPage(painter, p, scale);
        painter.end();
        if (!image.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name).arg(p + 1))))
            return 0;
    }
    QPdfWriter pdf(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    pdf.setCreator(QStringLiteral("Quello"));
    richtext::printDocument(document, pdf, 1, -1, {});
    return layout.pageCount();
}
