#pragma once
// The D-Bus session bus of a program. Without DBUS_SESSION_BUS_ADDRESS, libdbus
// (under Qt's D-Bus module and X11 platform) starts a bus daemon of its own via
// dbus-launch, which outlives the program and writes ~/.dbus. A program of this
// suite never starts one: it uses the bus of the session it runs in, and without
// one it goes without (no desktop notifications).

#include <string>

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

// Settles the session bus of this process (and of the processes it starts)
// before anything connects: the address found is put in
// DBUS_SESSION_BUS_ADDRESS, or with no bus kNoSessionBusAddress, and one line
// says so on stderr. Answers whether there is a bus; later calls answer the
// first call's finding.
bool settleSessionBus();

// Whether settleSessionBus found a bus; true when it was never called.
bool sessionBusPresent();

} // namespace qnotify
