#pragma once
// Before the application object exists: whether the X server the toolkit is to
// draw through answers, said in one line where it does not.
//
// The check's connection is kept until the application object has made the
// toolkit's own. Closed at once, it was the server's only client, and a server
// that resets when its last client leaves (Xvfb or Xorg without -noreset) closes
// every connection that comes in before its reset is done: on a loaded machine
// that was the toolkit's, which then aborted saying "could not connect to display"
// and advising a reinstall. While the check is held, a start where the toolkit
// still cannot connect (the server ended meanwhile, or takes no more clients)
// ends with the same one line and status 1 instead of that abort.

#include <memory>
#include <string>

namespace qdisplay {
class XConnection;
}

namespace qui {

class XServerCheck {
public:
    // When the toolkit is to draw through an X server (the default platform,
    // "xcb", or a "wayland" one, which the programs cannot use: they read the
    // displays through the X server) and none answers, says on stderr that the
    // program needs one (Xwayland on a Wayland desktop), and missing() is true;
    // the caller ends with status 1. Otherwise the program runs on "xcb", also
    // where nothing or "wayland" was chosen (Xwayland in a Wayland session).
    explicit XServerCheck(const char* program);
    ~XServerCheck();
    XServerCheck(const XServerCheck&) = delete;
    XServerCheck& operator=(const XServerCheck&) = delete;

    bool missing() const { return mMissing; }
    // Once the application object exists: the check's connection is closed, and
    // the toolkit's messages go their usual way again.
    void release();

private:
    bool mMissing = false;
    std::unique_ptr<qdisplay::XConnection> mConnection;
};

} // namespace qui
