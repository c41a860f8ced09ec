// The eight reference gamuts and the sampled gamut-coverage figure of the report.

#include "analysis/colormath/ColorSpaces.h"

#include "shared/settings/MessageHook.h"
#include "shared/settings/NumericConversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ColorSpaces {

namespace {

using Gamut = std::array<Types::xyYColor, 3>; // red, green, blue

// Y is each primary's relative luminance under its standard's white. Nothing reads
// it; it is kept so that the tables are complete colour spaces.
constexpr Gamut kAdobeRGBPrimaries{{{0.64, 0.33, 0.297361}, {0.21, 0.71, 0.627355}, {0.15, 0.06, 0.075285}}};
constexpr Gamut kSRGBPrimaries{{{0.64, 0.33, 0.212656}, {0.30, 0.60, 0.715158}, {0.15, 0.06, 0.072186}}};
constexpr Gamut kNTSCPrimaries{{{0.67, 0.33, 0.298839}, {0.21, 0.71, 0.586811}, {0.14, 0.08, 0.114350}}};
// DCI white (0.314, 0.351).
constexpr Gamut kP3Primaries{{{0.68, 0.32, 0.209492}, {0.265, 0.69, 0.721595}, {0.15, 0.06, 0.068913}}};
// D65 white.
constexpr Gamut kRec2020Primaries{{{0.708, 0.292, 0.262700}, {0.17, 0.797, 0.677998}, {0.131, 0.046, 0.059302}}};
// ACES white (0.32168, 0.33767).
constexpr Gamut kACESAP1Primaries{{{0.713, 0.293, 0.272229}, {0.165, 0.83, 0.674082}, {0.128, 0.044, 0.053690}}};
constexpr Gamut kACESAP0Primaries{{{0.7347, 0.2653, 0.343966}, {0.0, 1.0, 0.728166}, {0.0001, -0.077, -0.072133}}};
// D65 white.
constexpr Gamut kDavinciPrimaries{{{0.8, 0.313, 0.274119}, {0.1682, 0.9877, 0.873632}, {0.079, -0.1155, -0.147750}}};

void Fill(std::vector<Types::xyYColor>& primaries, const Gamut& gamut)
{
    for (std::size_t i = 0; i < gamut.size(); ++i)
        primaries.at(i) = gamut[i];
}

struct Triangle {
    double Rx, Ry, Gx, Gy, Bx, By;
};

// A point is inside when none of the three doubled signed areas is below zero, so
// points on an edge or a corner count. Evaluated in this order and form: the
// figures the report shows depend on the exact rounding of each product.
inline bool Contains(const Triangle& t, double x, double y)
{
    const double a = (t.Gx - x) * (t.By - y) - (t.Bx - x) * (t.Gy - y);
    if (a < 0.0)
        return false;
    const double b = (x - t.Rx) * (t.By - t.Ry) - (t.Bx - t.Rx) * (y - t.Ry);
    if (b < 0.0)
        return false;
    const double c = (t.Gx - t.Rx) * (y - t.Ry) - (x - t.Rx) * (t.Gy - t.Ry);
    return !(c < 0.0);
}

constexpr double kGridStep = 0.001;

// Beyond this distance from the grid's start the walk would take more than 100,000
// additions before it reaches the reference (a near-zero XYZ sum can put a measured
// chromaticity anywhere), and far enough out x + 0.001 == x and the walk never
// ends. The lattice is then placed by multiplication instead.
constexpr double kLongestWalk = 100.0;

// Points farther than this outside the reference's bounding box fail its test by
// far more than rounding can change, so they are not visited. Points closer, such
// as a grid point a few units in the last place off a primary, are tested.
constexpr double kBoxMargin = 1e-9;

// The coordinates visited by the walk start, start + step, ... while not greater
// than end, by repeated addition, keeping only those within [lo, hi]. Every column
// of the grid walks the same y values, so each axis is walked once.
std::vector<double> AxisSamples(double start, double end, double lo, double hi)
{
    std::vector<double> samples;
    double v = start;
    if (lo - start > kLongestWalk)
        v = start + std::floor((lo - start) / kGridStep - 1.0) * kGridStep;
    for (; v <= end && v <= hi; v += kGridStep) {
        if (v >= lo)
            samples.push_back(v);
    }
    return samples;
}

} // namespace

void GetColorspaceAdobeRGB_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kAdobeRGBPrimaries); }
void GetColorspaceSRGB_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kSRGBPrimaries); }
void GetColorspaceNTSC_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kNTSCPrimaries); }
void GetColorspaceP3_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kP3Primaries); }
void GetColorspaceRec2020_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kRec2020Primaries); }
void GetColorspaceACESAP1_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kACESAP1Primaries); }
void GetColorspaceACESAP0_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kACESAP0Primaries); }
void GetColorspaceDavinci_xyY(std::vector<Types::xyYColor>& primaries) { Fill(primaries, kDavinciPrimaries); }

std::int64_t PercentOfColorspace_xy(std::int64_t index, XYZColor red, XYZColor green, XYZColor blue)
{
    std::vector<Types::xyYColor> reference(3);
    switch (index) {
    case kAdobeRGB: GetColorspaceAdobeRGB_xyY(reference); break;
    case kSRGB: GetColorspaceSRGB_xyY(reference); break;
    case kNTSC: GetColorspaceNTSC_xyY(reference); break;
    case kP3: GetColorspaceP3_xyY(reference); break;
    case kRec2020: GetColorspaceRec2020_xyY(reference); break;
    case kACESAP1: GetColorspaceACESAP1_xyY(reference); break;
    case kACESAP0: GetColorspaceACESAP0_xyY(reference); break;
    case kDavinci: GetColorspaceDavinci_xyY(reference); break;
    default:
        quello::ShowMessage("ColorSpaces.PercentOfColorspace unknown");
        // Without a reference there is nothing to cover.
        return 0;
    }
    const Triangle ref{reference[0].x, reference[0].y, reference[1].x,
                       reference[1].y, reference[2].x, reference[2].y};

    const Types::xyYColor r = XYZ2xyY(red);
    const Types::xyYColor g = XYZ2xyY(green);
    const Types::xyYColor b = XYZ2xyY(blue);
    const Triangle measured{r.x, r.y, g.x, g.y, b.x, b.y};

    // A measured triangle without area covers nothing. Three all-zero readings all
    // land on (0, 0), where every sign test is exactly zero and would count every
    // point as covered; a clockwise triangle, and one with a NaN or infinite
    // corner, have no inside either.
    for (double v : {r.x, r.y, g.x, g.y, b.x, b.y}) {
        if (!std::isfinite(v))
            return 0;
    }
    const double twiceArea = (measured.Gx - measured.Rx) * (measured.By - measured.Ry) -
                             (measured.Bx - measured.Rx) * (measured.Gy - measured.Ry);
    if (!(twiceArea > 0.0))
        return 0;

    const double minX = std::min({ref.Rx, ref.Gx, ref.Bx, r.x, g.x, b.x});
    const double maxX = std::max({ref.Rx, ref.Gx, ref.Bx, r.x, g.x, b.x});
    const double minY = std::min({ref.Ry, ref.Gy, ref.By, r.y, g.y, b.y});
    const double maxY = std::max({ref.Ry, ref.Gy, ref.By, r.y, g.y, b.y});

    // Only points inside the reference are counted at all, so only the part of
    // the grid over the reference's box is visited; the grid itself still starts
    // at the lowest and leftmost of all six points.
    const std::vector<double> xs = AxisSamples(minX, maxX, std::min({ref.Rx, ref.Gx, ref.Bx}) - kBoxMargin,
                                               std::max({ref.Rx, ref.Gx, ref.Bx}) + kBoxMargin);
    const std::vector<double> ys = AxisSamples(minY, maxY, std::min({ref.Ry, ref.Gy, ref.By}) - kBoxMargin,
                                               std::max({ref.Ry, ref.Gy, ref.By}) + kBoxMargin);

    std::int64_t nRef = 0;
    std::int64_t nIn = 0;
    for (const double x : xs) {
        for (const double y : ys) {
            if (!Contains(ref, x, y))
                continue;
            ++nRef;
            if (Contains(measured, x, y))
                ++nIn;
        }
    }
    if (nRef == 0)
        return 0;
    return quello::RoundToInt<std::int64_t>((static_cast<double>(nIn) / static_cast<double>(nRef)) * 100.0);
}

} // namespace ColorSpaces
