#pragma once
// Small controls of the program's windows: the help hover rectangle and pop-up
// menu, which hand themselves to the interactive-help hook when the mouse enters
// them, and the dialogs' push button.

#include <QComboBox>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace InteractiveHelp {

// The one place where hover help for a control is shown. It shows nothing and
// returns at once; tests may watch the calls.
void DisplayControlHelp(QWidget* window, QWidget* control);
using HelpWatcher = std::function<void(QWidget* window, QWidget* control)>;
HelpWatcher SetHelpWatcher(HelpWatcher watcher);

} // namespace InteractiveHelp

// The push button of the dialogs' OK and Cancel buttons: a plain push button.
class BetterLookingButton : public QPushButton {
    Q_OBJECT
public:
    explicit BetterLookingButton(const QString& caption = QString(), QWidget* parent = nullptr);
};

// A filled, bordered rectangle that calls the help hook when the mouse enters it.
// The main window finds its help rectangles by this class.
class HelpRectangle : public QWidget {
    Q_OBJECT
public:
    explicit HelpRectangle(QWidget* parent = nullptr);

    void setFillColor(const QColor& colour);
    QColor fillColor() const { return fill_; }
    void setBorderColor(const QColor& colour);
    QColor borderColor() const { return border_; }

    // The instance's handlers; each optional.
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    std::function<bool(int x, int y)> MouseDown;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::white;
    QColor border_ = Qt::black;
};

// A pop-up menu that calls the help hook when the mouse enters it.
class HelpPopupMenu : public QComboBox {
    Q_OBJECT
public:
    explicit HelpPopupMenu(QWidget* parent = nullptr);

    std::function<void()> MouseEnter;

protected:
    void enterEvent(QEvent* event) override;
};
