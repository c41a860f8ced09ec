#include "platform/display/XConnection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>

namespace qdisplay {

namespace {

// What one connection has seen, kept on the Display as extension data: Xlib hands
// it back from the Display alone, wherever an error comes in, and frees it in
// XCloseDisplay, after the last request on the connection.
struct ConnectionState {
    std::atomic<int> error{0};
    std::atomic<bool> lost{false};
};

// The number that marks our data among a display's extension data: extensions
// number theirs from 1 up.
constexpr int kStateNumber = -0x51756c6c;

int freeState(XExtData* data)
{
    delete reinterpret_cast<ConnectionState*>(data->private_data);
    data->private_data = nullptr;
    return 0;
}

ConnectionState* stateOf(Display* display)
{
    if (display == nullptr)
        return nullptr;
    XEDataObject object;
    object.display = display;
    XExtData* data = XFindOnExtensionList(XEHeadOfExtensionList(object), kStateNumber);
    return data != nullptr ? reinterpret_cast<ConnectionState*>(data->private_data) : nullptr;
}

// The handlers that were there before ours, for the connections of others. Plain
// atomics: nothing here is destroyed at the program's end, when Xlib may still call.
std::atomic<XErrorHandler> gPreviousError{nullptr};
std::atomic<XIOErrorHandler> gPreviousIOError{nullptr};

int recordError(Display* display, XErrorEvent* event)
{
    if (ConnectionState* state = stateOf(display)) {
        int none = 0;
        state->error.compare_exchange_strong(none, event->error_code != 0 ? event->error_code : 255);
        return 0;
    }
    const XErrorHandler previous = gPreviousError.load();
    return previous != nullptr ? previous(display, event) : 0;
}

// Returning from here lets Xlib go on to the connection's exit handler.
int recordIOError(Display* display)
{
    if (ConnectionState* state = stateOf(display)) {
        state->lost = true;
        return 0;
    }
    const XIOErrorHandler previous = gPreviousIOError.load();
    return previous != nullptr ? previous(display) : 0;
}

// Instead of Xlib's default, which ends the process: the connection is marked
// broken, and every later call on it returns at once.
void stayAfterIOError(Display*, void* state)
{
    static_cast<ConnectionState*>(state)->lost = true;
}

// The toolkit puts its own handlers in when it starts, over any that were there:
// ours go back on top at each new connection, keeping theirs as the previous ones.
void installHandlers()
{
    if (const XErrorHandler previous = XSetErrorHandler(recordError); previous != recordError)
        gPreviousError = previous;
    if (const XIOErrorHandler previous = XSetIOErrorHandler(recordIOError); previous != recordIOError)
        gPreviousIOError = previous;
}

} // namespace

XConnection::XConnection(const std::string& name)
{
    installHandlers();
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr)
        return;
    auto* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData))); // XCloseDisplay frees it with free()
    if (data == nullptr) {
        XCloseDisplay(display);
        return;
    }
    auto* state = new ConnectionState;
    data->number = kStateNumber;
    data->private_data = reinterpret_cast<XPointer>(state);
    data->free_private = freeState;
    XEDataObject object;
    object.display = display;
    XAddToExtensionList(XEHeadOfExtensionList(object), data);
    XSetIOErrorExitHandler(display, stayAfterIOError, state);
    display_ = display;
}

XConnection::~XConnection()
{
    // On a lost server Xlib only frees what it holds.
    if (display_ != nullptr)
        XCloseDisplay(static_cast<Display*>(display_));
}

int XConnection::socket() const
{
    return display_ != nullptr ? ConnectionNumber(static_cast<Display*>(display_)) : -1;
}

void XConnection::clearError()
{
    if (ConnectionState* state = stateOf(static_cast<Display*>(display_)))
        state->error = 0;
}

int XConnection::error()
{
    ConnectionState* state = stateOf(static_cast<Display*>(display_));
    if (state == nullptr)
        return -1;
    if (!state->lost)
        XSync(static_cast<Display*>(display_), False);
    if (state->lost)
        return -1;
    return state->error;
}

bool XConnection::lost() const
{
    const ConnectionState* state = stateOf(static_cast<Display*>(display_));
    return state == nullptr || state->lost;
}

} // namespace qdisplay
