#pragma once
// The header and footer of every printed page of the report: the program's
// title at the top left, the logo at the top right and a rule under both, and at
// the bottom a rule, the display name and date at the left and the page number
// at the right. Header and footer each stand in a band of their own at the top
// and the bottom of the printed area, which the page's body keeps clear of.
// Nothing is drawn on screen (printing false).

#include "analysis/richtext/RichPrinter.h"

#include <QDate>
#include <QImage>
#include <QString>

#include <QMarginsF>

class QPainter;
class QPaintDevice;

struct PageDecorationTexts {
    QString title;              // Tarsel_Strings1::kTarselName
    QString displayNameCaption; // Tarsel_Strings1::kDisplayName
    QString displayName;        // globals::Displayname
    QString dateCaption;        // Tarsel_Strings1::kDate
    QDate date;                 // the local date when the page is drawn
};

// The footer line: caption, blank, name, twelve blanks, caption, blank and the
// date as year-month-day without leading zeros.
QString PageFooterLine(const PageDecorationTexts& texts);

// ft_PostPageDraw: draws the decoration of one page.
void DrawPageDecoration(QPainter& painter, const richtext::PageDrawnEvent& page, const PageDecorationTexts& texts,
                        const QImage& logo);

// The bands the decoration takes at the top and the bottom of the printed area,
// each with the gap the body keeps to it, in points, as drawn on the device at
// scale (surface pixels per point); left and right are 0.
QMarginsF PageDecorationBands(const QPaintDevice& device, double scale, const QImage& logo);
