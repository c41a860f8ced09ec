/*
 * Shows a laid-out document in a scrolling, zoomable widget. update rebuilds the PageLayout and
 * then the scroll bar ranges, and paintEvent draws the pages that reach into the view, shifted by
 * the bars' values. Wheel and keys only move the bars; their valueChanged signal brings the
 * repaint. The layout is in points and independent of the widget's size, so resizing and zooming
 * change ranges and drawing but not line breaks.
 */
#include "analysis/richtext/RichView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace richtext {

namespace {
// Gap between pages in page view, in points.
constexpr double kPageGap = 12.0;
} // namespace

RichView::RichView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, mouseMoved would be emitted only while a button is held.
    setMouseTracking(true);
    // paintEvent fills nothing when there is no document, so Qt has to paint the widget's
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
}

void RichView::setDocument(const Document* document)
{
    mDocument = document;
    update(true, true, 0);
}

void RichView::setScrollBars(QScrollBar* vertical, QScrollBar* horizontal)
{
    mVertical = vertical;
    mHorizontal = horizontal;
    // Bars are placed before the ranges are set, because visibleSize reads their width and height.
    placeScrollBars();
    for (QScrollBar* bar : {vertical, horizontal}) {
        if (!bar)
            continue;
        connect(bar, &QScrollBar::valueChanged, this, [this] { QWidget::update(); });
    }
    adjustScrollBars();
}

// This overload hides QWidget's own update, so a plain repaint has to be asked for as
// QWidget::update().
void RichView::update(bool compose, bool redraw, int /*from*/)
{
    if (compose) {
        mLayout = mDocument ? PageLayout(*mDocument, mDocument->viewMode) : PageLayout();
        // paintEvent compares this with the document's revision. A change that does not move the
        // revision, such as another view mode, needs a call with compose set.
        mLaidOutRevision = mDocument ? mDocument->revision() : 0;
        ++mComposeCount;
        adjustScrollBars();
    }
    if (redraw)
        QWidget::update();
}

// No new layout is needed, as lines wrap at the page's width and not at the widget's.
void RichView::resizeContent()
{
    adjustScrollBars();
    QWidget::update();
}

void RichView::setScale(double scale, bool redraw)
{
    // Written as a negation so that NaN is turned away too.
    if (!(scale > 0))
        return;
    mScale = scale;
    mDisplayScale = std::max(scale, 1.0);
    // Without redraw the bars keep the ranges of the old scale until a later update or
    // resizeContent.
    if (redraw)
        update(true, true, 0);
}

QSizeF RichView::contentSize() const
{
    const QSizeF page = mLayout.pageSize();
    const int pages = mDocument && mDocument->viewMode == ViewMode::Page ? mLayout.pageCount() : 1;
    // Gaps lie only between pages and are zoomed with them: three pages 792 points high take 3 *
    // 792 + 2 * 12 = 2400 points, or 4800 pixels at scale 2.
    return QSizeF(page.width() * mScale, (page.height() * pages + kPageGap * (pages - 1)) * mScale);
}

QSize RichView::visibleSize() const
{
    const auto covers = [this](const QScrollBar* bar) {
        // Only a bar that is a child of this view covers part of it. isHidden, unlike isVisible,
        // still counts a bar whose window has not been shown yet.
        return bar != nullptr && bar->parentWidget() == this && !bar->isHidden();
    };
    QSize visible = size();
    if (covers(mVertical))
        visible.rwidth() -= mVertical->width();
    if (covers(mHorizontal))
        visible.rheight() -= mHorizontal->height();
    // Never less than one pixel, which keeps the page steps positive in a tiny view.
    return visible.expandedTo(QSize(1, 1));
}

void RichView::adjustScrollBars()
{
    // The document's end must be able to come out from under the bars that run
    // along the view's right and bottom edges.
    const QSizeF content = contentSize();
    const QSize visible = visibleSize();
    if (mVertical) {
        // Rounded up so that the last part of a pixel can be reached. Content 2400 high in a
        // visible 584 gives a maximum of 1816; content that fits gives 0.
        mVertical->setRange(0, std::max(0, static_cast<int>(std::ceil(content.height())) - visible.height()));
        mVertical->setPageStep(visible.height());
    }
    if (mHorizontal) {
        mHorizontal->setRange(0, std::max(0, static_cast<int>(std::ceil(content.width())) - visible.width()));
        mHorizontal->setPageStep(visible.width());
    }
}

void RichView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!mDocument)
        return;
    // Catches changes made without a call to update. No redraw is asked for, since painting is
    // already under way, and the bars are read only afterwards because new ranges may have moved
    // their values.
    if (mDocument->revision() != mLaidOutRevision)
        update(true, false, 0);
    painter.fillRect(rect(), mDocument->backgroundColor);
    const double dx = mHorizontal ? mHorizontal->value() : 0;
    const double dy = mVertical ? mVertical->value() : 0;
    const bool paged = mDocument->viewMode == ViewMode::Page;
    const int pages = paged ? mLayout.pageCount() : 1;
    const QSizeF page = mLayout.pageSize();
    for (int i = 0; i < pages; ++i) {
        // The top of page i in view pixels. Pages 792 points high at scale 1, scrolled by 100,
        // start at -100, 704 and 1508.
        const double top = (page.height() + kPageGap) * i * mScale - dy;
        if (top > height() || top + page.height() * mScale < 0)
            continue;
        painter.save();
        painter.translate(-dx, top);
        if (paged)
            painter.fillRect(QRectF(0, 0, page.width() * mScale, page.height() * mScale), Qt::white);
        mLayout.drawPage(painter, i, mScale);
        // drawPage has restored the painter, so the hook draws in unscaled pixels from the page's
        // corner and over its content. The save and restore around it keep its settings from the
        // next page.
        if (mPageDrawn) {
            const QSize surface(static_cast<int>(page.width() * mScale), static_cast<int>(page.height() * mScale));
            mPageDrawn(painter, PageDrawnEvent{i, false, mScale, surface});
        }
        painter.restore();
    }
    // Where the keyboard is: a frame along the view's edges.
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// Positions are in widget pixels, without the scroll offset or the zoom; a receiver that wants a
// place in the document has to apply both.
void RichView::mouseMoveEvent(QMouseEvent* event)
{
    emit mouseMoved(event->pos().x(), event->pos().y());
}

void RichView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit singleClicked(event->pos().x(), event->pos().y());
}

void RichView::placeScrollBars()
{
    // Bars that live inside the view run along its right and bottom edges.
    constexpr int kBar = 16;
    // Both bars stop short of the shared corner: in a view of 800 by 600 the vertical one stands
    // at x 784 and is 584 high. Bars with another parent are left where they are.
    if (mVertical && mVertical->parentWidget() == this)
        mVertical->setGeometry(width() - kBar, 0, kBar, std::max(0, height() - kBar));
    if (mHorizontal && mHorizontal->parentWidget() == this)
        mHorizontal->setGeometry(0, height() - kBar, std::max(0, width() - kBar), kBar);
}

void RichView::resizeEvent(QResizeEvent*)
{
    placeScrollBars();
    adjustScrollBars();
}

void RichView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units and so scrolls 60 pixels; setValue keeps the result within
    // the range.
    if (mVertical)
        mVertical->setValue(mVertical->value() - event->angleDelta().y() / 2);
    if (mHorizontal)
        mHorizontal->setValue(mHorizontal->value() - event->angleDelta().x() / 2);
}

void RichView::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Home and Ctrl+End go to the ends as Home and End do; other combinations
    // (Ctrl+Tab, Ctrl+Page Down) belong to the window.
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool toEnd = event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    QScrollBar* bar = nullptr;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    if (held == Qt::NoModifier || (held == Qt::ControlModifier && toEnd)) {
        switch (event->key()) {
        case Qt::Key_Up: bar = mVertical; action = QAbstractSlider::SliderSingleStepSub; break;
        case Qt::Key_Down: bar = mVertical; action = QAbstractSlider::SliderSingleStepAdd; break;
        case Qt::Key_PageUp: bar = mVertical; action = QAbstractSlider::SliderPageStepSub; break;
        case Qt::Key_PageDown: bar = mVertical; action = QAbstractSlider::SliderPageStepAdd; break;
        case Qt::Key_Home: bar = mVertical; action = QAbstractSlider::SliderToMinimum; break;
        case Qt::Key_End: bar = mVertical; action = QAbstractSlider::SliderToMaximum; break;
        case Qt::Key_Left: bar = mHorizontal; action = QAbstractSlider::SliderSingleStepSub; break;
        case Qt::Key_Right: bar = mHorizontal; action = QAbstractSlider::SliderSingleStepAdd; break;
        default: break;
        }
    }
    // Reached for other keys, for held modifiers and when no bar was handed in; ignoring the event
    // lets it go on to the parent widget.
    if (bar == nullptr) {
        event->ignore();
        return;
    }
    bar->triggerAction(action);
    event->accept();
}

} // namespace richtext
