#pragma once
// The main window's help link: a label that reports the mouse entering, leaving
// and pressing it.

#include <QLabel>

#include <functional>

namespace wizard {

class LinkLabel final : public QLabel {
public:
    explicit LinkLabel(QWidget* parent);
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
    std::function<bool(int x, int y)> MouseDown;

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace wizard
