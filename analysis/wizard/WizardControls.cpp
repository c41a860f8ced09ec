/*
 * Passes a label's mouse events to optional callbacks, which run before QLabel's own handling; a
 * press reaches QLabel unless MouseDown is set and returns true.
 */
#include "analysis/wizard/WizardControls.h"

#include <QMouseEvent>

namespace wizard {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {}

void LinkLabel::enterEvent(QEvent* event)
{
    if (MouseEnter)
        MouseEnter();
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    if (MouseExit)
        MouseExit();
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (MouseDown && MouseDown(event->pos().x(), event->pos().y()))
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

} // namespace wizard
