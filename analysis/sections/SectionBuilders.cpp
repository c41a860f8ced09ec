// What the section builders share: the paragraphs, the pictures, the table
// charts' common end and the default environment.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/measure/ReferenceData.h"
#include "analysis/richtext/RichDocument.h"
#include "analysis/sections/ReportPictures.h"
#include "analysis/state/TextCatalogue.h"

#include <QPainter>

using namespace charts;

// Replaces each empty callback with a default, also when a caller passes one empty on purpose, so
// the builders can call these three without a test. The chart observer may stay empty and is
// tested where it is used. The content is held by reference and must outlive the builders.
SectionBuilders::SectionBuilders(ReportContent& content, SectionEnvironment environment)
    : mContent(content), mEnvironment(std::move(environment))
{
    if (!mEnvironment.scaleFactor)
        mEnvironment.scaleFactor = [] { return 1.0; };
    if (!mEnvironment.picture)
        mEnvironment.picture = [](const QString& name) { return ReportPictures::Picture(name); };
    if (!mEnvironment.ratingIconFolder)
        mEnvironment.ratingIconFolder = [] { return ReferenceData::ReferenceFolder(); };
}

void SectionBuilders::appendText(ReportSection section, const QString& text)
{
    mContent.AppendParagraph(&mContent.section(section), 0.2, &mContent.combined(), 0.0, text, nullptr, false);
}

void SectionBuilders::appendPicture(ReportSection section, QImage picture, int pixelsPerPoint)
{
    // Chart pixels are points on the page, or a finer grid of them: a multiple of
    // the points' own resolution, so that the picture's size in inches is the same
    // at every density.
    richtext::setResolution(picture, 72);
    // With 2 pixels per point the density doubles from about 2835 to 5670 dots per metre, so a
    // picture 1080 pixels wide still takes 540 points. The picture is a by-value parameter, so the
    // caller's copy keeps its own density.
    picture.setDotsPerMeterX(picture.dotsPerMeterX() * pixelsPerPoint);
    picture.setDotsPerMeterY(picture.dotsPerMeterY() * pixelsPerPoint);
    mContent.AppendParagraph(&mContent.section(section), 0.2, &mContent.combined(), 0.0, QString(), &picture, false);
}

void SectionBuilders::observe(const QString& name, const XYChart& chart) const
{
    if (mEnvironment.chartObserver)
        mEnvironment.chartObserver(name, chart);
}

QImage SectionBuilders::picture(const QString& name) const
{
    return mEnvironment.picture(name);
}

QSize SectionBuilders::logoSize(const QString& logoName) const
{
    const QImage logo = picture(logoName);
    if (logo.isNull())
        return {};
    return {static_cast<int>(logo.width() / 1.5), static_cast<int>(logo.height() / 1.5)};
}

void SectionBuilders::stampLogo(QImage& chartPicture, const QString& logoName, int fromBottom) const
{
    // On a 540 x 540 chart with a 300 x 90 logo and 70 from the bottom, the logo is 200 x 60 and
    // lands at (300, 410). Without a logo the rectangle means nothing, but the overload called
    // here looks the picture up again and draws nothing.
    const QSize size = logoSize(logoName);
    stampLogo(chartPicture, logoName,
              QRect(QPoint(chartPicture.width() - size.width() - 40, chartPicture.height() - size.height() - fromBottom),
                    size));
}

void SectionBuilders::stampLogo(QImage& chartPicture, const QString& logoName, const QRect& into) const
{
    const QImage logo = picture(logoName);
    if (logo.isNull())
        return;
    QPainter painter(&chartPicture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(into, logo);
}

QImage SectionBuilders::finishTableChart(XYChart& chart, MLTable& table, const QString& observerName)
{
    const QString font = globals::DefaultLangFont();
    TextBox* header = table.getRowStyle(0);
    header->setFontStyle(font, 0);
    header->setBackground(0xEEEEEE, LineColor, 0);
    table.getColStyle(0)->setFontStyle(font, 0);
    // The order matters: the table is laid out after its fonts are set, the columns are widened
    // next, and only then is the height read to size the chart. The picture is made last, from the
    // final size.
    table.layout();
    AdjustColumnWidths(chart, table);
    chart.setSize(chart.getWidth(), table.getHeight() + 1);
    QImage image = chart.makeChartPicture();
    observe(observerName, chart);
    return image;
}
