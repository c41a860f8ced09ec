#pragma once
// What an X server itself reports of its top-level windows, as it happens: every
// map of a window (MapNotify) and every change of a mapped one (ConfigureNotify)
// is checked against the screen the moment the server sends it, so a window that
// is shown off the screen only briefly is seen too. And the screen's pixels, read
// from the server (XGetImage), not from a program's own drawing.

#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct XMappedWindow {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0; // on the root window
    std::string describe() const;
};

class XMapWatch {
public:
    // Watches the root window of the display; connected() says whether it could.
    explicit XMapWatch(const std::string& display);
    ~XMapWatch();
    XMapWatch(const XMapWatch&) = delete;
    XMapWatch& operator=(const XMapWatch&) = delete;

    bool connected() const { return mConnected; }
    // The windows larger than 1 x 1 that were mapped, or changed while mapped, with
    // a part outside the screen (any of the four edges), as the server had them then.
    std::vector<XMappedWindow> offScreen() const;
    // How many maps the server reported.
    int maps() const;
    // Where a window of the root (a manager's frame, or a window nothing frames)
    // lay when the server first showed it mapped at more than 1 x 1; none before.
    std::optional<XMappedWindow> firstMap(unsigned long id) const;

private:
    void run();

    std::string mDisplayName;
    bool mConnected = false;
    int mWakeRead = -1, mWakeWrite = -1;
    int mScreenWidth = 0, mScreenHeight = 0;
    mutable std::mutex mMutex;
    std::vector<XMappedWindow> mOffScreen;
    std::map<unsigned long, XMappedWindow> mFirstMaps;
    int mMaps = 0;
    std::thread mThread;
};

// The screen's pixels in a rectangle, 0xRRGGBB row by row; empty when they cannot
// be read.
struct XScreenPixels {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int px, int py) const { return rgb[std::size_t(py - y) * std::size_t(width) + std::size_t(px - x)]; }
    bool empty() const { return rgb.empty(); }
};
XScreenPixels ReadScreenPixels(const std::string& display, int x, int y, int width, int height);

} // namespace testsupport
