#pragma once
// The program's general modal message box: the program's icon, a message of
// several lines, OK, and optionally Cancel and a "Don't show this again" box.
// One dialog per question: the constructor fills, places and shows it, the caller
// runs it modally (ShowModal), OK or Cancel hides it, and the caller reads
// DidCancel and DontShow. App::DoAlert does all of that in one call.

#include "shared/ui/Controls.h"
#include "shared/ui/Window.h"

#include <QPixmap>

#include <cstdint>
#include <memory>

class BetterLookingButton;
class Curvant;
class QCheckBox;
class QLabel;

class AlertDialog : public qui::Window {
    Q_OBJECT
public:
    AlertDialog(const QString& message, bool withCancel, const QPixmap& icon, bool keepPosition,
                std::int64_t enlargeBy);
    AlertDialog(const QString& message, bool dontShowChecked, bool withCancel, const QPixmap& icon,
                bool keepPosition, std::int64_t enlargeBy);
    AlertDialog(const QString& message, const std::shared_ptr<Curvant>& display, bool dontShowChecked,
                bool withCancel, const QPixmap& icon, bool keepPosition, std::int64_t enlargeBy);

    bool DidCancel() const { return fCancelled; }
    bool DontShow() const { return fDontShowChecked; }
    void DoEnlarge();

    static QString kOK();
    static QString kCancel();
    static QString kDontShowThisAgain();

    qui::Canvas* AlertCanvas() const { return mAlertCanvas; }
    QLabel* AlertText() const { return mAlertText; }
    BetterLookingButton* OKButton() const { return mOKButton; }
    BetterLookingButton* CancelButton() const { return mCancelButton; }
    QCheckBox* DontShowBox() const { return mDontShowBox; }
    QLabel* DontShowText() const { return mDontShowText; }

    void OKButton_Action();
    void CancelButton_Action();
    bool DontShowText_MouseDown(int x, int y);

protected:
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Paint(QPainter& g) override;

private:
    AlertDialog();
    // Steps 1 to 8 of every constructor; display null: the display under test.
    void fill(const QString& message, Curvant* display, bool withBox, bool dontShowChecked, bool withCancel,
              const QPixmap& icon, bool keepPosition, std::int64_t enlargeBy);

    bool fCancelled = false;
    bool fDontShowChecked = false;
    std::int64_t fEnlargeAmount = 0;

    qui::Canvas* mAlertCanvas;
    QLabel* mAlertText;
    BetterLookingButton* mOKButton;
    BetterLookingButton* mCancelButton;
    QCheckBox* mDontShowBox;
    QLabel* mDontShowText;
};
