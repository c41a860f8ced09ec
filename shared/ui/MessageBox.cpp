#include "shared/ui/MessageBox.h"

#include "platform/timer/TimerService.h"
#include "shared/ui/QuitOnSignals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdint>
#include <utility>
#include <vector>

namespace qui {

namespace {

MsgBoxHandler& handler()
{
    static MsgBoxHandler h;
    return h;
}

struct ButtonRow {
    const char* name;
    QMessageBox::ButtonRole role;
    int answer;
};

std::vector<ButtonRow> buttonSet(int set)
{
    const ButtonRow ok{"OK", QMessageBox::AcceptRole, kMsgOK};
    const ButtonRow cancel{"Cancel", QMessageBox::RejectRole, kMsgCancel};
    const ButtonRow yes{"Yes", QMessageBox::YesRole, kMsgYes};
    const ButtonRow no{"No", QMessageBox::NoRole, kMsgNo};
    switch (set) {
    case 1: return {ok, cancel};
    case 2: return {{"Abort", QMessageBox::RejectRole, kMsgAbort}, {"Retry", QMessageBox::AcceptRole, kMsgRetry},
                    {"Ignore", QMessageBox::AcceptRole, kMsgIgnore}};
    case 3: return {yes, no, cancel};
    case 4: return {yes, no};
    case 5: return {{"Retry", QMessageBox::AcceptRole, kMsgRetry}, cancel};
    default: return {ok};
    }
}

QMessageBox::Icon iconOf(int buttons)
{
    switch (buttons & 0x70) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// How long a box waits for its owner to be back on the screen: a manager on a
// busy machine maps a window late, but the box comes up all the same.
constexpr std::int64_t kOwnerShownMs = 5000;
constexpr std::int64_t kOwnerPollMs = 10;

// Lets events run until the X server has the owner's window on the screen (the
// toolkit hears its expose only after the server mapped it, through the manager
// where there is one), at most kOwnerShownMs on the timer service. A window that
// is on the screen already, or that goes meanwhile, is not waited for. A logout's
// SIGTERM ends the wait at once: nobody is left to answer the box, and the rest
// of the wait would only hold back the program's end.
void waitUntilOnScreen(QWidget& owner)
{
    const QPointer<QWidget> alive(&owner);
    qtimer::TimerService& timers = qtimer::TimerService::instance();
    const std::int64_t start = timers.nowMs();
    const auto onScreen = [&alive] {
        const QWindow* window = alive ? alive->windowHandle() : nullptr;
        return window == nullptr || !alive->isVisible() || window->isExposed();
    };
    while (!onScreen() && !quitSignalled()) {
        if (timers.nowMs() - start >= kOwnerShownMs) {
            qWarning("The box comes up without the window it stands over: the X server did not show that window "
                     "within %d ms.", int(kOwnerShownMs));
            return;
        }
        timers.allowEventsFor(kOwnerPollMs);
    }
}

// Raises the box once the server has it on the screen: its raise then reaches the
// manager after the owner's own (a window shown and raised just before), whatever
// the manager's order of work, and it takes the keyboard.
class RaiseWhenOnScreen final : public QObject {
public:
    explicit RaiseWhenOnScreen(QWidget& box) : QObject(&box), mBox(&box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !mDone && mBox && static_cast<QWindow*>(watched)->isExposed()) {
            mDone = true;
            mBox->raise();
            mBox->activateWindow();
        }
        return false;
    }

private:
    QPointer<QWidget> mBox;
    bool mDone = false;
};

} // namespace

int showMessageBoxWindow(const QString& message, int buttons, const QString& title, QWidget* owner, BoxPlace place)
{
    QWidget* over = owner != nullptr && owner->isVisible() ? owner->window() : nullptr;
    // The owner's child: it goes with the owner (the program ending while the box
    // waits), and the pointer says so.
    const QPointer<QMessageBox> box(new QMessageBox(over));
    const struct Discard {
        const QPointer<QMessageBox>& box;
        ~Discard() { delete box.data(); }
    } discard{box};
    box->setObjectName(QStringLiteral("MsgBox"));
    box->setWindowTitle(title);
    box->setText(message);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(iconOf(buttons));
    const std::vector<ButtonRow> rows = buttonSet(buttons & 0x7);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonRow& row : rows) {
        QPushButton* button = box->addButton(QString::fromLatin1(row.name), row.role);
        button->setObjectName(QString::fromLatin1(row.name));
        answers.emplace_back(button, row.answer);
    }
    const std::size_t defaultIndex = std::size_t((buttons >> 8) & 0x3);
    if (defaultIndex < answers.size())
        box->setDefaultButton(static_cast<QPushButton*>(answers[defaultIndex].first));
    for (const auto& [button, answer] : answers)
        if (answer == kMsgCancel)
            box->setEscapeButton(button);
    if (over != nullptr) {
        waitUntilOnScreen(*over);
        if (!box || quitSignalled())
            return kMsgCancel;
        box->winId();
        box->windowHandle()->installEventFilter(new RaiseWhenOnScreen(*box));
    }
    if (place == BoxPlace::InFront) {
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->winId();
        box->windowHandle()->installEventFilter(new RaiseWhenOnScreen(*box));
    }
    box->exec();
    if (!box)
        return kMsgCancel;
    for (const auto& [button, answer] : answers)
        if (box->clickedButton() == button)
            return answer;
    // Closed without a button (Escape without a Cancel button): the framework answers Cancel.
    return kMsgCancel;
}

int MsgBox(const QString& message, int buttons, const QString& title)
{
    if (handler())
        return handler()(message, buttons, title);
    return showMessageBoxWindow(message, buttons, title);
}

int MsgBoxOver(QWidget* owner, const QString& message, int buttons, const QString& title)
{
    if (handler())
        return handler()(message, buttons, title);
    return showMessageBoxWindow(message, buttons, title, owner);
}

int MsgBoxInFront(const QString& message, int buttons, const QString& title)
{
    if (handler())
        return handler()(message, buttons, title);
    return showMessageBoxWindow(message, buttons, title, nullptr, BoxPlace::InFront);
}

void ShowNotice(const QString& message, const QString& title)
{
    if (handler()) {
        handler()(message, 0, title);
        return;
    }
    // A window of its own, not a message box: the toolkit makes a message box
    // application-modal once it is on the screen, whatever it was told before.
    auto* box = new QWidget(nullptr, Qt::Dialog);
    box->setObjectName(QStringLiteral("MsgBox"));
    box->setWindowTitle(title);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(message, box);
    text->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, box, &QWidget::close);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // A notice still open when the program ends goes with it.
    QPointer<QWidget> open(box);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [open] { delete open.data(); });
    box->show();
    ok->setFocus();
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler h)
{
    MsgBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace qui

namespace qui {

bool installMessageLogFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUELLO_MESSAGE_LOG");
    if (path.isEmpty())
        return false;
    setMsgBoxHandler([path](const QString& message, int buttons, const QString& title) {
        QFile log(path);
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            QString escaped = message;
            escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            log.write((QString::number(buttons) + QLatin1Char('|') + title + QLatin1Char('|') + escaped +
                       QLatin1Char('\n')).toUtf8());
        }
        switch (buttons & 0x7) {
        case 2: return int(kMsgAbort);
        case 3:
        case 4: return int(kMsgYes);
        case 5: return int(kMsgRetry);
        default: return int(kMsgOK);
        }
    });
    return true;
}

} // namespace qui
