#pragma once
// The window layer both programs build on: a top-level QWidget with the
// framework's window kinds, events, default and cancel buttons and modal run.
//
// - Kinds: Document (an ordinary window), MovableModal (a dialog with a title bar,
//   modal while shown), Modal (a dialog without title bar), Floating (a tool
//   window above the documents), Plain (no frame at all).
// - Events are virtual methods a window overrides: Event_Open (once, before it is
//   first shown), Event_Close, Event_CancelClose, Event_Activate, Event_Paint,
//   Event_KeyDown, Event_MouseDown.
// - Key codes: Return gives the key text "\r" (13), Enter "\x03" (3) and Escape
//   "\x1b" (27). When Event_KeyDown does not take the key, Return and Enter press
//   the default button and Escape the cancel button, if there are such buttons
//   and they are visible and enabled.
// - ShowModal runs a nested event loop until the window hides or closes.
// - Close: with deleteOnClose (every implicit instance) the window is destroyed.
//   Windows their caller owns (modal dialogs) are only hidden.
//
// Controls are placed by exact geometry (see Controls.h); no layouts.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include <QAbstractButton>
class QPainter;

namespace qui {

enum class WindowKind { Document, MovableModal, Modal, Floating, Plain };

class Window : public QWidget {
    Q_OBJECT
public:
    // name: the window's object name (the class name: "wndAlert"), as the window
    // driver of the tests finds it.
    Window(const QString& name, WindowKind kind, QWidget* parent = nullptr);
    ~Window() override;

    WindowKind kind() const { return kind_; }

    // The content size; not resizable makes it fixed.
    void setContentSize(int width, int height, bool resizable = false);
    // Title-bar buttons.
    void setWindowButtons(bool close, bool minimise, bool maximise);

    // A background colour painted under every control; none (the default) leaves
    // the window to Event_Paint or the style.
    void setBackColor(const QColor& colour);
    void setHasBackColor(bool on);
    bool hasBackColor() const { return hasBackColor_; }
    QColor backColor() const { return backColor_; }

    // The default button (Return, Enter) and the cancel button (Escape). The
    // default button is also marked as QPushButton::isDefault, the cancel button
    // by the property "cancelButton", so other code can find them.
    void setDefaultButton(QAbstractButton* button);
    void setCancelButton(QAbstractButton* button);
    QAbstractButton* defaultButton() const { return defaultButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }

    // Shows the window application-modally and returns when it has been hidden,
    // closed or destroyed. Calling it on a window already in its modal run returns at once.
    void ShowModal();
    bool isInModalRun() const { return modalRuns_ > 0; }

    // Closes the window as its close button would, Event_CancelClose included.
    // Answers false when the window refused.
    bool Close();
    bool isClosed() const { return closed_; }
    void setDeleteOnClose(bool on);

    // Framework-style position and size of the content area in screen pixels.
    int Left() const { return geometry().x(); }
    int Top() const { return geometry().y(); }
    void setLeft(int left);
    void setTop(int top);

    // Translates a key event into the framework's key text ("" for a key without one).
    static QString keyText(int qtKey, const QString& text);

protected:
    virtual void Event_Open() {}
    virtual void Event_Close() {}
    // True keeps the window open.
    virtual bool Event_CancelClose() { return false; }
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}
    // Paints after the back colour (if any) has been filled.
    virtual void Event_Paint(QPainter&) {}
    // True when the window used the key; Return, Enter and Escape then do nothing more.
    virtual bool Event_KeyDown(const QString& /*key*/) { return false; }
    // True takes the mouse press (the framework then sends drag and up events).
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

signals:
    void hidden();

private:
    bool pressIfUsable(QAbstractButton* button);

    WindowKind kind_;
    QColor backColor_;
    bool hasBackColor_ = false;
    bool opened_ = false;
    bool closed_ = false;
    int modalRuns_ = 0;
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QAbstractButton> cancelButton_;
};

// True while a paint handler of this thread runs: a paint handler never runs a
// nested event loop, so pauses check this first.
bool isPainting();

// One implicit instance per window class: instance() makes the window on first
// reference (and shows it unless the class sets initiallyVisible false) and
// answers the same window until it is closed; Close destroys it, and the next
// reference makes a new one.
//
//   class wndPatch : public qui::Window, public qui::ImplicitInstance<wndPatch> { ... };
//   wndPatch::instance().Refresh();
template <class T>
class ImplicitInstance {
public:
    static T& instance()
    {
        if (!exists()) {
            T* window = new T();
            window->setDeleteOnClose(true);
            pointer() = window;
            if (T::initiallyVisible())
                window->show();
        }
        return *pointer();
    }
    static bool exists() { return !pointer().isNull() && !pointer()->isClosed(); }
    // The open instance, or null; never creates one.
    static T* existing() { return exists() ? pointer().data() : nullptr; }
    static bool initiallyVisible() { return true; }

private:
    static QPointer<T>& pointer()
    {
        static QPointer<T> window;
        return window;
    }
};

} // namespace qui
