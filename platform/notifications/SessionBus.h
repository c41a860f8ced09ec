#pragma once
// The D-Bus session bus of a program. Without DBUS_SESSION_BUS_ADDRESS, libdbus
// (under Qt's D-Bus module and X11 platform) starts a bus daemon of its own via
// dbus-launch, which outlives the program and writes ~/.dbus. A program of this
// suite never starts one: it uses the bus of the session it runs in, and without
// one it goes without (no desktop notifications).
//
// At login the bus's socket can exist before the bus answers, and the toolkit's
// own users of the bus (its platform theme, the tray icon, accessibility) wait on
// it without a limit of theirs. So the bus is asked once, with a limit, before
// anything connects; one that does not answer in time is kept from the toolkit for
// the run, and the program's own users reach it through sessionConnection() once
// it answers.

#include <cstdint>
#include <string>

class QDBusConnection;

namespace qnotify {

// The session bus a process should use, from its DBUS_SESSION_BUS_ADDRESS and
// XDG_RUNTIME_DIR: the address given; else the bus socket of the runtime folder
// when there is one; else none.
struct SessionBusChoice {
    bool present = false;
    std::string address; // the address to connect to when present
};
SessionBusChoice chooseSessionBus(const std::string& address, const std::string& runtimeFolder);

// An address no bus answers; set when there is none, so that nothing starts one.
inline constexpr const char* kNoSessionBusAddress = "unix:path=/nonexistent/quello-no-session-bus";

// How long settleSessionBus waits for the bus's first answer.
inline constexpr std::int64_t kSessionBusAnswerLimitMs = 2000;

// Whether a bus listens at the address and answers the D-Bus handshake within
// limitMs (on qclock::Clock): the AUTH line, then the Hello every client sends
// first, and a call after it (a bus that takes the AUTH step or the Hello and then
// hangs is none). Only local
// sockets (unix:path=, unix:abstract=) are asked; an address of another transport
// counts as answering.
bool busAnswers(const std::string& address, std::int64_t limitMs);

// Settles the session bus of this process (and of the processes it starts)
// before anything connects: the address of a bus that answers is put in
// DBUS_SESSION_BUS_ADDRESS; with no bus, or one that does not answer within
// kSessionBusAnswerLimitMs, kNoSessionBusAddress is, and one line says so on
// stderr. So is it where a program holds the status area's watcher
// (org.kde.StatusNotifierWatcher) and does not answer in that time (a hung panel):
// the toolkit would wait 25 s on it for its tray icon; the program's own users
// reach the bus through sessionConnection(). Answers whether there is a bus that
// answered; later calls answer the first call's finding.
bool settleSessionBus();

// Whether settleSessionBus found a bus; true when it was never called.
bool sessionBusPresent();

// The program's own connection to the session bus: the bus found at the start, or
// one that came (or began to answer) later, asked with a short limit at a call, and
// again at a call a few seconds after it last did not answer; disconnected while
// there is none.
QDBusConnection sessionConnection();

} // namespace qnotify
