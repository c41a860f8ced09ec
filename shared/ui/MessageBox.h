#pragma once
// The framework's plain message box, MsgBox(message, buttons, title) -> answer, as
// both programs show it and offer it to the plug-ins as the host global method
// "MsgBox( m as String, b as Integer, t as String ) as Integer".
//
// buttons: the sum of a button set (0 OK, 1 OK Cancel, 2 Abort Retry Ignore,
// 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel), an icon (16 stop, 32 question,
// 48 caution, 64 note) and a default button (0 first, 256 second, 512 third).
// Answers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
//
// The box is a modal window named "MsgBox"; its buttons are named "OK", "Cancel",
// "Abort", "Retry", "Ignore", "Yes" and "No". Tests may install a handler that
// records the calls instead of showing anything.

#include <QString>

#include <functional>

class QWidget;

namespace qui {

enum MsgBoxAnswer : int { kMsgOK = 1, kMsgCancel = 2, kMsgAbort = 3, kMsgRetry = 4, kMsgIgnore = 5,
                          kMsgYes = 6, kMsgNo = 7 };

int MsgBox(const QString& message, int buttons = 0, const QString& title = QString());
// The same box standing over a window of the program (the main window, back on the
// screen when a test stops): the box is the window's transient, so that a manager
// keeps it above the window, and it comes up only once the X server has the window
// on the screen again, raised after it, so that the window's own return never
// covers it. A hidden or null owner gives the plain box.
int MsgBoxOver(QWidget* owner, const QString& message, int buttons = 0, const QString& title = QString());

// The box in front of every window on the desktop (the manager's layer of windows
// kept above, the keyboard its own once shown), for a program with no window of
// its own up: a second copy's word that the first runs, which would otherwise
// open under the first copy's full-screen patch and stay there unseen.
int MsgBoxInFront(const QString& message, int buttons = 0, const QString& title = QString());

// The box with OK alone, shown without waiting for the answer and without holding
// the program's other windows or its menu: a notice the program goes on past (the
// utility's flags summary at start-up, which the user may never see on a desktop
// that shows no new window). Where a handler is installed it takes the notice as a
// box of buttons 0.
void ShowNotice(const QString& message, const QString& title = QString());

using MsgBoxHandler = std::function<int(const QString& message, int buttons, const QString& title)>;
// Installs a handler (empty restores the window); answers the previous one.
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// Installs a handler for the life of a scope.
class ScopedMsgBoxHandler {
public:
    explicit ScopedMsgBoxHandler(MsgBoxHandler handler) : previous_(setMsgBoxHandler(std::move(handler))) {}
    ~ScopedMsgBoxHandler() { setMsgBoxHandler(std::move(previous_)); }
    ScopedMsgBoxHandler(const ScopedMsgBoxHandler&) = delete;
    ScopedMsgBoxHandler& operator=(const ScopedMsgBoxHandler&) = delete;

private:
    MsgBoxHandler previous_;
};

// When $QUELLO_MESSAGE_LOG names a file, installs a handler that appends every
// message to that file (one line "<buttons>|<title>|<message>", line ends of the
// message as "\n") and answers the first button without showing anything: how
// tests of a whole program process read its messages. Answers whether it did.
bool installMessageLogFromEnvironment();

// The message box window itself, without any handler: what MsgBox and MsgBoxOver show.
enum class BoxPlace { Plain, InFront };
int showMessageBoxWindow(const QString& message, int buttons, const QString& title, QWidget* owner = nullptr,
                         BoxPlace place = BoxPlace::Plain);

} // namespace qui
