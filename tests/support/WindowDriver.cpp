/*
 * Drives the program's real widgets from inside the test process: looks controls up by object
 * name, reads their state and sends them synthetic key and mouse events directly. Lookups that
 * fail throw DriverError, so a misspelt name stops a test instead of passing quietly. Windows that
 * block their caller in a nested event loop are handled by a queue of expected windows:
 * whenModal() appends one, and a zero-delay timer calls poll(), which matches only the front entry
 * and runs its answer inside that loop. The queue, the timer flag and the mark of the window
 * answered last are shared between nested polls, so they are updated before an answer runs.
 */
#include "tests/support/WindowDriver.h"

#include "shared/ui/Application.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace testsupport {

namespace {

std::string describe(const QString& text)
{
    return text.toStdString();
}

// Both events go straight to target and are handled before the call returns, whatever widget has
// the focus.
void sendKey(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// The point is in target's own coordinates. The global position is worked out once, before the
// press, so the release carries the same one even if the press handler moves the widget.
void sendClick(QWidget* target, QPoint at)
{
    const QPoint global = target->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    // The buttons argument is the state after the event, so it is NoButton here while the press
    // carries LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they must live as long as the
    // application; the application itself is never deleted.
    static int argc = 1;
    static char name[] = "quello-tests";
    static char* argv[] = {name, nullptr};
    static qui::Application* app = new qui::Application(argc, argv);
    (void)app;
}

Window::Window(QWidget* window) : window_(window)
{
    if (!window)
        throw DriverError("no window");
}

// Answers an empty name once the widget is gone, so that error messages can still be built.
QString Window::name() const
{
    return window_ ? window_->objectName() : QString();
}

QString Window::title() const
{
    return window_->windowTitle();
}

QRect Window::geometry() const
{
    return window_->geometry();
}

bool Window::isVisible() const
{
    return window_ && window_->isVisible();
}

bool Window::isModal() const
{
    return window_ && window_->isModal();
}

QWidget* Window::find(const QString& controlName) const
{
    if (!window_)
        throw DriverError("the window " + describe(controlName) + " belongs to is gone");
    QWidget* w = window_->findChild<QWidget*>(controlName);
    if (!w)
        throw DriverError("window " + describe(name()) + " has no control " + describe(controlName));
    return w;
}

bool Window::has(const QString& controlName) const
{
    return window_ && window_->findChild<QWidget*>(controlName) != nullptr;
}

// Tries the known widget kinds in turn, then a "text" property for others. A button's text comes
// with its mnemonic mark, as in "&Open".
QString Window::text(const QString& controlName) const
{
    QWidget* w = find(controlName);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* field = qobject_cast<QLineEdit*>(w))
        return field->text();
    if (auto* popup = qobject_cast<QComboBox*>(w))
        return popup->currentText();
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        return edit->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->toPlainText();
    const QVariant property = w->property("text");
    if (property.isValid())
        return property.toString();
    throw DriverError("control " + describe(controlName) + " has no text");
}

// In the window's coordinates, however deeply the control is nested; geometry() of the control
// would be relative to its direct parent.
QRect Window::geometryOf(const QString& controlName) const
{
    QWidget* w = find(controlName);
    return QRect(w->mapTo(window_.data(), QPoint(0, 0)), w->size());
}

bool Window::isShown(const QString& controlName) const
{
    QWidget* w = find(controlName);
    // In a hidden window isVisible() is false for every child, so there the question is whether
    // the control would appear once the window is shown.
    return window_->isVisible() ? w->isVisible() : w->isVisibleTo(window_.data());
}

bool Window::isEnabled(const QString& controlName) const
{
    return find(controlName)->isEnabled();
}

bool Window::isChecked(const QString& controlName) const
{
    return control<QAbstractButton>(controlName)->isChecked();
}

// Picks the palette role that goes with the kind of control: Text for edit fields, ButtonText for
// buttons, WindowText for the rest. backColor() pairs these with Base, Button and Window.
QColor Window::textColor(const QString& controlName) const
{
    QWidget* w = find(controlName);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w->palette().color(QPalette::Text);
    if (qobject_cast<QAbstractButton*>(w))
        return w->palette().color(QPalette::ButtonText);
    return w->palette().color(QPalette::WindowText);
}

QColor Window::backColor(const QString& controlName) const
{
    QWidget* w = find(controlName);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        return w->palette().color(QPalette::Base);
    if (qobject_cast<QAbstractButton*>(w))
        return w->palette().color(QPalette::Button);
    return w->palette().color(QPalette::Window);
}

QFont Window::font(const QString& controlName) const
{
    return find(controlName)->font();
}

void Window::press(const QString& controlName)
{
    auto* button = control<QAbstractButton>(controlName);
    if (!isShown(controlName))
        throw DriverError("button " + describe(controlName) + " is hidden");
    // click() does nothing on a disabled button, so without this check the test would go on as if
    // it had been pressed.
    if (!button->isEnabled())
        throw DriverError("button " + describe(controlName) + " is disabled");
    // Runs the connected slots at once. If one opens a modal window with exec(), this returns only
    // after that window has closed, so its whenModal() must come before.
    button->click();
}

// The point is in the control's coordinates, its centre by default. Unlike press(), a disabled
// control is not refused.
void Window::click(const QString& controlName, std::optional<QPoint> at)
{
    QWidget* w = find(controlName);
    if (!isShown(controlName))
        throw DriverError("control " + describe(controlName) + " is hidden");
    sendClick(w, at.value_or(w->rect().center()));
}

// Sends to the window widget itself, even where a child covers the point; clickAt() goes to the
// child.
void Window::clickWindow(QPoint at)
{
    sendClick(window_.data(), at);
}

void Window::clickAt(QPoint at)
{
    QWidget* target = window_->childAt(at);
    if (!target)
        throw DriverError("no control at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ") of " +
                          name().toStdString());
    if (!target->isEnabled())
        throw DriverError("the control under (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) + ") of " +
                          name().toStdString() + " is disabled");
    // Converts to the child's coordinates: window point (50, 40) on a child whose corner is at
    // (30, 30) becomes (20, 10).
    sendClick(target, target->mapFrom(window_.data(), at));
}

void Window::type(const QString& controlName, const QString& text)
{
    QWidget* w = find(controlName);
    if (!w->isEnabled())
        throw DriverError("control " + describe(controlName) + " is disabled");
    w->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        // Qt's letter key codes are those of the capitals: "a" and "A" both give 65, Qt::Key_A,
        // and only the Shift modifier and the text tell them apart.
        int qtKey = c.toUpper().unicode();
        Qt::KeyboardModifiers modifiers = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        sendKey(w, qtKey, modifiers, QString(c));
    }
}

// With an empty control name the key goes to the window's focus widget, or to the window itself
// where it has none.
void Window::key(const QString& controlName, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWidget* target = nullptr;
    if (!controlName.isEmpty()) {
        target = find(controlName);
    } else {
        target = window_->focusWidget();
        if (!target)
            target = window_.data();
    }
    sendKey(target, qtKey, modifiers, text);
}

void Window::choose(const QString& controlName, int row)
{
    auto* popup = control<QComboBox>(controlName);
    if (row < 0 || row >= popup->count())
        throw DriverError("pop-up " + describe(controlName) + " has no row " + std::to_string(row));
    popup->setCurrentIndex(row);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice. Emitted
    // here, it also comes when the row was already the current one.
    emit popup->activated(row);
}

void Window::movePointer(const QString& controlName, std::optional<QPoint> at)
{
    QWidget* w = find(controlName);
    if (!isShown(controlName))
        throw DriverError("control " + describe(controlName) + " is hidden");
    // The offscreen platform turns a new cursor position into a real pointer move
    // (enter, leave and move events) on the window under it.
    QCursor::setPos(w->mapToGlobal(at.value_or(w->rect().center())));
    WindowDriver::processEvents();
}

// Delivers only an enter event; the cursor stays where it is, unlike with movePointer().
void Window::hover(const QString& controlName)
{
    QWidget* w = find(controlName);
    const QPointF local = w->rect().center();
    QEnterEvent enter(local, w->mapTo(window_.data(), local.toPoint()), w->mapToGlobal(local.toPoint()));
    QCoreApplication::sendEvent(w, &enter);
}

void Window::leave(const QString& controlName)
{
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(find(controlName), &leaveEvent);
}

void Window::close()
{
    window_->close();
}

QImage Window::grab() const
{
    return window_->grab().toImage();
}

// The context object bounds the timers' lives: once it is destroyed with the driver, Qt no longer
// runs a poll still waiting, whose lambda holds this.
WindowDriver::WindowDriver() : context_(std::make_unique<QObject>()) {}

WindowDriver::~WindowDriver() = default;

void WindowDriver::schedule()
{
    // At most one timer is outstanding, however many callers ask.
    if (scheduled_ || pending_.empty())
        return;
    scheduled_ = true;
    // A new single-shot timer per poll: a repeating timer would not fire again
    // while its own slot runs the nested loop of a window the answer opened.
    QTimer::singleShot(0, context_.get(), [this] {
        // Cleared before poll(), which has to be able to schedule the next one.
        scheduled_ = false;
        poll();
    });
}

std::optional<Window> WindowDriver::tryFind(const QString& name)
{
    QWidget* found = nullptr;
    // The active modal window comes first, so that among several of one name the one taking input
    // is chosen.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->objectName() == name)
        return Window(modal);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            found = w; // the most recently made of several
    if (found)
        return Window(found);
    return std::nullopt;
}

// Falls back to a hidden window, for reading one that was made but not shown.
std::optional<Window> WindowDriver::tryFindAny(const QString& name)
{
    if (auto visible = tryFind(name))
        return visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return Window(w);
    return std::nullopt;
}

Window WindowDriver::find(const QString& name)
{
    if (auto w = tryFind(name))
        return *w;
    throw DriverError("no visible window " + describe(name));
}

Window WindowDriver::activeModal()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return Window(modal);
    throw DriverError("no modal window is open");
}

void WindowDriver::processEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        // processEvents() alone leaves objects given to deleteLater() at this same loop level
        // alive, so their deletion is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Expectations are met strictly in the order given. The window need not be modal: any visible
// top-level window of that name is answered.
void WindowDriver::whenModal(const QString& name, std::function<void(Window&)> answer, int maxWaitMs)
{
    pending_.push_back({name, std::move(answer), maxWaitMs});
    schedule();
}

namespace {

// Clears the driver's "answered last" mark when the window hides, so that the
// same window shown again (an implicit instance) is answered again.
class HideWatcher : public QObject {
public:
    HideWatcher(QWidget* window, QPointer<QWidget>& mark, QObject* owner) : QObject(owner), mark_(mark)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The mark may have moved on to another window by now; then it is left alone.
        if (event->type() == QEvent::Hide && mark_.data() == watched) {
            mark_ = nullptr;
            watched->removeEventFilter(this);
            // Not a plain delete, as this object's own eventFilter() is still running.
            deleteLater();
        }
        // The event is only observed; the window still gets it.
        return false;
    }

private:
    QPointer<QWidget>& mark_;
};

} // namespace

void WindowDriver::watchUntilHidden(QWidget* window)
{
    lastAnswered_ = window;
    new HideWatcher(window, lastAnswered_, context_.get());
}

void WindowDriver::poll()
{
    if (pending_.empty())
        return;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    Pending& next = pending_.front();
    // A negative deadline means not started. The wait counts from the first poll that finds the
    // entry at the front: with maxWaitMs 5000 and the clock at 1200, it ends at 6200.
    if (next.deadline < 0)
        next.deadline = clock.elapsed() + next.maxWaitMs;
    std::optional<Window> window = tryFind(next.name);
    if (window && window->widget() == lastAnswered_.data())
        window.reset(); // still the showing answered last: wait until it has been hidden
    if (!window) {
        if (clock.elapsed() > next.deadline) {
            // Copied because pop_front() destroys the entry that next refers to.
            const QString missing = next.name;
            pending_.pop_front();
            ADD_FAILURE() << "window " << missing.toStdString() << " never opened";
        }
        schedule();
        return;
    }
    // Taken off the queue before the answer runs, since the answer may add expectations or run a
    // nested loop whose polls use the front entry.
    Pending current = std::move(next);
    pending_.pop_front();
    ++answered_;
    // Marked before the answer too: the window is still visible during it, and a nested poll would
    // otherwise give it to a following expectation of the same name.
    watchUntilHidden(window->widget());
    // The answer may open a modal window of its own: keep polling inside it.
    schedule();
    // Exceptions must not travel through Qt's event loop, so they become test failures here.
    try {
        current.answer(*window);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "answering " << current.name.toStdString() << ": " << e.what();
        // The answer may have destroyed the window. If it still stands, hiding it ends a QDialog's
        // exec(), which would otherwise keep the test waiting.
        if (window->widget())
            window->widget()->hide();
    }
}

} // namespace testsupport
