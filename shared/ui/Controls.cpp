/*
 * Builds the plain widgets of the windows and sets their colours, fonts and pictures. Each add
 * function creates a widget under its parent, adjusts what is special to its kind and passes it to
 * place with its name, position and style. Colours travel through the widget's palette, where
 * setTextColor and setBackColor write several roles at once, since different widgets paint from
 * different ones. Canvas is the exception among the widgets: it paints itself, through
 * drawPictureInBox and a paint function.
 */
#include "shared/ui/Controls.h"

#include "shared/ui/LayoutFont.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace qui {

void setTextColor(QWidget* control, const QColor& colour)
{
    // A changed copy is set back, so the roles not named here keep their colours.
    QPalette palette = control->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, colour);
    control->setPalette(palette);
}

void setBackColor(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, colour);
    control->setPalette(palette);
    // Without this a plain widget such as a label does not fill its own area, and the new colour
    // would not show.
    control->setAutoFillBackground(true);
}

void useFixedBackground(QWidget* window, const QColor& colour)
{
    // Every role derived from the fixed colour, as a scheme of that colour has
    // them: a dark desktop scheme's light text would otherwise stand on it.
    QPalette fixed(colour, colour);
    // The selection colours still come from the desktop, both together and group by group, so that
    // selected text keeps a colour meant for its highlight.
    const QPalette desktop = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            fixed.setColor(group, role, desktop.color(group, role));
    window->setPalette(fixed);
}

// Reads the role that the kind of control paints its text with. After setTextColor all three roles
// agree, so the choice matters for controls that still have another palette.
QColor textColorOf(const QWidget* control)
{
    if (qobject_cast<const QLineEdit*>(control))
        return control->palette().color(QPalette::Text);
    if (qobject_cast<const QAbstractButton*>(control))
        return control->palette().color(QPalette::ButtonText);
    return control->palette().color(QPalette::WindowText);
}

void applyStyle(QWidget* control, const Style& style)
{
    QFont font = control->font();
    // A size of 0 or less and an invalid colour mean "leave as it is"; bold, enabled and visible
    // have no such value and are set on each call.
    if (style.pointSize > 0)
        setLayoutPoints(font, style.pointSize);
    font.setBold(style.bold);
    control->setFont(font);
    if (style.textColor.isValid())
        setTextColor(control, style.textColor);
    if (style.backColor.isValid())
        setBackColor(control, style.backColor);
    control->setEnabled(style.enabled);
    // Hidden explicitly so that a control of a window not shown yet stays hidden.
    control->setVisible(style.visible);
}

QLabel* addLabel(QWidget* parent, const char* name, const Place& where, const QString& text, const Style& style,
                 bool multiline)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(multiline);
    // Wrapped text keeps only the horizontal part of the style's alignment and starts at the top:
    // right and vertically centred becomes right and top.
    label->setAlignment(multiline ? (style.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop : style.alignment);
    // Otherwise the label would guess the format, and a text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return place(label, name, where, style);
}

QPushButton* addButton(QWidget* parent, const char* name, const Place& where, const QString& caption,
                       const Style& style)
{
    auto* button = new QPushButton(caption, parent);
    // In a dialog, push buttons are auto-default from the start, and Return could then press one
    // that nobody chose as the default.
    button->setAutoDefault(false);
    return place(button, name, where, style);
}

QCheckBox* addCheckBox(QWidget* parent, const char* name, const Place& where, const QString& caption,
                       const Style& style)
{
    return place(new QCheckBox(caption, parent), name, where, style);
}

QComboBox* addPopup(QWidget* parent, const char* name, const Place& where, const QStringList& rows,
                    const Style& style)
{
    auto* popup = new QComboBox(parent);
    popup->addItems(rows);
    return place(popup, name, where, style);
}

QLineEdit* addTextField(QWidget* parent, const char* name, const Place& where, const QString& text,
                        const Style& style)
{
    return place(new QLineEdit(text, parent), name, where, style);
}

void drawPictureInBox(QPainter& painter, const QRect& box, const QPixmap& picture)
{
    if (picture.isNull() || box.isEmpty())
        return;
    // Size in layout units: a picture of 200 by 100 pixels with ratio 2 counts as 100 by 50.
    const QSize natural = picture.size() / picture.devicePixelRatio();
    // An exact fit is drawn without scaling, which keeps the picture sharp.
    if (natural == box.size()) {
        painter.drawPixmap(box.topLeft(), picture);
        return;
    }
    // Scales up as well as down and centres the result: 100 by 50 in a box of 60 by 60 becomes 60
    // by 30, with 15 free above and below.
    const QSize fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
    const QRect target(box.left() + (box.width() - fitted.width()) / 2, box.top() + (box.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    // The caller's painter gets its own render hints back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawPixmap(target, picture);
    painter.restore();
}

Canvas::Canvas(QWidget* parent) : QWidget(parent)
{
    // Lets what lies behind the canvas show through wherever nothing is painted.
    setAttribute(Qt::WA_TranslucentBackground);
}

void Canvas::setBackdrop(const QPixmap& picture)
{
    backdrop_ = picture;
    // Only schedules a repaint; the new picture appears when the event loop delivers the paint
    // event.
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The backdrop goes first, so the paint function draws over it; either may be absent.
    if (!backdrop_.isNull())
        drawPictureInBox(painter, rect(), backdrop_);
    if (paint_)
        paint_(painter);
}

Canvas* addCanvas(QWidget* parent, const char* name, const Place& where, const Style& style)
{
    return place(new Canvas(parent), name, where, style);
}

} // namespace qui
