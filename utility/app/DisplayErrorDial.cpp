/*
 * Shows an error report in a modal window and words its three lines. DisplayError either hands the
 * report to the application to be shown later, or builds the window, fills in message, place and
 * number through the three text functions, arms an optional closing timer and runs the window. The
 * text functions depend on nothing but their arguments.
 */
#include "utility/app/DisplayErrorDial.h"

#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"
#include "utility/app/UtilityApp.h"
#include "utility/state/Globals.h"
#include "shared/settings/NumericConversion.h"
#include "shared/settings/QCU_Prefs.h"
#include "platform/timer/TimerService.h"
#include "utility/state/Utils.h"
#include "utility/texts/UtilityTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 300;
const qui::Place kMsg{96, 14, 484, 136};
const qui::Place kWhere{20, 162, 560, 20};
const qui::Place kWhat{20, 194, 560, 40};
const qui::Place kCanvas1{20, 17, 64, 64};
const qui::Place kPB_OK1{492, 256, 88, 20};
const qui::Place kPB_HELP{20, 256, 175, 20};

} // namespace

DisplayErrorDial::DisplayErrorDial() : qui::Window(QStringLiteral("DisplayErrorDial"), qui::WindowKind::MovableModal)
{
    setContentSize(kWidth, kHeight, false);
    setWindowButtons(false, false, false);
    mMsg = qui::addLabel(this, "msg", kMsg, QString(), {}, true);
    mWhere = qui::addLabel(this, "where", kWhere, QString());
    mWhat = qui::addLabel(this, "what", kWhat, QString(), {}, true);
    for (QLabel* l : {mMsg, mWhere, mWhat})
        l->setTextInteractionFlags(Qt::NoTextInteraction);
    mCanvas = qui::addCanvas(this, "Canvas1", kCanvas1);
    mOK = qui::addButton(this, "PB_OK1", kPB_OK1, Merlo3_10_Strings::IDS_OK());
    mHelp = qui::addButton(this, "PB_HELP", kPB_HELP, QStringLiteral("Help"));
    setDefaultButton(mOK);
    connect(mOK, &QPushButton::clicked, this, [this] { Close(); });
    OpenWindow();
    mReportSent = false;
}

void DisplayErrorDial::OpenWindow()
{
    setHasBackColor(false);
    mCanvas->setBackdrop(qui::GetQuelloIcon());
    setWindowTitle(Utils::GetApplicationName() + QLatin1Char(' ') + Utils::GetApplicationVersion());
    for (QLabel* l : {mMsg, mWhere, mWhat})
        qui::setTextColor(l, qui::GetCustomTextColor());
    setBackColor(qui::GetCustomBackColor());
    qui::DoCenterOnMainScreen(this, false);
    update();
    mHelp->hide();
}

void DisplayErrorDial::Event_Paint(QPainter& painter)
{
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), qui::GetCustomBackColor());
}

void DisplayErrorDial::enterEvent(QEvent* event)
{
    qui::Window::enterEvent(event);
    setCursor(Qt::ArrowCursor);
}

namespace Utils {

QString ErrorWhereText(std::int64_t err, const QString& file, const QString& line)
{
    // An error number of 0 leaves the line empty even when a file is given.
    if (err == 0)
        return QString();
    // The part after the last slash is shown: "src/io/Read.cpp" with line "42" gives "Read.cpp
    // 42". Without a slash lastIndexOf returns -1 and the whole name is kept.
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? file : file.mid(slash + 1);
    return name + QLatin1Char(' ') + line;
}

QString ErrorWhatText(std::int64_t err)
{
    if (err == 0)
        return QString();
    // 255 gives "255 (0xFF)"; toUpper applies to the digits alone, so the x stays small.
    return QString::number(err) + QStringLiteral(" (0x") + QString::number(err, 16).toUpper() + QLatin1Char(')');
}

// When HoldStartupBox takes the report, this returns at once, before the window has been seen. The
// lambda captures by copy, so a held report does not depend on the caller's strings.
void DisplayError(const QString& message, std::int64_t err, const QString& file, const QString& line, bool fatal,
                  std::int64_t infoID)
{
    // During start-up the report waits for its end, so it holds back no display's curves.
    if (UtilityApp* app = AppOrNull();
        app != nullptr && app->HoldStartupBox([=] { DisplayError(message, err, file, line, fatal, infoID); }))
        return;
    // Declared before the timer and so destroyed after it; the timer's action holds a reference to
    // this window.
    DisplayErrorDial window;
    window.mErrorCode = err;
    window.msg()->setText(ErrorMessageText(message));
    window.where()->setText(ErrorWhereText(err, file, line));
    window.what()->setText(ErrorWhatText(err));
    // The report closes by itself after the time the settings give every box, so
    // that a storm of them never stays on screen.
    qtimer::Timer dismiss;
    // Without a settings store, or with a time of 0 or less, the timer is not started and the
    // report does not close by itself.
    if (Globals::gPrefs) {
        const std::int64_t seconds =
            quello::TruncToInt<std::int64_t>(Globals::gPrefs->GetValueDouble(QStringLiteral("DismissDialogs")));
        if (seconds > 0) {
            dismiss.setAction([&window] { window.Close(); });
            dismiss.setPeriod(seconds * 1000);
            dismiss.setMode(qtimer::Timer::Mode::Single);
        }
    }
    // The timer is armed before this because ShowModal does not return until the window is closed.
    // A runModal hook, where set, takes its place.
    if (UtilityApp* app = AppOrNull(); app != nullptr && app->hooks.runModal)
        app->hooks.runModal(window);
    else
        window.ShowModal();
}

QString ErrorMessageText(const QString& message)
{
    // One letter of any script is enough for the message to pass unchanged. "-36" has none, so it
    // becomes the stock sentence followed by a space and "-36".
    for (const QChar c : message)
        if (c.isLetter())
            return message;
    // The plug-in gave no words (its text comes from the host, which has none):
    // the user learns at least what reported it.
    const QString words = QStringLiteral("A plug-in reported an error without saying what it was.");
    // An empty or blank message gives the sentence alone, with no trailing space.
    return message.trimmed().isEmpty() ? words : words + QLatin1Char(' ') + message.trimmed();
}

} // namespace Utils
