/*
 * Connects small widgets to one replaceable help hook. On mouse entry a control first reports
 * itself and its window to the hook, then runs its own optional handler, then the Qt base class.
 */
#include "analysis/shell/HelpControls.h"

#include <QMouseEvent>
#include <QPainter>

namespace InteractiveHelp {

namespace {
HelpWatcher& watcher()
{
    static HelpWatcher w;
    return w;
}
} // namespace

void DisplayControlHelp(QWidget* window, QWidget* control)
{
    // An empty watcher means that nothing happens.
    if (watcher())
        watcher()(window, control);
}

HelpWatcher SetHelpWatcher(HelpWatcher w)
{
    // The old watcher is handed back so that the caller can restore it.
    HelpWatcher previous = std::move(watcher());
    watcher() = std::move(w);
    return previous;
}

} // namespace InteractiveHelp

BetterLookingButton::BetterLookingButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    // In a QDialog an auto-default button takes over the Enter key when focused; this keeps Enter
    // with the chosen default button.
    setAutoDefault(false);
}

HelpRectangle::HelpRectangle(QWidget* parent) : QWidget(parent) {}

void HelpRectangle::setFillColor(const QColor& colour)
{
    fill_ = colour;
    update();
}

void HelpRectangle::setBorderColor(const QColor& colour)
{
    border_ = colour;
    update();
}

void HelpRectangle::enterEvent(QEvent* event)
{
    InteractiveHelp::DisplayControlHelp(window(), this);
    if (MouseEnter)
        MouseEnter();
    QWidget::enterEvent(event);
}

void HelpRectangle::leaveEvent(QEvent* event)
{
    if (MouseExit)
        MouseExit();
    QWidget::leaveEvent(event);
}

void HelpRectangle::mousePressEvent(QMouseEvent* event)
{
    // Only a handler that answers true consumes the click; otherwise the base class lets it pass
    // to the parent.
    if (MouseDown && MouseDown(event->pos().x(), event->pos().y())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HelpRectangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    painter.setPen(border_);
    // An outline is drawn one pixel beyond the rectangle's size: for width 100 it would reach
    // column 100, outside the widget, so the size is reduced by one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

HelpPopupMenu::HelpPopupMenu(QWidget* parent) : QComboBox(parent) {}

void HelpPopupMenu::enterEvent(QEvent* event)
{
    InteractiveHelp::DisplayControlHelp(window(), this);
    if (MouseEnter)
        MouseEnter();
    QComboBox::enterEvent(event);
}
