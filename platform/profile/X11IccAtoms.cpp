// The X back end of the profile publishers: the "ICC Profiles in X" convention,
// version 0.4. Colour-managed X programs read the profile of the monitor they stand
// on from the root window: _ICC_PROFILE for the first monitor of the server's list,
// _ICC_PROFILE_n for monitor n, each holding the profile's bytes (CARDINAL, 8 bits),
// and the convention's version in _ICC_PROFILE_IN_X_VERSION (major * 100 + minor).

#include "platform/profile/ProfilePublishing.h"
#include "platform/profile/XMonitorOrder.h"

#include "platform/display/XConnection.h"
#include "platform/profile/IccContainer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qprofile {

namespace detail {

namespace {

Display* asDisplay(void* d)
{
    return static_cast<Display*>(d);
}

std::vector<uint8_t> edidOf(Display* display, RROutput output)
{
    std::vector<uint8_t> edid;
    const Atom atom = XInternAtom(display, "EDID", True);
    if (atom == None)
        return edid;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, atom, 0, 256, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success &&
        data && format == 8)
        edid.assign(data, data + count);
    if (data)
        XFree(data);
    return edid;
}

std::string outputName(Display* display, XRRScreenResources* res, RROutput output)
{
    std::string name;
    if (XRROutputInfo* info = XRRGetOutputInfo(display, res, output)) {
        name.assign(info->name, std::size_t(std::max(info->nameLen, 0)));
        XRRFreeOutputInfo(info);
    }
    return name;
}

} // namespace

XConnection::XConnection(const std::string& name) : x_(std::make_unique<qdisplay::XConnection>(name))
{
    if (x_->open())
        display_ = x_->display();
}

XConnection::~XConnection() = default;

void XConnection::clearError()
{
    x_->clearError();
}

bool XConnection::hadError()
{
    return x_->error() != 0;
}

std::vector<XMonitor> XConnection::monitors()
{
    std::vector<XMonitor> list;
    Display* display = asDisplay(display_);
    if (!display)
        return list;
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(display, root);
    if (!res)
        return list;
    int major = 0, minor = 0;
    XRRQueryVersion(display, &major, &minor);
    if (major > 1 || (major == 1 && minor >= 5)) {
        // RandR 1.5 lists the monitors exactly as its Xinerama emulation does.
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count)) {
            std::vector<std::pair<bool, XMonitor>> found;
            for (int i = 0; i < count; ++i) {
                XMonitor m;
                m.bounds = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
                if (monitors[i].noutput > 0) {
                    m.outputName = outputName(display, res, monitors[i].outputs[0]);
                    m.edid = edidOf(display, monitors[i].outputs[0]);
                }
                m.primary = monitors[i].primary != 0;
                found.emplace_back(monitors[i].primary != 0, std::move(m));
            }
            XRRFreeMonitors(monitors);
            std::stable_partition(found.begin(), found.end(), [](const auto& f) { return f.first; });
            for (auto& f : found)
                list.push_back(std::move(f.second));
            XRRFreeScreenResources(res);
            return list;
        }
    }
    // Before RandR 1.5: each CRTC that shows a mode, in the server's order, the one
    // of the primary output first.
    const RROutput primary = XRRGetOutputPrimary(display, root);
    bool primaryFirst = false;
    for (int c = 0; c < res->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, res, res->crtcs[c]);
        if (!crtc)
            continue;
        if (crtc->mode != None && crtc->noutput > 0 && crtc->width > 0 && crtc->height > 0) {
            XMonitor m;
            m.bounds = {crtc->x, crtc->y, int32_t(crtc->width), int32_t(crtc->height)};
            m.outputName = outputName(display, res, crtc->outputs[0]);
            m.edid = edidOf(display, crtc->outputs[0]);
            const bool isPrimary = std::find(crtc->outputs, crtc->outputs + crtc->noutput, primary) !=
                                   crtc->outputs + crtc->noutput;
            if (isPrimary && !primaryFirst) {
                m.primary = true;
                list.insert(list.begin(), std::move(m));
                primaryFirst = true;
            } else {
                list.push_back(std::move(m));
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(res);
    return list;
}

int monitorOf(const std::vector<XMonitor>& monitors, const qdisplay::DisplayInfo& display)
{
    int found = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].bounds != display.bounds)
            continue;
        if (found < 0 || (monitors[i].edid == display.edid && monitors[std::size_t(found)].edid != display.edid))
            found = int(i);
    }
    return found;
}

std::string atomName(std::size_t monitor)
{
    return monitor == 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(monitor);
}

} // namespace detail

namespace {

using detail::atomName;

// The atom's value where it holds CARDINAL bytes; nullopt where it is missing or of
// another type.
std::optional<std::vector<uint8_t>> atomBytes(Display* display, Window root, Atom atom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Profiles run to a few MB; the length counts 32-bit units.
    if (XGetWindowProperty(display, root, atom, 0, 64L * 1024 * 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes;
    if (type == XA_CARDINAL && format == 8 && data)
        bytes.emplace(data, data + count);
    if (data)
        XFree(data);
    return bytes;
}

// Which monitor shows each display, as publish() was given them: the monitor with
// the display's EDID where exactly one monitor and one display have it (so a
// monitor moved or made primary since keeps its profile), else the one at the
// display's bounds; -1 for a display no monitor shows.
std::vector<int> monitorsOf(const std::vector<detail::XMonitor>& monitors, const std::vector<PublishedDisplay>& displays)
{
    std::vector<int> found(displays.size(), -1);
    std::vector<bool> taken(monitors.size(), false);
    for (std::size_t d = 0; d < displays.size(); ++d) {
        const std::vector<uint8_t>& edid = displays[d].display.edid;
        if (edid.empty())
            continue;
        const auto sameEdid = [&edid](const auto& item) { return item == edid; };
        std::size_t monitorCount = 0, at = 0;
        for (std::size_t m = 0; m < monitors.size(); ++m)
            if (sameEdid(monitors[m].edid)) {
                ++monitorCount;
                at = m;
            }
        const auto displayCount = std::count_if(displays.begin(), displays.end(),
                                                [&](const PublishedDisplay& p) { return sameEdid(p.display.edid); });
        if (monitorCount == 1 && displayCount == 1 && !taken[at]) {
            found[d] = int(at);
            taken[at] = true;
        }
    }
    for (std::size_t d = 0; d < displays.size(); ++d) {
        if (found[d] >= 0)
            continue;
        const int m = detail::monitorOf(monitors, displays[d].display);
        if (m >= 0 && !taken[std::size_t(m)]) {
            found[d] = m;
            taken[std::size_t(m)] = true;
        }
    }
    return found;
}

class X11IccAtoms final : public ProfilePublisher {
public:
    X11IccAtoms(std::unique_ptr<detail::XConnection> connection, const std::string& xDisplayName)
        : x_(std::move(connection))
    {
        startWatch(xDisplayName);
    }

    ~X11IccAtoms() override
    {
        if (watch_.joinable()) {
            const char stop = 1;
            (void)!::write(wake_[1], &stop, 1);
            watch_.join();
        }
        for (int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        std::lock_guard lock(mutex_);
        last_ = displays;
        apply();
    }

private:
    // Sets each monitor's atom to its display's profile. An atom of a monitor
    // without a profile of the utility's is taken away only where the utility put
    // it there and it still holds those bytes: another program (the desktop's own
    // colour service, a loader) may have published its profile in it.
    void apply()
    {
        Display* display = static_cast<Display*>(x_->display());
        const Window root = DefaultRootWindow(display);
        const std::vector<detail::XMonitor> monitors = x_->monitors();
        std::vector<std::string> paths(monitors.size());
        const std::vector<int> shown = monitorsOf(monitors, last_);
        for (std::size_t d = 0; d < last_.size(); ++d)
            if (shown[d] >= 0)
                paths[std::size_t(shown[d])] = last_[d].profilePath;

        x_->clearError();
        const Atom cardinal = XA_CARDINAL;
        std::set<std::string> names;
        for (std::size_t m = 0; m < monitors.size(); ++m) {
            const std::string name = atomName(m);
            names.insert(name);
            const Atom atom = XInternAtom(display, name.c_str(), False);
            std::vector<uint8_t> bytes;
            if (!paths[m].empty() && readProfileFile(paths[m], bytes) && !bytes.empty()) {
                if (atomBytes(display, root, atom) != bytes)
                    XChangeProperty(display, root, atom, cardinal, 8, PropModeReplace, bytes.data(), int(bytes.size()));
                published_[name] = std::move(bytes);
            } else {
                takeBack(display, root, name);
            }
        }
        // Monitors that are gone take the utility's profiles with them.
        for (auto it = published_.begin(); it != published_.end();) {
            const std::string name = (it++)->first;
            if (!names.count(name))
                takeBack(display, root, name);
        }
        if (!published_.empty()) {
            const Atom version = XInternAtom(display, "_ICC_PROFILE_IN_X_VERSION", False);
            const unsigned char versionValue = 0 * 100 + 4;
            XChangeProperty(display, root, version, cardinal, 8, PropModeReplace, &versionValue, 1);
        }
        (void)x_->hadError();
    }

    void takeBack(Display* display, Window root, const std::string& name)
    {
        const auto mine = published_.find(name);
        if (mine == published_.end())
            return;
        const Atom atom = XInternAtom(display, name.c_str(), False);
        if (atomBytes(display, root, atom) == mine->second)
            XDeleteProperty(display, root, atom);
        published_.erase(mine);
    }

    // The atoms follow the monitors as the X server reports them changed (a primary
    // output chosen, a monitor moved, switched off or on), at once and without the
    // utility's reload: a connection of the watch's own, on a thread of its own.
    void startWatch(const std::string& xDisplayName)
    {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            wake_[0] = wake_[1] = -1;
            return;
        }
        auto events = std::make_unique<detail::XConnection>(xDisplayName);
        if (!events->open())
            return;
        Display* display = static_cast<Display*>(events->display());
        int eventBase = 0, errorBase = 0;
        if (!XRRQueryExtension(display, &eventBase, &errorBase))
            return;
        XRRSelectInput(display, DefaultRootWindow(display),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        XFlush(display);
        watch_ = std::thread([this, events = std::move(events)] { watchMonitors(*events); });
    }

    void watchMonitors(detail::XConnection& events)
    {
        Display* display = static_cast<Display*>(events.display());
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            // Events already read into Xlib's queue are not seen by poll.
            bool changed = false;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                changed = true;
            }
            if (changed) {
                std::lock_guard lock(mutex_);
                if (!last_.empty())
                    apply();
            }
            fds[0].revents = fds[1].revents = 0;
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            // Asked to stop, or the server went away: Xlib would end the process
            // when reading from a connection that is lost.
            if (fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return;
        }
    }

    std::unique_ptr<detail::XConnection> x_;
    std::mutex mutex_;
    // What was last given to publish.
    std::vector<PublishedDisplay> last_;
    // The atoms the utility set, with the bytes it put in them.
    std::map<std::string, std::vector<uint8_t>> published_;
    int wake_[2] = {-1, -1};
    std::thread watch_;
};

} // namespace

std::unique_ptr<ProfilePublisher> createX11IccAtoms(const std::string& xDisplayName)
{
    auto connection = std::make_unique<detail::XConnection>(xDisplayName);
    if (!connection->open())
        return nullptr;
    return std::make_unique<X11IccAtoms>(std::move(connection), xDisplayName);
}

} // namespace qprofile
