#pragma once
// A private system bus for tests of what a program does on system events: a
// dbus-daemon of the test's own, with a configuration that lets any of this
// user's connections own any name, and a stand-in for logind on it that sends
// PrepareForSleep as the real one does around a sleep. A program finds the bus
// through DBUS_SYSTEM_BUS_ADDRESS = address().

#include <QString>

#include <memory>

class QProcess;
class QProcessEnvironment;

namespace testsupport {

class PrivateSystemBus {
public:
    // Starts the daemon and waits up to timeoutMs for its address.
    explicit PrivateSystemBus(int timeoutMs);
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Whether dbus-daemon is on the PATH.
    static bool installed();

    // The bus's address once it runs; empty when it could not be started.
    const QString& address() const { return mAddress; }
    // Why it does not run (empty when it does).
    const QString& failure() const { return mFailure; }

    // Connects the stand-in and takes the name org.freedesktop.login1.
    bool becomeLogind();
    // The stand-in takes logind's name (becomeLogind) and env's
    // DBUS_SYSTEM_BUS_ADDRESS points a program started with it at this bus.
    // Empty when both worked, else what failed.
    QString serveLogindTo(QProcessEnvironment& env);
    // Whether some connection has asked for logind's PrepareForSleep signal (the
    // bus's own statistics tell the match rules of every connection).
    bool someoneWatchesSleep() const;
    // PrepareForSleep(true), then PrepareForSleep(false): a sleep and the wake after it.
    bool sendSleepAndWake();

private:
    std::unique_ptr<QProcess> mDaemon;
    QString mFolder;
    QString mAddress;
    QString mFailure;
    QString mConnectionName;
};

} // namespace testsupport
