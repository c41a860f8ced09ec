/*
 * Finds out whether an X server answers and whether it is Xwayland. Each check opens its own
 * XConnection, which closes on return unless xServerProblem hands it to the caller.
 * compositorOwnsCurves builds on isXwayland and keeps the first answer for the life of the
 * process.
 */
#include "platform/display/XServer.h"

#include "platform/display/DisplayServices.h"
#include "platform/display/XConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace qdisplay {

namespace {

// An unset variable and an empty one come out alike, so callers need only test empty().
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool namesXwaylandOutputs(Display* display)
{
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    // The Current variant returns the configuration the server already holds, without a slow probe
    // of the hardware.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!resources)
        return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output) {
            // Only the first 8 characters count: XWAYLAND0 and XWAYLAND12 both match, eDP-1 does
            // not.
            found = output->name && std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(resources);
    return found;
}

} // namespace

std::string xServerProblem(const std::string& xDisplayName, std::unique_ptr<XConnection>* answered)
{
    const std::string name = xDisplayName.empty() ? environment("DISPLAY") : xDisplayName;
    if (name.empty()) {
        return environment("WAYLAND_DISPLAY").empty()
                   ? "no X server is named (DISPLAY is not set)"
                   : "this Wayland session has no Xwayland (WAYLAND_DISPLAY is set, DISPLAY is not)";
    }
    auto x = std::make_unique<XConnection>(name);
    if (!x->open())
        return "the X server " + name + " (DISPLAY) cannot be opened";
    if (answered != nullptr)
        *answered = std::move(x);
    return {};
}

bool isXwayland(const std::string& xDisplayName)
{
    const XConnection x(xDisplayName);
    if (!x.open())
        return false;
    Display* display = static_cast<Display*>(x.display());
    int opcode = 0, event = 0, error = 0;
    // The outputs are walked only when the extension is absent.
    return XQueryExtension(display, "XWAYLAND", &opcode, &event, &error) || namesXwaylandOutputs(display);
}

bool compositorOwnsCurves()
{
    static std::once_flag once;
    static bool owned = false;
    // Threads that arrive together wait for one answer. isVirtual() comes first, so virtual
    // displays open no X connection here.
    std::call_once(once, [] { owned = !DisplayServices::instance().isVirtual() && isXwayland(); });
    return owned;
}

} // namespace qdisplay
