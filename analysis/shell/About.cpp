/*
 * Shows a modal window with the splash picture, two notices and, on request, a toolkit version,
 * and closes it on a click or one of a few keys. The constructor lays out the labels with
 * placeholder texts and keeps most of them hidden. Event_Open then sets the title, position,
 * colours and picture and reveals the labels, and Event_Paint draws the picture it stored. The
 * menu action at the end owns the window for the length of one modal run.
 */
#include "analysis/shell/About.h"

#include "analysis/shell/App.h"
#include "analysis/state/ProgramUtilities.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"
#include "shared/settings/LocalizedText.h"
#include "shared/ui/Controls.h"
#include "shared/ui/DrawnPicture.h"
#include "shared/ui/LayoutFont.h"
#include "shared/ui/Theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include <memory>

namespace {

// Layout (left, top, width, height within the window).
constexpr int kWidth = 660;
constexpr int kHeight = 249;
const QColor kLayoutBackColor = qui::rgb(0x181818);
const QColor kLayoutTextColor = qui::rgb(0x9A9A9A);
const qui::Place kVersion{20, 122, 626, 20};
const qui::Place kCopyright{15, 147, 620, 20};
const qui::Place kLSTAR{15, 165, 620, 20};
const qui::Place kName{15, 193, 620, 20};

} // namespace

namespace DialogStrings {
QString IDS_Splash_Copyright(const QString& language)
{
    return quello::LocalizedText("DialogStrings", "IDS_Splash_Copyright",
                                 "Copyright \u00A9 2026 Veltrano. All rights reserved.",
                                 language);
}
QString IDS_Splash_LSTAR(const QString& language)
{
    return quello::LocalizedText("DialogStrings", "IDS_Splash_LSTAR",
                                 "L* technology used under licence. Patents pending.", language);
}
} // namespace DialogStrings

About::About() : Window(QStringLiteral("About"), qui::WindowKind::MovableModal)
{
    setContentSize(kWidth, kHeight);
    setWindowButtons(true, false, false);
    // The window itself takes the keys that close it.
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(Tarsel_StringsCHANGED::kTarsel_Title());
    setBackColor(kLayoutBackColor);
    // Stays hidden unless Control is held while the window opens; Event_Open then replaces the
    // text.
    mVersion = qui::addLabel(this, "MBS_Version", kVersion, QStringLiteral("MBS Version"),
                             {.pointSize = 12, .textColor = kLayoutTextColor,
                              .alignment = Qt::AlignRight | Qt::AlignVCenter, .visible = false, .enabled = false});
    mCopyright = qui::addLabel(this, "m_Copyright", kCopyright, DialogStrings::IDS_Splash_Copyright(),
                               {.pointSize = 12, .textColor = kLayoutTextColor, .visible = false});
    mLSTAR = qui::addLabel(this, "m_LSTAR", kLSTAR, DialogStrings::IDS_Splash_LSTAR(),
                           {.pointSize = 10, .textColor = kLayoutTextColor, .visible = false});
    mName = qui::addLabel(this, "m_Name", kName, QStringLiteral("Untitled"), {.textColor = kLayoutTextColor});
}

QPixmap About::splashPicture()
{
    // The static is built on the first call and shared by every later About window. Its size
    // equals the window's content size, 660 by 249, so the picture covers the whole area when
    // drawn at 0, 0.
    static qui::KeptPicture picture(QSize(kWidth, kHeight), [](QPainter& painter) {
        // The shade runs from top to bottom only; halfway down, the red part is (244 + 200) / 2 =
        // 222.
        QLinearGradient light(0, 0, 0, kHeight);
        light.setColorAt(0.0, qui::rgb(0xF4F4F4));
        light.setColorAt(1.0, qui::rgb(0xC8CDD2));
        painter.fillRect(QRect(0, 0, kWidth, kHeight), light);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(30, 30, qui::GetQuelloIcon());
        QFont title = painter.font();
        qui::setLayoutPoints(title, 28);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(qui::rgb(0x303840));
        // The rectangle spans y 30 to 102, which centres the title on y 66.
        painter.drawText(QRect(120, 30, 500, 72), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quello Tarsel"));
    });
    return picture.get();
}

void About::Event_Open()
{
    if (hasBackColor())
        setHasBackColor(false);
    setWindowTitle(globals::GetApplicationNameForTitle() + QLatin1Char(' ') + Utils::GetApplicationVersion());
    App::DoCenterOnMainScreen(this, false);
    // Clears the placeholder "Untitled"; this label is created visible, so the word would
    // otherwise show over the picture.
    mName->setText(QString());
    mBackdrop = splashPicture();
    // Replaces the layout colour given in the constructor on every label, the hidden version label
    // included, so the version text has the right colour if it is shown below.
    for (QLabel* label : findChildren<QLabel*>())
        qui::setTextColor(label, App::GetCustomTextColor());
    mCopyright->setVisible(true);
    mLSTAR->setVisible(true);
    // Asks for the keys held at this moment, where keyboardModifiers() would give the state as of
    // the last event received.
    if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier)) {
        // The window toolkit's version stands in for the plug-in kit's.
        mVersion->setText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
        mVersion->setVisible(true);
    }
}

bool About::Event_MouseDown(int, int)
{
    Close();
    return false;
}

bool About::Event_KeyDown(const QString& key)
{
    // The codes are Return, Enter and Escape, then the space. For other keys the window stays open
    // and the result is false.
    if (key != QLatin1String("\r") && key != QLatin1String("\x03") && key != QLatin1String("\x1b") &&
        key != QLatin1String(" "))
        return false;
    Close();
    return true;
}

void About::showEvent(QShowEvent* event)
{
    qui::Window::showEvent(event);
    raise();
    activateWindow();
    // The focus goes to the window itself and not to a child, so that key presses reach
    // Event_KeyDown. It comes after activateWindow because a widget receives keys only while its
    // window is active.
    setFocus(Qt::ActiveWindowFocusReason);
}

void About::Event_Paint(QPainter& g)
{
    // The picture is null until Event_Open has run, so an earlier paint draws nothing here.
    if (!mBackdrop.isNull())
        g.drawPixmap(0, 0, mBackdrop);
}

bool App::_MenuItemAbout_Action()
{
    // The window is destroyed when this function returns, so ShowModal must not return before the
    // window has been closed.
    auto about = std::make_unique<About>();
    about->ShowModal();
    return false;
}
