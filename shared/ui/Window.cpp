/*
 * Maps Qt's window events onto the Event_ methods that a derived window overrides. Showing runs
 * Event_Open, closing asks Event_CancelClose and then runs Event_Close, and keys go to
 * Event_KeyDown before the default and cancel buttons. Hiding and closing both emit hidden, the
 * signal that ends the nested loop of ShowModal. closed_ ties these together: closeEvent sets it,
 * ShowModal clears it, and Close and ImplicitInstance read it.
 */
#include "shared/ui/Window.h"

#include "shared/ui/Controls.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace qui {

namespace {

// A depth instead of a flag, so that a paint nested in another on the same thread does not clear
// the mark when it ends.
thread_local int tPaintDepth = 0;

Qt::WindowFlags flagsFor(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Document:
        return Qt::Window;
    case WindowKind::MovableModal:
        // CustomizeWindowHint drops the default title-bar hints, so only those named here remain;
        // Modal names none and has no title bar.
        return Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    case WindowKind::Modal:
        return Qt::Dialog | Qt::CustomizeWindowHint;
    case WindowKind::Floating:
        return Qt::Tool;
    case WindowKind::Plain:
        return Qt::Window | Qt::FramelessWindowHint;
    }
    return Qt::Window;
}

// Counts in the destructor, so the depth is restored also when a paint handler throws.
struct PaintScope {
    PaintScope() { ++tPaintDepth; }
    ~PaintScope() { --tPaintDepth; }
};

} // namespace

bool isPainting()
{
    return tPaintDepth > 0;
}

Window::Window(const QString& name, WindowKind kind, QWidget* parent)
    : QWidget(parent, flagsFor(kind)), kind_(kind)
{
    setObjectName(name);
    if (kind == WindowKind::MovableModal || kind == WindowKind::Modal)
        setWindowModality(Qt::ApplicationModal);
}

Window::~Window() = default;

void Window::setContentSize(int width, int height, bool resizable)
{
    if (resizable) {
        // An earlier fixed size set the minimum and maximum to the same value; both limits are
        // lifted first, or resize would be clamped to them.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    } else {
        setFixedSize(width, height);
    }
}

// Qt hides a window whose flags change, so this belongs before the window is shown; afterwards it
// needs another show().
void Window::setWindowButtons(bool close, bool minimise, bool maximise)
{
    Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint;
    flags.setFlag(Qt::WindowCloseButtonHint, close);
    flags.setFlag(Qt::WindowMinimizeButtonHint, minimise);
    flags.setFlag(Qt::WindowMaximizeButtonHint, maximise);
    if (kind_ != WindowKind::Modal && kind_ != WindowKind::Plain)
        flags.setFlag(Qt::WindowTitleHint, true);
    setWindowFlags(flags);
}

void Window::setBackColor(const QColor& colour)
{
    backColor_ = colour;
    hasBackColor_ = true;
    useFixedBackground(this, colour);
    update();
}

void Window::setHasBackColor(bool on)
{
    hasBackColor_ = on;
    update();
}

void Window::setDefaultButton(QAbstractButton* button)
{
    // Only a QPushButton carries Qt's default mark; another kind of button still works through
    // defaultButton_. A null button just clears the old mark.
    if (auto* old = qobject_cast<QPushButton*>(defaultButton_.data()))
        old->setDefault(false);
    defaultButton_ = button;
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
}

void Window::setCancelButton(QAbstractButton* button)
{
    if (cancelButton_)
        cancelButton_->setProperty("cancelButton", false);
    cancelButton_ = button;
    if (button)
        button->setProperty("cancelButton", true);
}

void Window::setDeleteOnClose(bool on)
{
    setAttribute(Qt::WA_DeleteOnClose, on);
}

void Window::setLeft(int left)
{
    setGeometry(QRect(QPoint(left, Top()), size()));
}

void Window::setTop(int top)
{
    setGeometry(QRect(QPoint(Left(), top), size()));
}

void Window::ShowModal()
{
    if (modalRuns_ > 0)
        return;
    QPointer<Window> self(this);
    setWindowModality(Qt::ApplicationModal);
    // A window kept by its owner may have been closed in an earlier run; without the reset Close
    // would return at once and leave the new run going.
    closed_ = false;
    show();
    // Event_Open runs inside show() and may already have hidden or closed the window. The hidden
    // signal would then have come before the loop was connected, and the loop would wait for a
    // signal that is past.
    if (!isVisible())
        return;
    QEventLoop loop;
    connect(this, &Window::hidden, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    ++modalRuns_;
    loop.exec(QEventLoop::DialogExec);
    // The window may have been destroyed during the loop, so its member is touched only while the
    // guarded pointer still holds.
    if (self)
        --modalRuns_;
}

bool Window::Close()
{
    if (closed_)
        return true;
    return close();
}

// Return and Enter are told apart by key code, because Qt gives both the same text. Keys not
// listed keep Qt's text, which may be empty.
QString Window::keyText(int qtKey, const QString& text)
{
    switch (qtKey) {
    case Qt::Key_Return:
        return QString(QChar(13));
    case Qt::Key_Enter:
        return QString(QChar(3));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
        return QString(QChar(9));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Delete:
        return QString(QChar(127));
    case Qt::Key_Left:
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    default:
        return text;
    }
}

void Window::showEvent(QShowEvent* event)
{
    // The flag is set before the call, so a show from within Event_Open does not run it again. It
    // is not reset, so a window shown a second time is not opened again.
    if (!opened_) {
        opened_ = true;
        Event_Open();
    }
    QWidget::showEvent(event);
}

void Window::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising, and must not end
    // a modal run.
    if (!event->spontaneous())
        emit hidden();
}

void Window::closeEvent(QCloseEvent* event)
{
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    // Set before Event_Close, so a Close() from that handler returns at once instead of closing
    // again, and ImplicitInstance no longer counts this window as existing. Receivers of hidden
    // can get it twice for one close: from here, and from hideEvent when Qt then hides the window.
    closed_ = true;
    Event_Close();
    event->accept();
    emit hidden();
}

void Window::paintEvent(QPaintEvent* event)
{
    // Declared before the painter, so isPainting() stays true until the painter has ended.
    PaintScope scope;
    QPainter painter(this);
    if (hasBackColor_)
        painter.fillRect(rect(), backColor_);
    Event_Paint(painter);
    QWidget::paintEvent(event);
}

bool Window::pressIfUsable(QAbstractButton* button)
{
    // A false answer lets the caller go on as if there were no such button.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void Window::keyPressEvent(QKeyEvent* event)
{
    const QString key = keyText(event->key(), event->text());
    // Keys without text, such as a lone Shift, do not reach Event_KeyDown.
    if (!key.isEmpty() && Event_KeyDown(key)) {
        event->accept();
        return;
    }
    const bool isDefaultKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isDefaultKey && pressIfUsable(defaultButton_)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && pressIfUsable(cancelButton_)) {
        event->accept();
        return;
    }
    event->accept(); // the window is the top of the chain: nothing above it takes keys
}

void Window::mousePressEvent(QMouseEvent* event)
{
    // A press the window does not take goes to Qt's default handling.
    if (!Event_MouseDown(event->pos().x(), event->pos().y()))
        QWidget::mousePressEvent(event);
}

bool Window::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        Event_Activate();
        break;
    case QEvent::WindowDeactivate:
        Event_Deactivate();
        break;
    default:
        break;
    }
    // The base class must still see these events, and it also dispatches the others to handlers
    // such as keyPressEvent and closeEvent.
    return QWidget::event(event);
}

} // namespace qui
