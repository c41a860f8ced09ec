// RandR's change notifications for the real back end: a connection of its own to the
// X server, asking for output, CRTC and screen notifications, read whenever the
// event loop sees its socket readable. Its own connection keeps these events away
// from the toolkit's and from the display services' requests.

#include <QSocketNotifier>

#include "platform/display/DisplayBackends.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace qdisplay::detail {

namespace {

class X11RandRChangeWatch final : public DisplayChangeWatch {
public:
    X11RandRChangeWatch(Display* display, int eventBase, DisplayChangeHandler handler)
        : display_(display), eventBase_(eventBase), handler_(std::move(handler)),
          notifier_(ConnectionNumber(display), QSocketNotifier::Read)
    {
        XRRSelectInput(display_, DefaultRootWindow(display_),
                       RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
        XFlush(display_);
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~X11RandRChangeWatch() override
    {
        notifier_.setEnabled(false);
        XCloseDisplay(display_);
    }

private:
    // Takes in everything that arrived; one report per batch, however many
    // notifications one change made.
    void readEvents()
    {
        bool changed = false;
        bool wentAway = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == eventBase_ + RRScreenChangeNotify) {
                XRRUpdateConfiguration(&event);
                changed = true;
            } else if (event.type == eventBase_ + RRNotify) {
                const auto& notify = reinterpret_cast<const XRRNotifyEvent&>(event);
                if (notify.subtype == RRNotify_OutputChange) {
                    const auto& output = reinterpret_cast<const XRROutputChangeNotifyEvent&>(event);
                    changed = true;
                    wentAway = wentAway || output.connection != RR_Connected || output.crtc == None;
                } else if (notify.subtype == RRNotify_CrtcChange) {
                    const auto& crtc = reinterpret_cast<const XRRCrtcChangeNotifyEvent&>(event);
                    changed = true;
                    wentAway = wentAway || crtc.mode == None;
                }
            }
        }
        if (changed && handler_)
            handler_(wentAway);
    }

    Display* display_;
    int eventBase_;
    DisplayChangeHandler handler_;
    QSocketNotifier notifier_;
};

} // namespace

std::unique_ptr<DisplayChangeWatch> watchRandRChanges(const std::string& xDisplayName, DisplayChangeHandler handler)
{
    Display* display = XOpenDisplay(xDisplayName.c_str());
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11RandRChangeWatch>(display, eventBase, std::move(handler));
}

} // namespace qdisplay::detail
