/*
 * Shows one question or message and keeps the user's answer for the caller. The private
 * constructor builds and wires all controls; the two public ones delegate to it, then fill in the
 * texts, adapt the layout and show the window. The button actions only record the outcome and hide
 * the window, so the object still holds the answer when the caller reads DidCancel and Reply.
 */
#include "utility/app/TextPromptWindow.h"

#include "platform/display/DisplayServices.h"
#include "shared/ui/Controls.h"
#include "shared/ui/CopyPasteTextField.h"
#include "shared/ui/Theme.h"
#include "utility/texts/UtilityTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <limits>

namespace {

constexpr int kWidth = 519;
constexpr int kHeight = 164;
// Controls in creation (and tab) order: left, top, width, height.
const qui::Place kIconCanvas{30, 26, 64, 64};
const qui::Place kPromptText{123, 26, 376, 28};
const qui::Place kReplyText{123, 67, 376, 22};
const qui::Place kOKButton{393, 114, 99, 22};
const qui::Place kCancelButton{265, 114, 99, 22};

qui::Style SystemFont(int pointSize)
{
    qui::Style style;
    style.pointSize = pointSize;
    return style;
}

} // namespace

TextPromptWindow::TextPromptWindow() : qui::Window(QStringLiteral("TextPromptWindow"), qui::WindowKind::MovableModal)
{
    setContentSize(kWidth, kHeight, false);
    setWindowButtons(false, false, false);
    setWindowTitle(QString());

    mIcon = qui::addCanvas(this, "IconCanvas", kIconCanvas);
    mIcon->setFocusPolicy(Qt::NoFocus);
    mPrompt = qui::addLabel(this, "PromptText", kPromptText, QString(), SystemFont(12), true);
    mPrompt->setTextInteractionFlags(Qt::NoTextInteraction);
    mReply = qui::place(new qui::CopyPasteTextField(this), "ReplyText", kReplyText, SystemFont(12));
    mReply->setFrame(false);
    // No length limit: a line edit would otherwise cut a proposed name at 32767 characters.
    mReply->setMaxLength(std::numeric_limits<int>::max());
    mOK = qui::addButton(this, "OKButton", kOKButton, UtilityStrings::kOK(), SystemFont(13));
    mCancel = qui::addButton(this, "CancelButton", kCancelButton, UtilityStrings::kCancel(), SystemFont(13));
    setDefaultButton(mOK);
    connect(mOK, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(mCancel, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    // Runs last because it uses the icon, prompt and reply controls without a null check.
    OpenWindow();
}

TextPromptWindow::TextPromptWindow(const QString& prompt, const QString& reply, bool withCancel, std::int64_t screen)
    : TextPromptWindow()
{
    if (!reply.isEmpty()) {
        mReply->setText(reply);
    } else {
        mReply->hide();
        // Icon and prompt both start at 26, so a height of 64 instead of 28 ends the prompt level
        // with the icon and gives it the hidden field's space.
        mPrompt->resize(mPrompt->width(), kIconCanvas.height);
    }
    mPrompt->setText(prompt);
    if (!withCancel)
        mCancel->hide();
    // A negative screen skips the centring here; passed on, it would select the main screen.
    if (screen >= 0)
        DoCenterOnScreen(screen);
    show();
}

TextPromptWindow::TextPromptWindow(const QString& prompt, bool withCancel) : TextPromptWindow()
{
    setWindowTitle(FennickStrings::kWhatsNewTitlePrompt().replace(QStringLiteral("QuelloE"), QStringLiteral("Quello")));
    // The products are truncated: 164 * 1.6 gives 262 and 519 * 1.4 gives 726.
    const int height = static_cast<int>(kHeight * 1.6);
    const int width = static_cast<int>(kWidth * 1.4);
    setContentSize(width, height, false);
    // OK and Cancel are anchored to the right and bottom edges.
    const int dw = width - kWidth;
    // With dw = 207 and dh = 98, OK moves from (393, 114) to (600, 212), which keeps its margins
    // of 27 and 28.
    const int dh = height - kHeight;
    mOK->move(kOKButton.left + dw, kOKButton.top + dh);
    mCancel->move(kCancelButton.left + dw, kCancelButton.top + dh);
    mReply->hide();
    mPrompt->resize(static_cast<int>(kPromptText.width * 1.4), kPromptText.height * 7);
    mPrompt->setText(prompt);
    if (withCancel) {
        mOK->setText(FennickStrings::kLearnMore());
        // Both buttons widen by d to the left. For a width of 99, d is 79: OK then spans 521 to
        // 699. Cancel moves by 2 * d, once for its own growth and once for OK's, and spans 314 to
        // 492, so the gap stays 29.
        const int d = static_cast<int>(mOK->width() * 0.8);
        mCancel->setGeometry(mCancel->x() - 2 * d, mCancel->y(), mCancel->width() + d, mCancel->height());
        mOK->setGeometry(mOK->x() - d, mOK->y(), mOK->width() + d, mOK->height());
        mCancel->setText(UtilityStrings::kCancel());
    } else {
        mOK->setText(UtilityStrings::kOK());
        mCancel->hide();
    }
    // Must follow the resizing, since the position is worked out from the current size.
    DoCenterOnScreen(0);
    show();
}

void TextPromptWindow::OpenWindow()
{
    setHasBackColor(false);
    fCancelled = false;
    mIcon->setBackdrop(qui::GetQuelloIcon());
    ApplyControlColours();
}

// The label's text colour, and the reply field's text and background colours,
// which replace the ones the field gives itself.
void TextPromptWindow::ApplyControlColours()
{
    qui::setTextColor(mPrompt, qui::GetCustomTextColor());
    qui::setTextColor(mReply, qui::GetCustomTextColor());
    qui::setBackColor(mReply, qui::GetCustomBackColor());
}

void TextPromptWindow::OKButton_Action()
{
    fCancelled = false;
    fReply = mReply->text();
    hide();
}

void TextPromptWindow::CancelButton_Action()
{
    // fReply stays empty here, but OK on an empty field gives the same, so only fCancelled tells
    // the two apart.
    fCancelled = true;
    hide();
}

void TextPromptWindow::DoCenterOnScreen(std::int64_t screen)
{
    const std::vector<qdisplay::DisplayInfo> displays = qdisplay::DisplayServices::instance().activeDisplays();
    QRect bounds;
    // The index is compared as a signed 64-bit value before the cast, so a negative one also falls
    // back to the main screen.
    if (screen >= 0 && screen < static_cast<std::int64_t>(displays.size())) {
        const qdisplay::Rect& r = displays[static_cast<std::size_t>(screen)].bounds;
        bounds = qui::displayRectOnDesktop(QRect(r.x, r.y, r.width, r.height));
    } else {
        // A display that no longer exists: the main display instead of a failure.
        bounds = qui::mainScreenRect();
    }
    const QPoint at = qui::centredPosition(bounds, size(), 0.5);
    qui::moveContentTo(this, at);
}

void TextPromptWindow::Event_Paint(QPainter& painter)
{
    // The same colour as the reply field's background, so the frameless field blends into the
    // window.
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomBackColor());
}
