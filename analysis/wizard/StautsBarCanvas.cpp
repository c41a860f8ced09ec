/*
 * Paints a vertical column of steps, each with a round picture and a caption, from the list that
 * AddStatusBars fills. One routine, LayOut, computes the positions and, when given a painter,
 * draws at them too, so Layout reports the same places that paintEvent uses. The three step
 * pictures are made on first use and handed in by the owner.
 */
#include "analysis/wizard/StautsBarCanvas.h"

#include "shared/ui/DrawnPicture.h"
#include "shared/ui/LayoutFont.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace {

QPixmap StepPicture(const QColor& fill, bool ring)
{
    // With ring set the fill is ignored and just the grey outline is drawn, which leaves the
    // middle transparent.
    return qui::drawnPicture(QSize(16, 16), [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(0xBC, 0xBC, 0xBC), 1.5));
        g.setBrush(ring ? QBrush(Qt::NoBrush) : QBrush(fill));
        g.drawEllipse(QRectF(2, 2, 12, 12));
    });
}

QFont StepFont(const StatusBar& step)
{
    QFont font;
    // An empty name or "System" keeps the default family, and a size of 0 keeps the default size.
    if (!step.FontName.isEmpty() && step.FontName != QLatin1String("System"))
        font.setFamily(step.FontName);
    if (step.FontSize > 0)
        qui::setLayoutPoints(font, step.FontSize);
    font.setBold(step.FontBold);
    return font;
}

} // namespace

const QPixmap& ProgressBarCompletedTask()
{
    // A function-local static is built at the first call, when the application object that QPixmap
    // needs already exists; a global would be built before main.
    static const QPixmap p = StepPicture(QColor(0x66, 0xB5, 0xFF), false);
    return p;
}

const QPixmap& ProgressBarCurrentTask()
{
    static const QPixmap p = StepPicture(Qt::white, false);
    return p;
}

const QPixmap& ProgressBarIncompleteTask()
{
    static const QPixmap p = StepPicture(Qt::transparent, true);
    return p;
}

StautsBarCanvas::StautsBarCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void StautsBarCanvas::SetPictureComplete(const QPixmap& p)
{
    mPictureComplete = p;
    // update() queues a paint, so setting the three pictures in a row costs one; repaint() in the
    // methods below paints before it returns.
    update();
}

void StautsBarCanvas::SetPictureCurrent(const QPixmap& p)
{
    mPictureCurrent = p;
    update();
}

void StautsBarCanvas::SetPictureIncomplete(const QPixmap& p)
{
    mPictureIncomplete = p;
    update();
}

void StautsBarCanvas::SetProgressBarState(int state)
{
    mProgressBarState = state;
    repaint();
}

void StautsBarCanvas::AddStatusBars(const std::vector<std::shared_ptr<StatusBar>>& steps)
{
    for (const std::shared_ptr<StatusBar>& step : steps) {
        // The steps before a null one are already stored when this throws, and no repaint has
        // happened for them.
        if (!step)
            throw std::invalid_argument("a missing step");
        const QString key = step->Caption.toLower();
        // A linear search keeps the steps in the order they were added, which is the paint order.
        // A replaced step keeps its old place.
        auto found = std::find_if(marrStatusBar.begin(), marrStatusBar.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
        if (found != marrStatusBar.end())
            found->second = step;
        else
            marrStatusBar.emplace_back(key, step);
    }
    repaint();
}

void StautsBarCanvas::Clear()
{
    marrStatusBar.clear();
}

bool StautsBarCanvas::OverMe(int x, int y) const
{
    return x >= 0 && x <= width() && y >= 0 && y <= height();
}

std::vector<StautsBarCanvas::StepPlace> StautsBarCanvas::Layout() const
{
    return LayOut(nullptr);
}

std::vector<StautsBarCanvas::StepPlace> StautsBarCanvas::LayOut(QPainter* painter) const
{
    std::vector<StepPlace> places;
    // The step pictures are drawn at the screen's density: their size in the layout
    // is the logical one.
    const QSize logical = mPictureCurrent.size() / mPictureCurrent.devicePixelRatio();
    const int w = logical.width();
    const int h = logical.height();
    // captionStart and colour live outside the loop and carry over: after a step in state 3 or 4
    // later captions start at 4 too, and a step with an unlisted state takes the colour of the
    // step before it.
    int captionStart = w;
    int top = 0;
    QColor colour = Qt::black;
    for (const auto& entry : marrStatusBar) {
        const StatusBar& step = *entry.second;
        if (!step.visible)
            continue;
        const QFont font = StepFont(step);
        const QFontMetrics metrics(font);
        const int th = metrics.height();
        const int baseline = top + th;
        // For a caption offset of 8 and a picture 16 wide the picture starts at |8 - 16| - 7 = 1,
        // and the caption at 16 + 8 = 24.
        const int pictureLeft = step.CaptionOffsetX > 0 ? std::abs(step.CaptionOffsetX - w) - 7 : 0;
        StepPlace place;
        place.caption = step.Caption;
        const QPixmap* picture = nullptr;
        switch (step.ProgressBarState) {
        case 0:
            picture = &mPictureIncomplete;
            colour = step.ForeColor;
            break;
        case 1:
            picture = &mPictureCurrent;
            colour = step.ForeColorCurrent;
            break;
        case 2:
            picture = &mPictureComplete;
            colour = step.ForeColor;
            break;
        case 3:
            colour = step.ForeColor;
            captionStart = 4;
            break;
        case 4:
            colour = step.ForeColorCurrent;
            captionStart = 4;
            break;
        default:
            break;
        }
        if (picture != nullptr) {
            place.hasPicture = true;
            place.picture = QPoint(pictureLeft, top);
        }
        place.caption_at = QPoint(captionStart + step.CaptionOffsetX, baseline + step.CaptionOffsetY);
        if (painter != nullptr) {
            if (picture != nullptr)
                painter->drawPixmap(place.picture, *picture);
            painter->setFont(font);
            painter->setPen(colour);
            const int wrap = width() - 10;
            const QRect box(place.caption_at.x(), place.caption_at.y() - metrics.ascent(), std::max(1, wrap),
                            height());
            painter->drawText(box, int(Qt::TextWordWrap) | int(Qt::AlignLeft | Qt::AlignTop), step.Caption);
        }
        places.push_back(place);
        // The next step starts half a picture below this baseline: top 0, font height 15 and
        // picture height 16 give 23. A caption wider than the bar wraps, so it gets 10 more.
        top = int(std::trunc(baseline + h / 2.0));
        if (metrics.horizontalAdvance(step.Caption) > width())
            top += 10;
    }
    return places;
}

void StautsBarCanvas::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    LayOut(&g);
}
