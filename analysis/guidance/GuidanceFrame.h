#pragma once
// The frame of the eight guidance windows: the sensor picture at the left, one
// prompt label, push buttons at the bottom right, the theme colours, the program
// name and version as title, the painted background, the common key handling and
// the placement on the display under test. Each window adds its controls from a
// layout table and states what differs.

#include "platform/display/DisplayServices.h"

#include <QDialog>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QInputEvent;
class QLabel;
class QPushButton;

namespace guidance {

class GuidanceWindow : public QDialog {
public:
    enum class Kind { MovableModal, ModalDialog, Floating };
    // Where the window's key handler sits: on the window or on its prompt label
    // (canvas), or nowhere (the window takes no keys).
    enum class Keys { Window, Control, None };

    // The controls' geometry (window coordinates) and texts, one row per control.
    struct LabelRow {
        const char* name;
        QRect geometry;
        QString text;
        int pointSize; // 0: the system's default size
    };
    struct ButtonRow {
        const char* name;
        QRect geometry;
        QString caption;
        bool isDefault;
    };

    // Shows the window and returns when a button has hidden or closed it.
    void ShowModal();
    // The window's place in the display services' coordinates, as Open put it.
    const qdisplay::Rect& Placed() const { return mPlaced; }
    QWidget* AlertCanvas() const { return mCanvas; }
    // Makes the window a transient of the whole program and raises it above the
    // measured window shown (patch or target).
    static void KeepInFront(GuidanceWindow& window);
    // Whether a key or a mouse press that reaches the window or one of its controls
    // may answer it; the others go nowhere. None while the window is not shown (a
    // key or click queued for it before it went); of the presses and the keys that
    // push a button or leave (Return, Enter, Space, Escape), no key's auto-repeat (a
    // key held down from an earlier window on), and none that follows the last key
    // or press made before the window was shown within the desktop's double-click
    // time (the second click of a double click, or a key pressed twice, meant for
    // the window that stood there before).
    bool TakesInput(const QInputEvent& event) const;

protected:
    GuidanceWindow(const char* name, Kind kind, QSize size, Keys keys);

    QLabel* AddLabel(const LabelRow& row);
    QPushButton* AddButton(const ButtonRow& row, std::function<void()> action);
    // The button that a close or Escape pushes while it is shown (the window's
    // Cancel); without one they ask whether to stop the tests.
    void SetWayOut(QPushButton* button) { mWayOut = button; }

    // What a close by the window manager and Escape do. Neither ever lets the
    // test take a reading: the way-out button when shown, else the question
    // whether to stop the tests; on Yes the tests stop and this window goes.
    virtual void LeaveRequested();
    // Whether a press on a button is the user's answer: not in the window's first
    // half second on screen, when it is the second click of a double click meant
    // for the window that stood there before.
    bool TakesPresses() const;

    // How the window goes once the tests stopped from it: hidden, so that its modal
    // showing ends (the shared windows are closed by the stop itself).
    virtual void Discard() { hide(); }

    // The frame's opening steps 1 to 5 (picture, title, label colours, background)
    // and step 6 (placement), for windows that put their own steps between them.
    void OpenLook();
    void OpenPlacement();
    // Steps 1 to 6 in order.
    void OpenFrame();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The buttons keep their distance to the bottom-right corner; the picture and
    // the prompt stay at the top left.
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static void PostLeaveRequest(GuidanceWindow* window);

    Keys mKeys;
    QSize mDesignSize;
    std::vector<std::pair<QPushButton*, QRect>> mButtons;
    QWidget* mCanvas = nullptr;
    QPushButton* mWayOut = nullptr;
    qdisplay::Rect mPlaced;
    std::int64_t mShownAtMs = 0;
    // The X server's time of the last key or press the program took in before the
    // window was shown; 0 where none came with a time.
    unsigned long mInputBeforeShown = 0;
};

// Keeps the guidance windows that are shown in front of the measured window
// (the patch, else the target) under every window manager: each becomes a
// transient of the whole program and is raised. A guidance window shown later does the same.
void KeepGuidanceInFront();
// The measured window a guidance window stands in front of: the patch window
// when shown, else the target window; null when neither is shown.
QWidget* MeasuredWindowShown();

} // namespace guidance
