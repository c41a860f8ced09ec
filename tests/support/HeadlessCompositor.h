#pragma once
// A Wayland compositor on a headless back end with Xwayland, in a runtime folder of
// its own, for tests of the programs on a Wayland desktop: weston (which applies no
// display profile) or mutter, GNOME's compositor, with one virtual monitor (it
// makes a colord display device per monitor on the system bus it is given, and
// needs a session bus of its own, which it gets here). The X server's name is read
// from the compositor's log; the session counts once that X server answers.

#include "tests/support/XSession.h"

#include <QString>

#include <memory>
#include <string>

namespace testsupport {

class HeadlessCompositor {
public:
    enum class Kind { Weston, Mutter };

    // systemBus: DBUS_SYSTEM_BUS_ADDRESS for the compositor ("" = none given);
    // monitors: mutter's virtual monitors (1920x1080, then 1280x1024 beside it).
    HeadlessCompositor(Kind kind, const QString& systemBus = {}, int monitors = 1);
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // The first tool the kind needs that is not installed; empty when all are.
    static QString missingTool(Kind kind);

    // Empty once the session answers; else what failed, with the compositor's log.
    const std::string& failure() const { return mFailure; }
    // The Xwayland display (":n").
    const QString& display() const { return mDisplay; }
    // WAYLAND_DISPLAY for a client.
    QString waylandSocket() const { return mRuntime + QStringLiteral("/wayland-quello"); }
    QString log() const;
    // XAUTHORITY for a client of the X server ("" where it takes any). Set in the
    // test's own environment while the session lasts.
    const QString& xauthority() const { return mXauthority; }

private:
    QString logPath() const { return mRuntime + QStringLiteral("/compositor.log"); }

    QString mRuntime;
    QString mDisplay;
    std::string mFailure;
    QString mXauthority;
    QString mFormerXauthority;
    bool mSetXauthority = false;
    // Ended in reverse order: the compositor before its session bus.
    ChildProcess mSessionBus;
    ChildProcess mCompositor;
};

} // namespace testsupport
