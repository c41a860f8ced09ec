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

void DrawPageDecoration(QPainter& painter, const richtext::PageDrawnEvent& page, const PageDecorationTexts& texts,
                        const QImage& logo)
{
    if (!page.printing)
        return;
    const double s = page.scale;
    const int W = page.surface.width();
    const int H = page.surface.height();

    // "System": the platform's interface font, sized in surface pixels.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(12 * s))));
    painter.setFont(font);
    painter.setPen(QPen(QColor(0, 0, 0), std::max(1.0, s / 2)));
    const QFontMetricsF metrics(font, painter.device());
    const int m = static_cast<int>(std::trunc(10 * s));
    const double ascent = metrics.ascent();
    const auto lineHeight = static_cast<int>(std::trunc(metrics.height()));

    if (!logo.isNull()) {
        const int lw = static_cast<int>(std::trunc(logo.width() * s / 2));
        const int lh = static_cast<int>(std::trunc(logo.height() * s / 2));
        painter.drawImage(QRect(W - (lw + m), m - 10, lw, lh), logo);
    }

    // Each text is one line wide enough for itself, so its height is one line.
    const int th = lineHeight;
    painter.drawText(QPointF(m, 2 * m), texts.title);
    painter.drawLine(QPointF(m, 2 * m + th), QPointF(W - m, 2 * m + th));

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
