#pragma once
// A private X server for tests that need a real one, and a view of its windows as
// the server itself knows them (Xlib, not the program's own toolkit).
//
// The server picks a free display number itself (-displayfd), so tests running in
// parallel never race for the same number or lock file.

#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// Xvfb with one screen of the given geometry ("1024x768x24"), ended with the object.
class PrivateXServer {
public:
    // Waits up to timeoutMs for the server to accept connections.
    PrivateXServer(const std::string& screen, const std::vector<std::string>& extraArguments, int timeoutMs);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether Xvfb is on the PATH.
    static bool installed();

    // ":N" once it runs; empty when it could not be started.
    const std::string& display() const { return mDisplay; }
    // Why it does not run (empty when it does).
    const std::string& failure() const { return mFailure; }

private:
    pid_t mPid = -1;
    std::string mDisplay;
    std::string mFailure;
};

// A top-level or embedded window with its place on the screen.
struct XWindowState {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0; // absolute, on the root window
    bool viewable = false;                    // mapped, and every ancestor mapped
    bool childOfRoot = false;                 // false once another client (a tray) reparented it
};

// One connection to an X server; windows that vanish while they are looked at are
// skipped, never an error.
class XWindowView {
public:
    explicit XWindowView(const std::string& display);
    ~XWindowView();
    XWindowView(const XWindowView&) = delete;
    XWindowView& operator=(const XWindowView&) = delete;

    bool connected() const { return mDisplay != nullptr; }
    // True while some client owns the selection (e.g. "_NET_SYSTEM_TRAY_S0").
    bool selectionOwned(const char* selection) const;
    // Every window, at any depth, whose WM_CLASS name or class is className.
    std::vector<XWindowState> windowsOfClass(const std::string& className) const;
    // What a window manager's close button sends: the WM_DELETE_WINDOW message of
    // the WM_PROTOCOLS client message. False when it could not be sent.
    bool requestClose(unsigned long window) const;
    // What a window manager's maximise button asks of it: both maximised states
    // added through a _NET_WM_STATE message to the root window, which the manager
    // carries out. False when it could not be sent.
    bool requestMaximise(unsigned long window) const;

private:
    void* mDisplay = nullptr; // Display*, kept out of the header: Xlib's macros clash with Qt
};

} // namespace testsupport
