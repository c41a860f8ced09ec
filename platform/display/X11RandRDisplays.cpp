// The real back end: the X server's RandR outputs. Every connected output that
// drives a CRTC is a display; its gamma ramp is that CRTC's.

#include "platform/display/DisplayBackends.h"
#include "platform/display/DisplayServices.h"
#include "platform/display/XConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace qdisplay {

namespace {

// A display together with the CRTC that drives it, which the gamma calls need and DisplayInfo is
// not given here.
struct Output {
    DisplayInfo info;
    RRCrtc crtc = 0;
    std::string outputName;
};

// The gamma calls follow one pattern: lock, look the id up in a fresh list of outputs, clear the
// connection's error, make the request, ask for the error. The mutex is not recursive, so the
// private helpers expect it held and must not lock it. With a null connection outputs() is empty,
// each lookup fails, and connection_ is not touched after that.
class X11RandRDisplays final : public DisplayServices {
public:
    // A failed request on a display that went away fails that request only: the
    // connection records it, the calls below check it after a round trip.
    explicit X11RandRDisplays(std::unique_ptr<XConnection> connection)
        : connection_(std::move(connection)),
          display_(connection_ ? static_cast<Display*>(connection_->display()) : nullptr)
    {
    }

    bool isVirtual() const override { return false; }

    std::vector<DisplayInfo> activeDisplays() override
    {
        std::lock_guard lock(mutex_);
        std::vector<DisplayInfo> infos;
        for (auto& o : outputs())
            infos.push_back(std::move(o.info));
        return infos;
    }

    // Gives 0 for an unknown id, for a failed request and for a CRTC without a ramp alike.
    int hardwareGammaSize(uint32_t id) override
    {
        std::lock_guard lock(mutex_);
        const RRCrtc crtc = crtcOf(id);
        if (!crtc)
            return 0;
        // The connection keeps the first error since the last clear, so one left from an earlier
        // request would otherwise be taken for this one's.
        connection_->clearError();
        const int size = XRRGetCrtcGammaSize(display_, crtc);
        // error() makes a round trip first, so a refusal still on its way is seen, and it gives -1
        // on a lost connection, which counts as failure here.
        return connection_->error() != 0 ? 0 : std::max(size, 0);
    }

    std::optional<GammaTable> hardwareRamp(uint32_t id) override
    {
        std::lock_guard lock(mutex_);
        const RRCrtc crtc = crtcOf(id);
        if (!crtc)
            return std::nullopt;
        connection_->clearError();
        XRRCrtcGamma* gamma = XRRGetCrtcGamma(display_, crtc);
        // A ramp can come back although an error was recorded, so the failure path has to free it
        // too.
        if (!gamma || connection_->error() != 0 || gamma->size < 2) {
            if (gamma)
                XRRFreeGamma(gamma);
            return std::nullopt;
        }
        GammaTable t;
        t.red.assign(gamma->red, gamma->red + gamma->size);
        t.green.assign(gamma->green, gamma->green + gamma->size);
        t.blue.assign(gamma->blue, gamma->blue + gamma->size);
        XRRFreeGamma(gamma);
        return t;
    }

    // Takes only a ramp of exactly the CRTC's size; nothing is resampled here. With a CRTC of 1024
    // entries, a ramp of 256 returns kDisplayIllegalArgument and leaves the hardware as it was.
    int loadHardwareRamp(uint32_t id, const GammaTable& ramp) override
    {
        std::lock_guard lock(mutex_);
        const RRCrtc crtc = crtcOf(id);
        if (!crtc)
            return kDisplayNotFound;
        connection_->clearError();
        const int size = XRRGetCrtcGammaSize(display_, crtc);
        if (connection_->error() != 0 || size <= 0)
            return kDisplayNoGamma;
        if (!ramp.isValid() || ramp.size() != std::size_t(size))
            return kDisplayIllegalArgument;
        XRRCrtcGamma* gamma = XRRAllocGamma(size);
        if (!gamma)
            return kDisplayFailure;
        std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
        std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
        std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
        XRRSetCrtcGamma(display_, crtc, gamma);
        // Setting the gamma has no reply, so the call above cannot tell whether it worked. The
        // round trip in error() sends the request and brings back a refusal.
        const int error = connection_->error();
        XRRFreeGamma(gamma);
        return error != 0 ? kDisplayFailure : kDisplaySuccess;
    }

    std::unique_ptr<DisplayChangeWatch> watchChanges(DisplayChangeHandler handler) override
    {
        if (!display_)
            return nullptr;
        // The watch opens its own connection under the name Xlib holds for this one, so it reaches
        // the same server even if createRandR was given an empty name. The result is null if that
        // connection fails.
        return detail::watchRandRChanges(DisplayString(display_), std::move(handler));
    }

private:
    // Gives 0 when no active display has the id, for example because its output was unplugged
    // since the caller got it. Caller holds mutex_.
    RRCrtc crtcOf(uint32_t id)
    {
        for (const Output& o : outputs())
            if (o.info.id == id)
                return o.crtc;
        return 0;
    }

    std::vector<uint8_t> edidOf(RROutput output)
    {
        std::vector<uint8_t> edid;
        // True asks only for an atom that already exists: if the server does not know the name, no
        // output can carry the property.
        const Atom atom = XInternAtom(display_, "EDID", True);
        if (atom == None)
            return edid;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // 256 longs = 1024 bytes: the base block and up to seven extensions.
        if (XRRGetOutputProperty(display_, output, atom, 0, 256, False, False, AnyPropertyType, &type, &format,
                                 &count, &after, &data) == Success &&
            data && format == 8 && type == XA_INTEGER)
            edid.assign(data, data + count);
        // Xlib may hand over a buffer even when the type or format is not the one wanted, so it is
        // freed whether or not it was used.
        if (data)
            XFree(data);
        return edid;
    }

    // The outputs in the server's order with the primary one moved to the front.
    // Read afresh on every call: outputs come and go. Caller holds mutex_.
    std::vector<Output> outputs()
    {
        std::vector<Output> list;
        // The order matters: display_ is null exactly when there is no connection, and then
        // connection_ must not be dereferenced.
        if (!display_ || connection_->lost())
            return list;
        const Window root = DefaultRootWindow(display_);
        // The "Current" request returns what the server already knows without probing the outputs
        // again, which matters because this runs for each lookup.
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(display_, root);
        if (!res)
            return list;
        const RROutput primary = XRRGetOutputPrimary(display_, root);
        for (int i = 0; i < res->noutput; ++i) {
            XRROutputInfo* oi = XRRGetOutputInfo(display_, res, res->outputs[i]);
            if (!oi)
                continue;
            // A connection state of unknown still counts as a display as long as a CRTC drives the
            // output; only a definite disconnect rules it out.
            if (oi->crtc && oi->connection != RR_Disconnected) {
                XRRCrtcInfo* ci = XRRGetCrtcInfo(display_, res, oi->crtc);
                if (ci && ci->mode != None && ci->width > 0 && ci->height > 0) {
                    Output o;
                    o.crtc = oi->crtc;
                    // A negative length would turn into a huge size_t, so it is raised to 0 first.
                    const std::string name(oi->name, std::size_t(std::max(oi->nameLen, 0)));
                    o.info.edid = edidOf(res->outputs[i]);
                    const EdidFacts facts = parseEdid(o.info.edid);
                    o.outputName = name;
                    o.info.bounds = {ci->x, ci->y, int32_t(ci->width), int32_t(ci->height)};
                    o.info.vendorId = facts.vendorId;
                    o.info.modelId = facts.modelId;
                    o.info.serialNumber = facts.serialNumber;
                    o.info.productName = facts.productName;
                    o.info.isMain = res->outputs[i] == primary;
                    list.push_back(std::move(o));
                }
                if (ci)
                    XRRFreeCrtcInfo(ci);
            }
            XRRFreeOutputInfo(oi);
        }
        XRRFreeScreenResources(res);
        // The loop above sets no info.id, yet crtcOf compares ids. identifyDisplays therefore gets
        // all displays at once, in two lists where the same index means the same display, and in
        // the server's order, before the primary one is moved.
        std::vector<DisplayInfo> infos;
        std::vector<std::string> names;
        for (Output& o : list) {
            infos.push_back(std::move(o.info));
            names.push_back(o.outputName);
        }
        identifyDisplays(infos, names);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].info = std::move(infos[i]);
            list[i].info.outputName = list[i].outputName;
        }
        // Rotating just the range up to the primary output keeps the others in order: A, B, C, D
        // with C primary becomes C, A, B, D. If no listed output is primary, the first one is
        // marked as main instead.
        auto main = std::find_if(list.begin(), list.end(), [](const Output& o) { return o.info.isMain; });
        if (main != list.end())
            std::rotate(list.begin(), main, main + 1);
        else if (!list.empty())
            list.front().info.isMain = true;
        return list;
    }

    // Declared before display_, which is initialized from it; swapping the two would read an unset
    // pointer.
    const std::unique_ptr<XConnection> connection_;
    Display* const display_;
    // Held over a whole sequence of clearing, request and error check, since the connection has
    // one error record for all callers.
    std::mutex mutex_;
};

} // namespace

// Gives null when the server cannot be reached or its RandR is too old. Version 1.3 is the minimum
// because the current-resources and primary-output requests used in outputs() came with it: 1.2 is
// refused, 1.3 and 2.0 pass.
std::unique_ptr<DisplayServices> DisplayServices::createRandR(const std::string& xDisplayName)
{
    auto connection = std::make_unique<XConnection>(xDisplayName);
    if (!connection->open())
        return nullptr;
    Display* display = static_cast<Display*>(connection->display());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 3))
        return nullptr;
    return std::make_unique<X11RandRDisplays>(std::move(connection));
}

namespace detail {

// A back end without a server: it lists no displays, gives a gamma size of 0 and no ramp, answers
// a load with kDisplayNotFound and returns no change watch.
std::unique_ptr<DisplayServices> createDisconnectedRandR()
{
    return std::make_unique<X11RandRDisplays>(nullptr);
}

} // namespace detail

} // namespace qdisplay
