#pragma once
// The utility's modal question window: the sensor picture, a prompt, an optional
// one-line reply field, OK and an optional Cancel. One window per question.
// Escape presses nothing: Cancel is neither the default nor the cancel button.

#include "shared/ui/Window.h"

#include <cstdint>

class QLabel;
class QPushButton;
namespace qui {
class Canvas;
class CopyPasteTextField;
} // namespace qui

class TextPromptWindow : public qui::Window {
    Q_OBJECT
public:
    // A message or question (reply empty) or a question with a proposed answer.
    // A non-negative screen centres the window on that screen (0: the main one).
    TextPromptWindow(const QString& prompt, const QString& reply, bool withCancel, std::int64_t screen);
    // The What's New form: title, larger window, Learn More and Cancel, or OK alone.
    TextPromptWindow(const QString& prompt, bool withCancel);

    bool DidCancel() const { return fCancelled; }
    QString Reply() const { return fReply; }
    // Centres the window on the screen with that index; a screen that no longer
    // exists gives the main screen.
    void DoCenterOnScreen(std::int64_t screen);

    qui::Canvas* IconCanvas() const { return mIcon; }
    QLabel* PromptText() const { return mPrompt; }
    qui::CopyPasteTextField* ReplyText() const { return mReply; }
    QPushButton* OKButton() const { return mOK; }
    QPushButton* CancelButton() const { return mCancel; }

    void OKButton_Action();
    void CancelButton_Action();

protected:
    void Event_Paint(QPainter& painter) override;

private:
    TextPromptWindow();
    void OpenWindow();
    void ApplyControlColours();

    bool fCancelled = false;
    QString fReply;
    qui::Canvas* mIcon = nullptr;
    QLabel* mPrompt = nullptr;
    qui::CopyPasteTextField* mReply = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
};
