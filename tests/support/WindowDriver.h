#pragma once
// Drives the programs' windows in GUI tests as a user would: find a window by its
// object name, read its controls (text, geometry, colours, state) by their object
// names, press buttons, click, type and choose. Tests run offscreen
// (QT_QPA_PLATFORM=offscreen, set by tests/TestMain.cpp).
//
//   testsupport::WindowDriver driver;
//   driver.whenModal("AlertDialog", [](testsupport::Window& w) {
//       EXPECT_EQ(w.text("AlertText"), "Hello");
//       w.press("OKButton");
//   });
//   App::DoAlert("Hello", false, false);   // runs the modal loop; the answer runs inside it
//   EXPECT_TRUE(driver.allAnswered());
//
// A modal window runs a nested event loop, so the test cannot press its buttons
// after the call that opened it: whenModal queues an answer that a zero-delay Qt
// timer runs once a visible window of that name exists (the answers run in the
// order they were queued). The polling uses Qt's own timers, not the programs'
// TimerService, so it also works under a VirtualTimerService.
//
// A finder or an action on a missing, hidden or disabled control throws
// DriverError; inside an answer the error is reported as a test failure and the
// modal window is hidden, so a failing test never hangs in a modal loop.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QObject;

namespace testsupport {

// The test process's application object (a qui::Application, so that failures in
// event handlers reach its hook), made on first call and kept for the process.
void ensureApplication();

class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A view on one top-level window.
class Window {
public:
    explicit Window(QWidget* window);

    QWidget* widget() const { return window_; }
    QString name() const;
    QString title() const;
    // The content area in screen coordinates.
    QRect geometry() const;
    bool isVisible() const;
    bool isModal() const;

    bool has(const QString& control) const;
    // The control of that name (a direct or nested child); throws when missing or of another type.
    template <class T = QWidget>
    T* control(const QString& name) const
    {
        QWidget* w = find(name);
        if (auto* typed = qobject_cast<T*>(w))
            return typed;
        throw DriverError(("control " + name + " of " + this->name() + " has another type").toStdString());
    }

    // Text of a label, button, check box, text field or pop-up (its current row).
    QString text(const QString& control) const;
    // Geometry relative to the window's content area.
    QRect geometryOf(const QString& control) const;
    // Visible means: shown with the window (a control of a hidden window counts as
    // visible when it would show with it).
    bool isShown(const QString& control) const;
    bool isEnabled(const QString& control) const;
    bool isChecked(const QString& control) const;
    QColor textColor(const QString& control) const;
    QColor backColor(const QString& control) const;
    QFont font(const QString& control) const;

    // Clicks a push button, check box or radio button: it must be shown and enabled.
    void press(const QString& control);
    // A left mouse press and release at a point of the control (default: its centre).
    void click(const QString& control, std::optional<QPoint> at = std::nullopt);
    // A mouse press and release at a point of the window itself.
    void clickWindow(QPoint at);
    // A mouse press and release at a point of the window's content area, delivered to
    // the widget under it (a list's row, a button) as the window system would.
    void clickAt(QPoint at);
    // Focuses a text field and types the text key by key (each key as one key event).
    void type(const QString& control, const QString& text);
    // Sends one key to a control ("" = the window's focus widget, else the window).
    void key(const QString& control, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString());
    // Return, Enter and Escape to the window as the keyboard would send them.
    void pressReturn() { key({}, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); }
    void pressEnter() { key({}, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")); }
    void pressEscape() { key({}, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))); }
    // Selects a row of a pop-up menu as the user would.
    void choose(const QString& control, int row);
    // Moves the pointer over a point of the control (default: its centre) through
    // the platform, which delivers the move to whatever widget lies under it.
    void movePointer(const QString& control, std::optional<QPoint> at = std::nullopt);
    // Mouse enters / leaves a control.
    void hover(const QString& control);
    void leave(const QString& control);
    // Closes the window as its close button would.
    void close();
    QImage grab() const;

private:
    QWidget* find(const QString& name) const;

    QPointer<QWidget> window_;
};

class WindowDriver {
public:
    WindowDriver();
    ~WindowDriver(); // stops answers still waiting
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // The visible top-level window of that name (the most recently shown when
    // several are); throws when there is none.
    static Window find(const QString& name);
    static std::optional<Window> tryFind(const QString& name);
    // Any top-level window of that name, hidden ones included.
    static std::optional<Window> tryFindAny(const QString& name);
    // The active modal window; throws when there is none.
    static Window activeModal();
    // Lets posted events and zero-delay timers run (a few rounds).
    static void processEvents(int rounds = 3);

    // Queues an answer for the next modal (or any visible) window of that name. It
    // runs inside the nested event loop that shows the window. maxWaitMs bounds the
    // wait on the real clock; a window that never opens is a test failure.
    void whenModal(const QString& name, std::function<void(Window&)> answer, int maxWaitMs = 5000);
    bool allAnswered() const { return pending_.empty(); }
    int answeredCount() const { return answered_; }

private:
    struct Pending {
        QString name;
        std::function<void(Window&)> answer;
        int maxWaitMs;
        long long deadline = -1; // on the driver's real clock, set at the first poll
    };
    void poll();
    void schedule();
    // Marks the window as answered until it hides.
    void watchUntilHidden(QWidget* window);

    std::deque<Pending> pending_;
    QPointer<QWidget> lastAnswered_;
    // Owns the pending zero-delay polls; destroying it cancels them.
    std::unique_ptr<QObject> context_;
    bool scheduled_ = false;
    int answered_ = 0;
};

} // namespace testsupport
