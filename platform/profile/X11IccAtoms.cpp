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
#include <cstdlib>
#include <mutex>
#include <set>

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

} // namespace detail

namespace {

std::string atomName(std::size_t monitor)
{
    return monitor == 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(monitor);
}

// The monitor number of an atom named _ICC_PROFILE or _ICC_PROFILE_n; -1 for any other.
long monitorOfAtom(const std::string& name)
{
    if (name == "_ICC_PROFILE")
        return 0;
    const std::string prefix = "_ICC_PROFILE_";
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 6)
        return -1;
    long n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

class X11IccAtoms final : public ProfilePublisher {
public:
    explicit X11IccAtoms(std::unique_ptr<detail::XConnection> connection) : x_(std::move(connection)) {}

    void publish(const std::vector<PublishedDisplay>& displays) override
    {
        std::lock_guard lock(mutex_);
        Display* display = static_cast<Display*>(x_->display());
        const Window root = DefaultRootWindow(display);
        const std::vector<detail::XMonitor> monitors = x_->monitors();
        std::vector<std::string> paths(monitors.size());
        for (const PublishedDisplay& d : displays)
            if (const int m = detail::monitorOf(monitors, d.display); m >= 0)
                paths[std::size_t(m)] = d.profilePath;

        x_->clearError();
        const Atom cardinal = XA_CARDINAL;
        for (std::size_t m = 0; m < monitors.size(); ++m) {
            const Atom atom = XInternAtom(display, atomName(m).c_str(), False);
            std::vector<uint8_t> bytes;
            if (!paths[m].empty() && readProfileFile(paths[m], bytes) && !bytes.empty())
                XChangeProperty(display, root, atom, cardinal, 8, PropModeReplace, bytes.data(), int(bytes.size()));
            else
                XDeleteProperty(display, root, atom);
        }
        // Monitors that are gone take their profiles with them.
        int count = 0;
        if (Atom* properties = XListProperties(display, root, &count)) {
            for (int i = 0; i < count; ++i) {
                char* name = XGetAtomName(display, properties[i]);
                if (!name)
                    continue;
                const long n = monitorOfAtom(name);
                XFree(name);
                if (n >= long(monitors.size()))
                    XDeleteProperty(display, root, properties[i]);
            }
            XFree(properties);
        }
        const Atom version = XInternAtom(display, "_ICC_PROFILE_IN_X_VERSION", False);
        const unsigned char versionValue = 0 * 100 + 4;
        XChangeProperty(display, root, version, cardinal, 8, PropModeReplace, &versionValue, 1);
        (void)x_->hadError();
    }

private:
    std::unique_ptr<detail::XConnection> x_;
    std::mutex mutex_;
};

} // namespace

std::unique_ptr<ProfilePublisher> createX11IccAtoms(const std::string& xDisplayName)
{
    auto connection = std::make_unique<detail::XConnection>(xDisplayName);
    if (!connection->open())
        return nullptr;
    return std::make_unique<X11IccAtoms>(std::move(connection));
}

} // namespace qprofile
