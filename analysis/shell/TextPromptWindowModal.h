#pragma once
// The program's one-line text prompt: a title, a prompt text, an optional icon
// and one field with a maximum length and an optional input mask, with OK and
// Cancel. The constructor fills, places and shows it; the caller runs it modally,
// reads DidCancel and Reply, and closes it. App::DoTextPrompt does all of that.

#include "shared/ui/Controls.h"
#include "shared/ui/Window.h"

#include <QPixmap>

#include <cstdint>

class BetterLookingButton;
class QLabel;
class QLineEdit;

class TextPromptWindowModal : public qui::Window {
    Q_OBJECT
public:
    TextPromptWindowModal(const QString& title, const QString& prompt, const QString& mask,
                          const QString& defaultReply, const QPixmap& icon, std::int64_t maxLength);

    bool DidCancel() const { return fCancelled; }
    QString Reply() const { return fReply; }
    void DoHideMenuItems() {}

    static QString kOK();
    static QString kCancel();

    qui::Canvas* IconCanvas() const { return mIconCanvas; }
    QLabel* PromptText() const { return mPromptText; }
    QLineEdit* ProfileNameText() const { return mProfileNameText; }
    BetterLookingButton* OKButton() const { return mOKButton; }
    BetterLookingButton* CancelButton() const { return mCancelButton; }

    void ProfileNameText_TextChange();
    void OKButton_Action();
    void CancelButton_Action();

protected:
    void Event_Activate() override;
    void Event_Paint(QPainter& g) override;

private:
    void openWindow();

    bool fCancelled = false;
    QString fReply;
    std::int64_t fMaxTextEntryLength = 0;

    qui::Canvas* mIconCanvas;
    QLabel* mPromptText;
    QLineEdit* mProfileNameText;
    BetterLookingButton* mCancelButton;
    BetterLookingButton* mOKButton;
};
