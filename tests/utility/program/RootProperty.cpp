/*
 * Reads, deletes and replaces properties on an X server's default root window; each call opens and
 * closes its own connection, so no state passes between calls.
 */
#include "tests/utility/program/RootProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

std::optional<std::string> ReadRootProperty(const std::string& display, const char* name)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return std::nullopt;
    std::optional<std::string> value;
    // True only looks the name up: one that no client has interned gives None, and the answer
    // stays empty.
    if (const Atom atom = XInternAtom(x, name, True); atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Up to 64 MiB: far more than any profile.
        if (XGetWindowProperty(x, DefaultRootWindow(x), atom, 0, 16 * 1024 * 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            type != None && format == 8)
            value = std::string(reinterpret_cast<const char*>(data), count);
        // Xlib can return a buffer even when the format is not 8, so freeing it does not depend on
        // the checks above.
        if (data)
            XFree(data);
    }
    XCloseDisplay(x);
    return value;
}

void RemoveRootProperty(const std::string& display, const char* name)
{
    if (Display* x = XOpenDisplay(display.c_str())) {
        if (const Atom atom = XInternAtom(x, name, True); atom != None)
            XDeleteProperty(x, DefaultRootWindow(x), atom);
        XSync(x, False);
        XCloseDisplay(x);
    }
}

bool WriteRootProperty(const std::string& display, const char* name, const std::string& bytes)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    // False creates the atom if it is missing, and format 8 makes the length a count of bytes.
    XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, name, False), XA_CARDINAL, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    // Waits until the server has processed the change, so a later read sees it.
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}
