#pragma once
// The utility's alert: the dialog icon, a read-only scrolling message, OK and on
// request Cancel and a "Don't show this again" check box. A global floating
// window, 600 x 300, resizable. Answered alerts are hidden, not closed.

#include "shared/ui/Window.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
namespace qui {
class Canvas;
}

class AlertDialog : public qui::Window {
    Q_OBJECT
public:
    AlertDialog(const QString& text, bool withCancel);
    AlertDialog(const QString& text, bool dontShowChecked, bool withCancel);

    bool DidCancel() const { return fCancelled; }
    bool DontShow() const { return fDontShowChecked; }
    // Answers the alert: records cancelled, takes the box's state, hides the window.
    void DisposeFromButton(bool cancelled);
    void Dispose() { DisposeFromButton(false); }

    qui::Canvas* AlertCanvas() const { return mCanvas; }
    QPushButton* OKButton() const { return mOK; }
    QPushButton* CancelButton() const { return mCancel; }
    QCheckBox* DontShowBox() const { return mDontShow; }
    QPlainTextEdit* AlertText() const { return mText; }

protected:
    // An alert without Cancel (a notice: Explain Status, the boxes that inform)
    // goes at Escape as at its OK, as a box with one button does.
    bool Event_KeyDown(const QString& key) override;
    void Event_Paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AlertDialog();
    void OpenWindow();

    bool fCancelled = false;
    bool fDontShowChecked = false;
    qui::Canvas* mCanvas = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
    QCheckBox* mDontShow = nullptr;
    QPlainTextEdit* mText = nullptr;
};
