#pragma once
// A real X server with real RandR outputs: Xorg with its dummy video driver, on a
// configuration the fixture writes into a folder of its own. Every output that
// shows a mode has a CRTC and a gamma ramp of its own, and an output's EDID is set
// through the RandR output property "EDID", as a monitor's driver sets it. The
// first output, DUMMY0, shows a mode from the start; more are turned on with a mode
// of the test's choice to the right of another.
//
// Xorg is started as the tests run in CI (as root); missing() says why it cannot
// run elsewhere. The server picks a free display number itself (-displayfd).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// One CRTC's gamma ramp as the server holds it.
struct OutputRamp {
    std::vector<std::uint16_t> red, green, blue;
    std::size_t size() const { return red.size(); }
};

class DummyXServer {
public:
    // Waits up to timeoutMs for the server to accept connections.
    explicit DummyXServer(int timeoutMs);
    ~DummyXServer();
    DummyXServer(const DummyXServer&) = delete;
    DummyXServer& operator=(const DummyXServer&) = delete;

    // Why the dummy server cannot run here ("" when it can): Xorg, its dummy driver
    // or xrandr missing, or not root.
    static std::string missing();

    // ":N" once it runs; empty when it could not be started.
    const std::string& display() const { return mDisplay; }
    const std::string& failure() const { return mFailure; }

    // Shows a width x height mode on the output, right of another output (or where
    // it was); true when xrandr succeeded. With plainRamp the output's CRTC gets the
    // identity ramp in the same xrandr run that lights it, as a driver that clears the
    // lookup table on a re-plug leaves it: no client reacting to the change can load
    // curves there before the ramp is cleared, however slowly the machine runs.
    bool turnOn(const std::string& output, int width, int height, const std::string& rightOf,
                bool plainRamp = false);
    // Takes the output's CRTC away, as when its monitor is switched off.
    bool turnOff(const std::string& output);
    // Sets (or with no bytes, deletes) the output's EDID property.
    bool setEdid(const std::string& output, const std::vector<std::uint8_t>& edid);
    // The ramp of the output's CRTC; none when it has none now.
    std::optional<OutputRamp> ramp(const std::string& output) const;
    // Loads the identity into the output's CRTC, as a driver that clears the lookup
    // table on a re-plug leaves it.
    bool clearRamp(const std::string& output);
    // Runs xrandr on the server; true when it ended with 0. output gets its output.
    bool xrandr(const std::vector<std::string>& arguments, std::string* output = nullptr) const;

private:
    pid_t mPid = -1;
    std::string mFolder;
    std::string mDisplay;
    std::string mFailure;
};

} // namespace testsupport
