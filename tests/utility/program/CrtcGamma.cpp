/*
 * Opens a fresh X connection for each read or write of the gamma ramp and closes it before
 * returning. Both go through one helper that finds the first CRTC with a mode and hands it to a
 * callback. The comparison needs no server: it works on a ramp already read.
 */
#include "tests/utility/program/CrtcGamma.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

namespace {

template <class F>
bool WithFirstCrtc(const std::string& display, F use)
{
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    bool done = false;
    // Takes the configuration the server already holds, without probing the outputs again.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    for (int i = 0; resources && i < resources->ncrtc && !done; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(x, resources, resources->crtcs[i]);
        if (info && info->mode != 0) {
            use(x, resources->crtcs[i]);
            done = true;
        }
        if (info)
            XRRFreeCrtcInfo(info);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XCloseDisplay(x);
    // True says only that the callback ran, not that its own requests succeeded.
    return done;
}

} // namespace

std::optional<Ramp> ReadRamp(const std::string& display)
{
    Ramp ramp;
    WithFirstCrtc(display, [&](::Display* x, RRCrtc crtc) {
        XRRCrtcGamma* gamma = XRRGetCrtcGamma(x, crtc);
        if (!gamma)
            return;
        for (int i = 0; i < gamma->size; ++i) {
            ramp.channel[0].push_back(gamma->red[i]);
            ramp.channel[1].push_back(gamma->green[i]);
            ramp.channel[2].push_back(gamma->blue[i]);
        }
        XRRFreeGamma(gamma);
    });
    // An unreachable server, no active CRTC and no gamma all leave the ramp empty; a single entry
    // is refused too, since LargestDifference divides by size() - 1.
    if (ramp.size() < 2)
        return std::nullopt;
    return ramp;
}

void SetIdentityRamp(const std::string& display)
{
    WithFirstCrtc(display, [](::Display* x, RRCrtc crtc) {
        const int size = XRRGetCrtcGammaSize(x, crtc);
        XRRCrtcGamma* gamma = XRRAllocGamma(size);
        // With 256 entries, entry 128 becomes 65535 * 128 / 255 = 32896; max keeps a one-entry
        // ramp from dividing by zero.
        for (int i = 0; i < size; ++i)
            gamma->red[i] = gamma->green[i] = gamma->blue[i] =
                static_cast<unsigned short>(std::lround(65535.0 * i / std::max(1, size - 1)));
        XRRSetCrtcGamma(x, crtc, gamma);
        XRRFreeGamma(gamma);
        XSync(x, False);
    });
}

int LargestDifference(const Ramp& ramp, const qdisplay::GammaTable& curves)
{
    const std::vector<std::uint16_t>* table[3] = {&curves.red, &curves.green, &curves.blue};
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t>& t = *table[c];
        for (std::size_t i = 0; i < ramp.size(); ++i) {
            // With 3 curve points and 5 ramp entries, entry 1 falls at 0.5, halfway between t[0]
            // and t[1]; the last entry falls on the last point, which has no successor to blend
            // with.
            const double at = double(i) * double(t.size() - 1) / double(ramp.size() - 1);
            const std::size_t k = std::size_t(at);
            const double f = at - double(k);
            const double v = k + 1 < t.size() ? t[k] * (1 - f) + t[k + 1] * f : t[k];
            worst = std::max(worst, std::abs(int(std::lround(v)) - int(ramp.channel[c][i])));
        }
    }
    return worst;
}
