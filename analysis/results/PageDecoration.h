#pragma once
// The header and footer of every printed page of the report: the program's
// title at the top left with a rule under it, the logo at the top right, and at
// the bottom a rule, the display name and date at the left and the page number
// at the right. Nothing is drawn on screen (printing false).

#include "analysis/richtext/RichPrinter.h"

#include <QDate>
#include <QImage>
#include <QString>

class QPainter;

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
