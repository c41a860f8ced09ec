#include "analysis/results/PageDecoration.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

QString PageFooterLine(const PageDecorationTexts& texts)
{
    return texts.displayNameCaption + QLatin1Char(' ') + texts.displayName + QString(12, QLatin1Char(' ')) +
           texts.dateCaption + QLatin1Char(' ') + QString::number(texts.date.year()) + QLatin1Char('-') +
           QString::number(texts.date.month()) + QLatin1Char('-') + QString::number(texts.date.day());
}

namespace {

// Where the decoration stands on a surface of width W, in the surface's pixels.
struct DecorationGeometry {
    QFont font;
    int m = 0;              // the margin, trunc(10 * s)
    double ascent = 0;
    int lineHeight = 0;
    QRect logo;             // empty without a logo
    int headerRule = 0;     // y of the rule under the header
    int headerBand = 0;     // the header's height with the gap the body keeps to it
    int footerBand = 0;     // the footer's height (from its rule down) with the gap above it
};

DecorationGeometry decorationGeometry(const QPaintDevice* device, double s, int W, const QImage& logo)
{
    DecorationGeometry g;
    // "System": the platform's interface font, sized in surface pixels.
    g.font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    g.font.setPixelSize(std::max(1, static_cast<int>(std::lround(12 * s))));
    const QFontMetricsF metrics(g.font, const_cast<QPaintDevice*>(device));
    g.m = static_cast<int>(std::trunc(10 * s));
    g.ascent = metrics.ascent();
    g.lineHeight = static_cast<int>(std::trunc(metrics.height()));
    if (!logo.isNull()) {
        const int lw = static_cast<int>(std::trunc(logo.width() * s / 2));
        const int lh = static_cast<int>(std::trunc(logo.height() * s / 2));
        g.logo = QRect(W - (lw + g.m), g.m - 10, lw, lh);
    }
    // The rule closes the header under the title and under the logo alike, so
    // that nothing of the header reaches below it into the page's body.
    const int gap = std::max(1, g.m / 2);
    g.headerRule = 2 * g.m + g.lineHeight;
    if (!g.logo.isEmpty())
        g.headerRule = std::max(g.headerRule, g.logo.top() + g.logo.height() + gap);
    const int pen = static_cast<int>(std::ceil(std::max(1.0, s / 2)));
    g.headerBand = g.headerRule + pen + g.m;
    g.footerBand = g.m + g.lineHeight + 10 + pen + g.m;
    return g;
}

} // namespace

QMarginsF PageDecorationBands(const QPaintDevice& device, double scale, const QImage& logo)
{
    const DecorationGeometry g = decorationGeometry(&device, scale, 0, logo);
    return QMarginsF(0, g.headerBand / scale, 0, g.footerBand / scale);
}

void DrawPageDecoration(QPainter& painter, const richtext::PageDrawnEvent& page, const PageDecorationTexts& texts,
                        const QImage& logo)
{
    if (!page.printing)
        return;
    const double s = page.scale;
    const int W = page.surface.width();
    const int H = page.surface.height();
    const DecorationGeometry g = decorationGeometry(painter.device(), s, W, logo);
    painter.setFont(g.font);
    painter.setPen(QPen(QColor(0, 0, 0), std::max(1.0, s / 2)));
    const QFontMetricsF metrics(g.font, painter.device());
    const int m = g.m;
    const double ascent = g.ascent;
    const int lineHeight = g.lineHeight;

    if (!g.logo.isEmpty())
        painter.drawImage(g.logo, logo);

    // Each text is one line wide enough for itself, so its height is one line.
    painter.drawText(QPointF(m, 2 * m), texts.title);
    painter.drawLine(QPointF(m, g.headerRule), QPointF(W - m, g.headerRule));

    const QString number = QStringLiteral("p. ") + QString::number(page.page + 1);
    const auto pw = static_cast<int>(std::trunc(metrics.horizontalAdvance(number) + 1));
    const int ph = lineHeight;
    painter.drawText(QPointF(W - (pw + m), ascent + m + (H - (ph + m))), number);

    const QString footer = PageFooterLine(texts);
    const int fh = lineHeight;
    painter.drawText(QPointF(m, ascent + m + (H - (fh + m))), footer);

    const int ruleY = H - (m + fh + 10);
    painter.drawLine(QPointF(m, ruleY), QPointF(W - m, ruleY));
}
