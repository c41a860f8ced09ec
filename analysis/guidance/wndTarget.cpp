/*
 * Covers the measured display with a black window and redraws the outline on each paint, centred
 * by the window's current size; Open keeps the rectangle that the placement returned.
 */
#include "analysis/guidance/wndTarget.h"

#include "analysis/guidance/PatchPicture.h"

#include <QPainter>

wndTarget::wndTarget()
{
    guidance::MakeFullScreenBlack(*this, "wndTarget");
}

void wndTarget::Open()
{
    setWindowTitle(guidance::GuidanceTitle());
    mPlaced = guidance::PlaceOnMeasuredDisplay(*this, 4);
}

QPoint wndTarget::OutlineOrigin() const
{
    const QPixmap& outline = guidance::QuelloOutline();
    return guidance::CentredOrigin(width(), height(), outline.width(), outline.height());
}

void wndTarget::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.drawPixmap(OutlineOrigin(), guidance::QuelloOutline());
}
