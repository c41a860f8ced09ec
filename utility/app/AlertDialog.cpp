/*
 * Builds the alert, lays it out and records the answer the caller reads afterwards. The private
 * constructor makes the controls and ends with OpenWindow; both public constructors delegate to
 * it, then set the text and show or hide Cancel and the check box. The buttons and Escape all
 * answer through DisposeFromButton. The Place constants give the first layout and are the base
 * from which resizeEvent works out later ones.
 */
#include "utility/app/AlertDialog.h"

#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QCheckBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The designed window and its controls (left, top, width, height).
constexpr int kWidth = 600;
constexpr int kHeight = 300;
const qui::Place kAlertCanvas{20, 9, 64, 64};
const qui::Place kOKButton{492, 266, 88, 20};
const qui::Place kCancelButton{392, 266, 88, 20};
const qui::Place kDontShowBox{20, 263, 340, 22};
const qui::Place kAlertText{96, 14, 484, 234};

} // namespace

AlertDialog::AlertDialog() : qui::Window(QStringLiteral("AlertDialog"), qui::WindowKind::Floating)
{
    setContentSize(kWidth, kHeight, true);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    setWindowButtons(false, false, false);

    mCanvas = qui::addCanvas(this, "AlertCanvas", kAlertCanvas);
    mCanvas->setFocusPolicy(Qt::NoFocus);
    mOK = qui::addButton(this, "OKButton", kOKButton, Merlo3_10_Strings::IDS_OK());
    mCancel = qui::addButton(this, "CancelButton", kCancelButton, Merlo3_10_Strings::IDS_Cancel());
    mDontShow = qui::addCheckBox(this, "DontShowBox", kDontShowBox, AlertDialogTexts::kDontShowThisAgain());
    mText = qui::place(new QPlainTextEdit(this), "AlertText", kAlertText);
    mText->setReadOnly(true);
    mText->setFrameStyle(QFrame::NoFrame);
    mText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    qui::setTextColor(mText, qui::rgb(0x000000));
    // The text area is painted in the palette's Base colour, so it stays white under black text
    // whatever colour Event_Paint gives the window around it.
    QPalette palette = mText->palette();
    palette.setColor(QPalette::Base, qui::rgb(0xFFFFFF));
    mText->setPalette(palette);
    setDefaultButton(mOK);
    setCancelButton(mCancel);
    connect(mOK, &QPushButton::clicked, this, [this] { DisposeFromButton(false); });
    connect(mCancel, &QPushButton::clicked, this, [this] { DisposeFromButton(true); });
    OpenWindow();
}

AlertDialog::AlertDialog(const QString& text, bool withCancel) : AlertDialog()
{
    fCancelled = false;
    fDontShowChecked = false;
    mDontShow->hide();
    mText->setPlainText(text);
    mCancel->setVisible(withCancel);
}

// A third argument changes what the second means: (text, true) asks for a Cancel button, while
// (text, true, false) ticks the check box and leaves Cancel out.
AlertDialog::AlertDialog(const QString& text, bool dontShowChecked, bool withCancel) : AlertDialog()
{
    fCancelled = false;
    mText->setPlainText(text);
    mDontShow->setChecked(dontShowChecked);
    mDontShow->show();
    fDontShowChecked = dontShowChecked;
    mCancel->setVisible(withCancel);
}

// The framework's open event, run while the window is built.
void AlertDialog::OpenWindow()
{
    setHasBackColor(false);
    mCanvas->setBackdrop(qui::GetQuelloIcon());
    setWindowTitle(Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
    qui::DoCenterOnMainScreen(this, false);
    fCancelled = false;
}

void AlertDialog::DisposeFromButton(bool cancelled)
{
    fCancelled = cancelled;
    // Read on every answer, so a cancelled alert reports the box's state too.
    fDontShowChecked = mDontShow->isChecked();
    hide();
}

bool AlertDialog::Event_KeyDown(const QString& key)
{
    // isHidden() tells whether Cancel itself was hidden. With Cancel present, Escape is not taken
    // here.
    if (key != QString(QChar(27)) || !mCancel->isHidden())
        return false;
    DisposeFromButton(false);
    return true;
}

void AlertDialog::Event_Paint(QPainter& painter)
{
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomBackColor());
}

// The buttons keep their distance to the right and bottom edges, the check box
// to the left and bottom edges, and the text follows all four edges.
void AlertDialog::resizeEvent(QResizeEvent* event)
{
    qui::Window::resizeEvent(event);
    // Offsets are taken from the designed size, not the last one, so repeated resizing adds up no
    // error. At 700 x 350, dw is 100 and dh is 50: OK moves to (592, 316) and the text grows to
    // 584 x 284.
    const int dw = width() - kWidth;
    const int dh = height() - kHeight;
    mOK->move(kOKButton.left + dw, kOKButton.top + dh);
    mCancel->move(kCancelButton.left + dw, kCancelButton.top + dh);
    mDontShow->move(kDontShowBox.left, kDontShowBox.top + dh);
    // At the minimum of 64 x 64, dw is -536 and dh is -236, which would make the text -52 x -2;
    // both are held at 0.
    mText->resize(std::max(0, kAlertText.width + dw), std::max(0, kAlertText.height + dh));
}
