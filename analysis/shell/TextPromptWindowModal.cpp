/*
 * Asks the user for one line of text in a modal window, with an optional input mask. The
 * constructor builds the controls, resets the state through openWindow, applies limit, mask and
 * default text, and shows the window. The buttons only record the outcome and hide the window.
 * App::DoTextPrompt runs the whole sequence and must read the outcome before it closes the window,
 * because closing deletes it.
 */
#include "analysis/shell/TextPromptWindowModal.h"

#include "analysis/measure/Curvant.h"
#include "analysis/shell/App.h"
#include "analysis/shell/HelpControls.h"
#include "analysis/state/WindowPlacement.h"
#include "analysis/state/globals.h"
#include "shared/settings/LocalizedText.h"
#include "shared/ui/LayoutFont.h"
#include "shared/ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

// Layout (left, top, width, height within the window).
constexpr int kWidth = 525;
constexpr int kHeight = 223;
const qui::Place kIconCanvas{30, 26, 72, 72};
const qui::Place kPromptText{123, 26, 375, 72};
const qui::Place kProfileNameText{123, 110, 375, 22};
const qui::Place kCancelButton{264, 181, 99, 20};
const qui::Place kOKButton{392, 181, 99, 20};
const qui::Style kText13{.pointSize = 13};
const qui::Style kField{.pointSize = 13, .textColor = qui::rgb(0xDCDCDC), .backColor = qui::rgb(0x3E3E3E)};
// Holds only while the window is being built; the constructor then replaces it with the caller's
// maxLength.
constexpr int kFieldLimitInLayout = 63;

// With an input mask the prompt is shorter and the field narrower, centred under it.
constexpr int kMaskedPromptHeight = 55;
// Measured from the top of the prompt, not from its end: the field starts at 26 + 65 = 91, and the
// shortened prompt ends at 26 + 55 = 81.
constexpr int kMaskedFieldGap = 65;
constexpr int kMaskedFieldNarrowing = 70;
constexpr int kMaskedFieldPointSize = 16;

} // namespace

QString TextPromptWindowModal::kOK() { return quello::LocalizedText("TextPromptWindowModal", "kOK", "OK"); }
QString TextPromptWindowModal::kCancel()
{
    return quello::LocalizedText("TextPromptWindowModal", "kCancel", "Cancel");
}

TextPromptWindowModal::TextPromptWindowModal(const QString& title, const QString& prompt, const QString& mask,
                                             const QString& defaultReply, const QPixmap& icon,
                                             std::int64_t maxLength)
    : Window(QStringLiteral("TextPromptWindowModal"), qui::WindowKind::MovableModal)
{
    // 1. The window from its layout; its open handling runs before it is shown.
    setContentSize(kWidth, kHeight);
    setWindowButtons(false, false, false);
    mIconCanvas = qui::addCanvas(this, "IconCanvas", kIconCanvas);
    // Keeps the icon out of the keyboard order, which runs from the field to OK and then Cancel.
    mIconCanvas->setFocusPolicy(Qt::NoFocus);
    mPromptText = qui::addLabel(this, "PromptText", kPromptText, QString(), kText13, true);
    mPromptText->setTextInteractionFlags(Qt::NoTextInteraction);
    mProfileNameText = qui::addTextField(this, "ProfileNameText", kProfileNameText, QString(), kField);
    mProfileNameText->setFrame(false);
    mProfileNameText->setMaxLength(kFieldLimitInLayout);
    mCancelButton = qui::place(new BetterLookingButton(kCancel(), this), "CancelButton", kCancelButton, kText13);
    mOKButton = qui::place(new BetterLookingButton(kOK(), this), "OKButton", kOKButton, kText13);
    setDefaultButton(mOKButton);
    setTabOrder(mProfileNameText, mOKButton);
    setTabOrder(mOKButton, mCancelButton);
    connect(mProfileNameText, &QLineEdit::textChanged, this, &TextPromptWindowModal::ProfileNameText_TextChange);
    connect(mOKButton, &QPushButton::clicked, this, &TextPromptWindowModal::OKButton_Action);
    connect(mCancelButton, &QPushButton::clicked, this, &TextPromptWindowModal::CancelButton_Action);
    qui::DoCenterOnMainScreen(this, true);
    // Runs after the controls exist, because it colours the labels it finds among the window's
    // children.
    openWindow();

    // 2. and 3.
    setWindowTitle(title);
    // Set before any text is filled in, since setText triggers ProfileNameText_TextChange, which
    // enforces this value. For DoTextPrompt the limit goes from 63 to 20.
    fMaxTextEntryLength = maxLength;
    if (mProfileNameText->maxLength() != int(fMaxTextEntryLength))
        mProfileNameText->setMaxLength(int(fMaxTextEntryLength));
    // 4. Masked entry.
    if (!mask.isEmpty()) {
        mPromptText->resize(mPromptText->width(), kMaskedPromptHeight);
        mProfileNameText->setInputMask(mask);
        mProfileNameText->setAlignment(Qt::AlignCenter);
        // Moving right by half of the narrowing keeps the centre: x goes from 123 to 158 and the
        // width from 375 to 305, so the middle stays at 310.5.
        mProfileNameText->setGeometry(mProfileNameText->x() + kMaskedFieldNarrowing / 2,
                                      mPromptText->y() + kMaskedFieldGap,
                                      mProfileNameText->width() - kMaskedFieldNarrowing, mProfileNameText->height());
        QFont font = mProfileNameText->font();
        qui::setLayoutPoints(font, kMaskedFieldPointSize);
        mProfileNameText->setFont(font);
    }
    // 5. and 6.
    QString reply = defaultReply;
    // A default that is too long is cut, not refused: with a limit of 20, a text of 25 characters
    // keeps its first 20. A negative limit counts as 0.
    if (reply.size() > fMaxTextEntryLength)
        reply = reply.left(int(std::max<std::int64_t>(fMaxTextEntryLength, 0)));
    mPromptText->setText(prompt);
    mProfileNameText->setText(reply);
    // 7. and 8.
    mIconCanvas->setBackdrop(icon);
    // Replaces the earlier placement on the main screen with one on the measured display; the
    // handle is 0 when there is no calibration object.
    const std::uint32_t display = globals::gGamma ? globals::gGamma->GetMonitorHandle() : 0;
    Utils::PositionWindowOnThisDevice(this, display, 1);
    // 9.
    show();
}

void TextPromptWindowModal::openWindow()
{
    // Event_Paint fills the window with the theme's colour instead.
    setHasBackColor(false);
    fCancelled = false;
    // Cancel does not touch the reply, so it stays empty from here unless OK stores one.
    fReply.clear();
    for (QLabel* label : findChildren<QLabel*>())
        qui::setTextColor(label, App::GetCustomTextColor());
    DoHideMenuItems();
}

void TextPromptWindowModal::ProfileNameText_TextChange()
{
    // Puts the requested limit back if the field has a different one; the comparison avoids
    // setting it again at every keystroke.
    if (mProfileNameText->maxLength() != int(fMaxTextEntryLength))
        mProfileNameText->setMaxLength(int(fMaxTextEntryLength));
}

void TextPromptWindowModal::OKButton_Action()
{
    fCancelled = false;
    // Under an input mask, text() leaves out the positions that are still blank, so the reply can
    // be shorter than the mask.
    fReply = mProfileNameText->text();
    // Hidden, not closed: the window deletes itself on closing, and DoTextPrompt still has to read
    // from it.
    hide();
}

void TextPromptWindowModal::CancelButton_Action()
{
    fCancelled = true;
    hide();
}

void TextPromptWindowModal::Event_Activate()
{
    // The repaint makes Event_Paint ask for the theme colour again; the labels keep the colour
    // given in openWindow.
    update();
}

void TextPromptWindowModal::Event_Paint(QPainter& g)
{
    g.fillRect(QRect(0, 0, width() + 1, height() + 1), App::GetCustomBackColor());
}

// The reply goes in as the default text and comes out as the answer. A cancel empties it and does
// not restore the default; as OK on an empty field also gives an empty reply, only the returned
// value tells the two apart.
bool App::DoTextPrompt(const QString& title, const QString& prompt, const QString& mask, QString& reply)
{
    const QString defaultText = reply;
    // Made with new because the window deletes itself on Close; an object on the stack would be
    // destroyed twice.
    auto* window = new TextPromptWindowModal(title, prompt, mask, defaultText, QPixmap(), 20);
    window->setDeleteOnClose(true);
    window->ShowModal();
    // Kept in the shared fUserCancel as well, where the next prompt overwrites it.
    fUserCancel = window->DidCancel();
    reply = fUserCancel ? QString() : window->Reply();
    // Must stay after the last read from the window, since the pointer may be dangling from here
    // on.
    window->Close();
    return fUserCancel;
}
