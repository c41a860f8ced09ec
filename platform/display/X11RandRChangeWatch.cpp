// RandR's change notifications for the real back end: a connection of its own to the
// X server, asking for output, CRTC and screen notifications, read whenever the
// event loop sees its socket readable. Its own connection keeps these events away
// from the toolkit's and from the display services' requests.

#include <QSocketNotifier>

#include "platform/display/DisplayBackends.h"
#include "platform/display/XConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace qdisplay::detail {

namespace {

class X11RandRChangeWatch final : public DisplayChangeWatch {
public:
    X11RandRChangeWatch(std::unique_ptr<XConnection> connection, int eventBase, DisplayChangeHandler handler)
        : connection_(std::move(connection)), display_(static_cast<Display*>(connection_->display())),
          eventBase_(eventBase), handler_(std::move(handler)), notifier_(connection_->socket(), QSocketNotifier::Read)
    {
        XRRSelectInput(display_, DefaultRootWindow(display_),
                       RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
        XFlush(display_);
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~X11RandRChangeWatch() override { notifier_.setEnabled(false); }

private:
    // Takes in everything that arrived; one report per batch, however many
    // notifications one change made.
    void readEvents()
    {
        bool changed = false;
        bool wentAway = false;
        // A server that went away leaves the socket readable for good: nothing more
        // comes from it.
        if (connection_->lost()) {
            notifier_.setEnabled(false);
            return;
        }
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
        if (connection_->lost())
            notifier_.setEnabled(false);
        if (changed && handler_)
            handler_(wentAway);
    }

    const std::unique_ptr<XConnection> connection_;
    Display* const display_;
    int eventBase_;
    DisplayChangeHandler handler_;
    QSocketNotifier notifier_;
};

} // namespace

std::unique_ptr<DisplayChangeWatch> watchRandRChanges(const std::string& xDisplayName, DisplayChangeHandler handler)
{
    auto connection = std::make_unique<XConnection>(xDisplayName);
    if (!connection->open())
        return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(static_cast<Display*>(connection->display()), &eventBase, &errorBase))
        return nullptr;
    return std::make_unique<X11RandRChangeWatch>(std::move(connection), eventBase, std::move(handler));
}

} // namespace qdisplay::detail
