#pragma once
// Shows a Document in a widget whose scroll bars stand outside it (the window
// hands them in, as the report lays them out). With the keyboard focus (Tab or a
// click) the arrows, Page Up, Page Down, Home and End scroll it. The zoom follows the report's
// rules: setScale ignores a scale of 0 or less; otherwise the scale becomes the
// new one and the display scale the larger of it and 1.0.

#include "analysis/richtext/RichLayout.h"
#include "analysis/richtext/RichPrinter.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace richtext {

class RichView : public QWidget {
    Q_OBJECT
public:
    explicit RichView(QWidget* parent = nullptr);

    // The document shown; the view does not own it and must not outlive it.
    void setDocument(const Document* document);
    const Document* document() const { return mDocument; }

    void setScrollBars(QScrollBar* vertical, QScrollBar* horizontal);
    QScrollBar* verticalScrollBar() const { return mVertical; }
    QScrollBar* horizontalScrollBar() const { return mHorizontal; }

    // Lays the document out again (compose), adjusts the scroll bars and repaints
    // (redraw). from: the first paragraph to recompose; the whole document is
    // always recomposed.
    void update(bool compose, bool redraw, int from);
    // Lays out for the widget's current size.
    void resizeContent();

    double scale() const { return mScale; }
    double getDisplayScale() const { return mDisplayScale; }
    void setScale(double scale, bool redraw);

    // Page view draws the page decoration hook with printing false.
    void setPageDrawnHook(PageDrawnHook hook) { mPageDrawn = std::move(hook); }

    // Counts of layouts done, for tests of what a handler recomposes.
    int composeCount() const { return mComposeCount; }
    const PageLayout& layout() const { return mLayout; }

signals:
    void mouseMoved(int x, int y);
    void singleClicked(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void adjustScrollBars();
    void placeScrollBars();
    // The part of the view the document shows through: the view less the scroll
    // bars that run inside it.
    QSize visibleSize() const;
    QSizeF contentSize() const;

    const Document* mDocument = nullptr;
    QPointer<QScrollBar> mVertical;
    QPointer<QScrollBar> mHorizontal;
    PageLayout mLayout;
    PageDrawnHook mPageDrawn;
    double mScale = 1.0;
    double mDisplayScale = 1.0;
    int mComposeCount = 0;
    unsigned mLaidOutRevision = ~0u;
};

} // namespace richtext
