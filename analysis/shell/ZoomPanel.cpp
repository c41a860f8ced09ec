/*
 * Draws a row of three checkable buttons and makes them act as one exclusive choice. A click runs
 * the button's handler, which calls press to set all three check states and then report the mode
 * through ValueChanged. The buttons' check states are the only record of the choice, and ZoomValue
 * reads it back from them.
 */
#include "analysis/shell/ZoomPanel.h"

#include "shared/ui/Controls.h"
#include "shared/ui/DrawnPicture.h"
#include "shared/ui/Theme.h"

#include <QHash>
#include <QPainter>
#include <QToolButton>

namespace {

// Layout (left, top, width, height within the panel).
constexpr int kPanelWidth = 72;
constexpr int kPanelHeight = 24;
// The three places are 24 wide and start at 0, 24 and 48, so they fill the panel's width of 72
// exactly.
const qui::Place kZoomIn{0, 0, 24, 24};
const qui::Place kZoomOut{24, 0, 24, 24};
const qui::Place kZoomNone{48, 0, 24, 24};
const QColor kButtonBack = qui::rgb(0x7E7E7E);

QPixmap drawMagnifier(const QString& sign)
{
    return qui::drawnPicture(QSize(20, 20), [&sign](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(QRectF(2, 2, 11, 11));
        painter.drawLine(QPointF(12, 12), QPointF(18, 18));
        // The lens spans 2 to 13, so its centre is 7.5. The plus sign draws this bar and the
        // upright one, the minus sign only this one.
        if (sign == QLatin1String("+") || sign == QLatin1String("-"))
            painter.drawLine(QPointF(5, 7.5), QPointF(10, 7.5));
        if (sign == QLatin1String("+"))
            painter.drawLine(QPointF(7.5, 5), QPointF(7.5, 10));
        if (sign == QLatin1String("1")) {
            QFont font = painter.font();
            font.setPixelSize(8);
            painter.setFont(font);
            painter.drawText(QRectF(2, 2, 11, 11), Qt::AlignCenter, QStringLiteral("1"));
        }
    });
}

QToolButton* addBevelButton(QWidget* panel, const char* name, const qui::Place& where, const QPixmap& face)
{
    auto* button = new QToolButton(panel);
    button->setIcon(face);
    button->setIconSize(QSize(20, 20));
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    return qui::place(button, name, where, {.backColor = kButtonBack});
}

} // namespace

QPixmap ZoomPanel::picture(const char* name)
{
    static QHash<QString, QPixmap> pictures;
    const QString key = QString::fromLatin1(name);
    // Each face is drawn on first request and kept under its name. A name other than the two
    // tested here gets the "1" face, which is how "MagActual.png" is served.
    if (!pictures.contains(key)) {
        const QString sign = key == QLatin1String("MagPlus.png")    ? QStringLiteral("+")
                             : key == QLatin1String("MagMinus.png") ? QStringLiteral("-")
                                                                     : QStringLiteral("1");
        pictures.insert(key, drawMagnifier(sign));
    }
    return pictures.value(key);
}

ZoomPanel::ZoomPanel(QWidget* parent) : QWidget(parent)
{
    resize(kPanelWidth, kPanelHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    mIn = addBevelButton(this, "btnZoomIn", kZoomIn, picture("MagPlus.png"));
    mNone = addBevelButton(this, "btnZoomNone", kZoomNone, picture("MagActual.png"));
    mOut = addBevelButton(this, "btnZoomOut", kZoomOut, picture("MagMinus.png"));
    // The panel starts at actual size without raising ValueChanged, since setChecked does not emit
    // clicked.
    mNone->setChecked(true);
    connect(mIn, &QToolButton::clicked, this, &ZoomPanel::btnZoomIn_Action);
    connect(mNone, &QToolButton::clicked, this, &ZoomPanel::btnZoomNone_Action);
    connect(mOut, &QToolButton::clicked, this, &ZoomPanel::btnZoomOut_Action);
}

int ZoomPanel::ZoomValue() const
{
    if (mIn->isChecked())
        return 1;
    if (mOut->isChecked())
        return 2;
    return 0;
}

void ZoomPanel::press(QToolButton* first, QToolButton* second, QToolButton* pressed, int mode)
{
    // setChecked raises no press event, so the handlers never call each other.
    first->setChecked(false);
    second->setChecked(false);
    // Qt has already toggled the button when clicked arrives, so clicking one that was down has
    // just released it; this puts it down again. ValueChanged comes last, so a handler that reads
    // ZoomValue gets the same mode.
    pressed->setChecked(true);
    if (ValueChanged)
        ValueChanged(mode);
}

void ZoomPanel::btnZoomIn_Action() { press(mOut, mNone, mIn, 1); }
void ZoomPanel::btnZoomNone_Action() { press(mOut, mIn, mNone, 0); }
void ZoomPanel::btnZoomOut_Action() { press(mIn, mNone, mOut, 2); }
