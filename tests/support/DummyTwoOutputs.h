#pragma once
// A real X server with two displays: Xorg on its dummy video driver, whose outputs
// DUMMY0 and DUMMY1 each drive a CRTC of their own, set up through xrandr as a
// user's two monitors are (a mode added to each output, the second placed to the
// right of the first). Outputs can then be made primary, turned off and on again,
// as a user does with a display's settings or a cable.
//
// The server is a DummyXServer: the same Xorg, configuration and start-up, with
// the two outputs arranged on it.

#include "tests/support/DummyXServer.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace testsupport {

class DummyTwoOutputs {
public:
    // DUMMY0 of size left at (0, 0), DUMMY1 of size right to its right, DUMMY0
    // primary. Waits up to timeoutMs for the server and the outputs.
    DummyTwoOutputs(QSize left, QSize right, int timeoutMs);

    // Why such a server cannot run here (Xorg, its dummy driver or xrandr missing,
    // or not root); empty when it can.
    static QString missing();

    // ":N" once both outputs show; empty otherwise, with the reason in failure().
    const QString& display() const { return mDisplay; }
    const QString& failure() const { return mFailure; }

    // xrandr on this server; true when it succeeded (else the reason in failure()).
    bool xrandr(const QStringList& arguments);
    bool makePrimary(const QString& output) { return xrandr({"--output", output, "--primary"}); }
    // Turns the output off, as when its monitor is unplugged: its CRTC is freed.
    bool turnOff(const QString& output) { return xrandr({"--output", output, "--off"}); }
    // Turns it on again with a mode of that size right of another output, as when
    // the monitor comes back.
    bool turnOn(const QString& output, QSize size, const QString& rightOf);
    // What `xrandr --query` says (outputs probed afresh); empty when it failed.
    QString query();

private:
    DummyXServer mServer;
    QString mDisplay;
    QString mFailure;
};

} // namespace testsupport
