#pragma once
// One connection to an X server of the program's own, owned by one object and
// closed with it.
//
// Xlib's error handlers are the process's, and their defaults end the process: a
// request that fails would end it from whatever thread made it, and a server that
// goes away would end it from inside the next call, even from a destructor at the
// program's end. So a failed request is recorded on the connection that made it,
// in state the connection itself carries (Xlib frees it with the connection), and
// a server that goes away marks the connection lost: every later request on it
// fails at once, and closing it is safe. Errors on the connections of others
// (the toolkit's) go on to the handlers that were there before.

#include <string>

namespace qdisplay {

class XConnection {
public:
    // Opens the named server ("" = $DISPLAY); open() tells whether it answered.
    explicit XConnection(const std::string& name = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool open() const { return display_ != nullptr; }
    void* display() const { return display_; } // Display*, kept out of the header: Xlib's macros clash with Qt
    // The socket an event loop watches for this connection's events; -1 when not open.
    int socket() const;

    // Forgets the errors that came in so far.
    void clearError();
    // Makes a round trip, so that the errors of every request sent before it have
    // come in; answers the code of the first one since clearError(), 0 when none
    // came. A lost server counts as an error.
    int error();
    // Whether the server went away under this connection.
    bool lost() const;

private:
    void* display_ = nullptr;
};

} // namespace qdisplay
