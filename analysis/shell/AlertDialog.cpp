/*
 * Builds, places and shows a modal message box and keeps the user's answer in two flags. Each
 * public constructor first runs the private one, which creates every control, and then fill, which
 * sets the texts, decides what is visible and shows the window. The button handlers store the
 * answer and only hide the dialog, so the caller can still read it afterwards. App::DoAlert runs
 * this whole sequence and also leaves the answer in fUserCancel.
 */
#include "analysis/shell/AlertDialog.h"

#include "analysis/measure/Curvant.h"
#include "analysis/shell/App.h"
#include "analysis/shell/HelpControls.h"
#include "analysis/state/WindowPlacement.h"
#include "analysis/state/globals.h"
#include "shared/settings/LocalizedText.h"
#include "shared/ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Layout (left, top, width, height within the window).
constexpr int kWidth = 580;
constexpr int kHeight = 270;
const qui::Place kAlertCanvas{30, 26, 72, 72};
const qui::Place kAlertText{124, 26, 428, 190};
// The right edge, 453 + 99 = 552, lines up with that of the message, 124 + 428. A change to one of
// these places needs the same change in the other.
const qui::Place kOKButton{453, 232, 99, 20};
const qui::Place kCancelButton{330, 232, 99, 20};
const qui::Place kDontShowBox{14, 232, 20, 20};
const qui::Place kDontShowText{38, 232, 274, 20};
const qui::Style kText13{.pointSize = 13};
const qui::Style kHidden13{.pointSize = 13, .visible = false};

// A label that hands its mouse presses to a handler.
class ClickLabel : public QLabel {
public:
    std::function<bool(int, int)> onMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (onMouseDown)
            onMouseDown(event->pos().x(), event->pos().y());
        // Accepting the press keeps Qt from passing it on to the dialog behind the label. The
        // handler's result plays no part in this.
        event->accept();
    }
};

} // namespace

QString AlertDialog::kOK() { return quello::LocalizedText("AlertDialog", "kOK", "OK"); }
QString AlertDialog::kCancel() { return quello::LocalizedText("AlertDialog", "kCancel", "Cancel"); }
QString AlertDialog::kDontShowThisAgain()
{
    return quello::LocalizedText("AlertDialog", "kDontShowThisAgain", "Don't show this again");
}

AlertDialog::AlertDialog() : Window(QStringLiteral("AlertDialog"), qui::WindowKind::MovableModal)
{
    setContentSize(kWidth, kHeight);
    setWindowButtons(false, false, false);
    setWindowTitle(QString());
    mAlertCanvas = qui::addCanvas(this, "AlertCanvas", kAlertCanvas);
    mAlertText = qui::addLabel(this, "AlertText", kAlertText, QString(), kText13, true);
    mAlertText->setTextInteractionFlags(Qt::NoTextInteraction);
    mOKButton = qui::place(new BetterLookingButton(kOK(), this), "OKButton", kOKButton, kText13);
    mCancelButton = qui::place(new BetterLookingButton(kCancel(), this), "CancelButton", kCancelButton, kText13);
    mDontShowBox = qui::addCheckBox(this, "DontShowBox", kDontShowBox, QString(), kHidden13);
    // The tick box itself has no text, so its caption is a separate label that passes clicks on to
    // the box. Both start hidden, and fill shows them together.
    auto* dontShow = new ClickLabel();
    dontShow->setParent(this);
    dontShow->setText(kDontShowThisAgain());
    dontShow->onMouseDown = [this](int x, int y) { return DontShowText_MouseDown(x, y); };
    mDontShowText = qui::place<QLabel>(dontShow, "DontShowText", kDontShowText, kHidden13);
    setTabOrder(mOKButton, mCancelButton);
    setTabOrder(mCancelButton, mDontShowBox);
    connect(mOKButton, &QPushButton::clicked, this, &AlertDialog::OKButton_Action);
    connect(mCancelButton, &QPushButton::clicked, this, &AlertDialog::CancelButton_Action);
    // Default placement: the centre of the main screen.
    qui::DoCenterOnMainScreen(this, true);
}

AlertDialog::AlertDialog(const QString& message, bool withCancel, const QPixmap& icon, bool keepPosition,
                         std::int64_t enlargeBy)
    : AlertDialog()
{
    // The number of arguments picks the constructor: five give a dialog without the tick box,
    // while one more bool before withCancel gives the variant with it.
    fill(message, nullptr, false, false, withCancel, icon, keepPosition, enlargeBy);
}

AlertDialog::AlertDialog(const QString& message, bool dontShowChecked, bool withCancel, const QPixmap& icon,
                         bool keepPosition, std::int64_t enlargeBy)
    : AlertDialog()
{
    fill(message, nullptr, true, dontShowChecked, withCancel, icon, keepPosition, enlargeBy);
}

AlertDialog::AlertDialog(const QString& message, const std::shared_ptr<Curvant>& display, bool dontShowChecked,
                         bool withCancel, const QPixmap& icon, bool keepPosition, std::int64_t enlargeBy)
    : AlertDialog()
{
    // Only a raw pointer is handed on, and fill uses it just to find the screen. The dialog keeps
    // no reference, so it does not prolong the display's life.
    fill(message, display ? display.get() : nullptr, true, dontShowChecked, withCancel, icon, keepPosition,
         enlargeBy);
}

void AlertDialog::fill(const QString& message, Curvant* display, bool withBox, bool dontShowChecked,
                       bool withCancel, const QPixmap& icon, bool keepPosition, std::int64_t enlargeBy)
{
    // 1. On the screen of the display (the display under test unless one is given).
    //    Without any display object the dialog keeps its place at the main screen's centre.
    if (!keepPosition) {
        Curvant* target = display ? display : globals::gGamma.get();
        if (target)
            Utils::PositionWindowOnThisDevice(this, target->GetMonitorHandle(), 1);
    }
    fCancelled = false;
    mAlertText->setText(message);
    if (withBox) {
        mDontShowBox->setChecked(dontShowChecked);
        mDontShowBox->setVisible(true);
        mDontShowText->setVisible(true);
        // Set along with the box, so that DontShow already gives the starting value before a
        // button is pressed.
        fDontShowChecked = dontShowChecked;
    } else {
        fDontShowChecked = false;
        // The caption needs no hiding here, because it is created hidden and only the branch above
        // shows it.
        mDontShowBox->setVisible(false);
    }
    mCancelButton->setVisible(withCancel);
    setDefaultButton(mOKButton);
    mAlertCanvas->setBackdrop(icon);
    fEnlargeAmount = enlargeBy;
    // Zero or a negative amount leaves the layout alone. The growth comes before show, so the
    // dialog appears at its final size.
    if (fEnlargeAmount > 0)
        DoEnlarge();
    show();
}

// Makes the dialog taller, gives the extra height to the message and moves the bottom row down by
// the same amount. With 40 the height goes from 270 to 310, the message from 190 to 230 and the
// row from y 232 to 272, so the gap of 16 between them stays. It works from the current sizes, so
// a second call adds the amount again.
void AlertDialog::DoEnlarge()
{
    const int n = int(fEnlargeAmount);
    setContentSize(width(), height() + n);
    mAlertText->resize(mAlertText->width(), mAlertText->height() + n);
    for (QWidget* control : {static_cast<QWidget*>(mCancelButton), static_cast<QWidget*>(mOKButton),
                             static_cast<QWidget*>(mDontShowText), static_cast<QWidget*>(mDontShowBox)})
        control->move(control->x(), control->y() + n);
}

void AlertDialog::OKButton_Action()
{
    fCancelled = false;
    fDontShowChecked = mDontShowBox->isChecked();
    hide();
}

void AlertDialog::CancelButton_Action()
{
    fCancelled = true;
    // The tick is stored on Cancel as well, so a caller has to look at DidCancel and DontShow
    // separately.
    fDontShowChecked = mDontShowBox->isChecked();
    hide();
}

bool AlertDialog::DontShowText_MouseDown(int, int)
{
    // click() toggles the box and sends its signals just as a press on the box would, which
    // setChecked would not do in full.
    mDontShowBox->click();
    return false;
}

void AlertDialog::Event_Open()
{
    // The background is filled in Event_Paint with the program's own colour, so the window's back
    // colour is switched off.
    setHasBackColor(false);
    qui::setTextColor(mAlertText, App::GetCustomTextColor());
    qui::setTextColor(mDontShowText, App::GetCustomTextColor());
    fCancelled = false;
}

void AlertDialog::Event_Activate()
{
    // Event_Paint asks for the colour at each paint, so a repaint on activation picks up a colour
    // that has changed in the meantime.
    update();
}

void AlertDialog::Event_Paint(QPainter& g)
{
    g.fillRect(QRect(0, 0, width() + 1, height() + 1), App::GetCustomBackColor());
}

// The result is true when the user cancelled, not when the user agreed, so callers go ahead on
// false.
bool App::DoAlert(const QString& message, bool withDontShowBox, bool withCancel)
{
    const QPixmap icon = GetQuelloIcon();
    std::unique_ptr<AlertDialog> dialog =
        withDontShowBox ? std::make_unique<AlertDialog>(message, false, withCancel, icon, false, 0)
                        : std::make_unique<AlertDialog>(message, withCancel, icon, false, 0);
    dialog->ShowModal();
    // The answer is copied out before the dialog is destroyed at the end of this function, and
    // fUserCancel holds it until the next alert.
    fUserCancel = dialog->DidCancel();
    return fUserCancel;
}
