#include "shared/ui/XServerCheck.h"

#include "platform/display/XConnection.h"
#include "platform/display/XServer.h"
#include "platform/launch/UserEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace qui {

namespace {

constexpr const char* kNeedsOne = "needs an X server (Xwayland on a Wayland desktop) to show its windows";

// A message of the toolkit's platform plug-in kept back while the check is held.
struct HeldMessage {
    QtMsgType type;
    QByteArray category, file, function;
    int line;
    QString text;
};

// What the message handler knows while a check is held. The handler is a plain
// function of the toolkit's, so this is the file's; it is active only from the
// check's start to its release.
struct Hold {
    std::mutex mutex;
    bool active = false;
    std::string program;
    std::string display;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> messages;
};
Hold gHold;

// As the toolkit's own handler writes a message where no other was installed.
void passOn(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (previous != nullptr) {
        previous(type, context, text);
        return;
    }
    const QString line = qFormatLogMessage(type, context, text);
    if (line.isNull())
        return;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void passOnHeld(QtMessageHandler previous, const std::vector<HeldMessage>& messages)
{
    for (const HeldMessage& m : messages) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        passOn(previous, m.type, context, m.text);
    }
}

// The platform plug-in's messages wait for the end of the toolkit's start: where it
// cannot connect, its warning and its fatal message (a page that ends in advice to
// reinstall) give way to the program's one line.
void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::unique_lock<std::mutex> lock(gHold.mutex);
    const QtMessageHandler previous = gHold.previous;
    if (!gHold.active) {
        lock.unlock();
        passOn(previous, type, context, text);
        return;
    }
    if (type == QtFatalMsg) {
        // The X11 plug-in itself speaks only where it ran, and it fails only where it
        // cannot connect. Without a word of its own the plug-in could not be
        // loaded (a library of its missing, say): that message is the toolkit's to
        // give, and its abort follows.
        const bool refused = std::any_of(gHold.messages.begin(), gHold.messages.end(),
                                         [](const HeldMessage& m) { return m.category == "qt.qpa.xcb"; });
        if (refused) {
            std::fprintf(stderr,
                         "%s %s: the X server %s (DISPLAY) answered, then took no connection of the toolkit's (it "
                         "ended, or it takes no more clients).\n",
                         gHold.program.c_str(), kNeedsOne, gHold.display.c_str());
            std::fflush(stderr);
            std::_Exit(1);
        }
        std::vector<HeldMessage> held = std::move(gHold.messages);
        gHold.messages.clear();
        lock.unlock();
        passOnHeld(previous, held);
        passOn(previous, type, context, text);
        return;
    }
    const char* category = context.category != nullptr ? context.category : "";
    if (std::strncmp(category, "qt.qpa.", 7) == 0) {
        gHold.messages.push_back({type, QByteArray(category), QByteArray(context.file),
                                  QByteArray(context.function), context.line, text});
        return;
    }
    lock.unlock();
    passOn(previous, type, context, text);
}

} // namespace

XServerCheck::XServerCheck(const char* program)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = platform.contains("wayland");
    if (!platform.isEmpty() && !platform.contains("xcb") && !wayland)
        return;
    const std::string problem = qdisplay::xServerProblem({}, &mConnection);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s %s: %s.\n", program, kNeedsOne, problem.c_str());
        mMissing = true;
        return;
    }
    // Also when nothing is chosen: in a Wayland session (XDG_SESSION_TYPE) the
    // toolkit would pick its Wayland platform where that is installed.
    if (!platform.contains("xcb"))
        qlaunch::setOwnVariable("QT_QPA_PLATFORM", "xcb");
    std::lock_guard<std::mutex> lock(gHold.mutex);
    gHold.program = program;
    gHold.display = qgetenv("DISPLAY").toStdString();
    gHold.messages.clear();
    gHold.active = true;
    gHold.previous = qInstallMessageHandler(holdPlatformMessages);
}

XServerCheck::~XServerCheck()
{
    release();
}

void XServerCheck::release()
{
    if (!mConnection)
        return;
    std::vector<HeldMessage> held;
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(gHold.mutex);
        held = std::move(gHold.messages);
        gHold.messages.clear();
        gHold.active = false;
        previous = gHold.previous;
    }
    qInstallMessageHandler(previous);
    passOnHeld(previous, held);
    mConnection.reset();
}

} // namespace qui
