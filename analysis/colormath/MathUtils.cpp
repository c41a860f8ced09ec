#include "analysis/colormath/MathUtils.h"

#include "shared/settings/NumericConversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct IsotemperatureLine {
    double r; // reciprocal temperature, 1/K
    double u; // CIE 1960
    double v;
    double t; // slope of the line in the (u, v) plane
};

// Robertson's isotemperature lines, 0 to 600 mired, as published (A. R. Robertson,
// "Computation of correlated color temperature and distribution temperature",
// JOSA 58, 1968; reprinted in Wyszecki & Stiles, Color Science, table 1(3.11)).
// r is mired x 1e-6. The first line's r is -1000 instead of 0: a bracket on the
// blue side of the first line then interpolates toward a negative reciprocal,
// which the caller reports as no temperature.
constexpr std::array<IsotemperatureLine, 31> kRobertson{{
    {-1000.0, 0.18006, 0.26352, -0.24341},
    {10e-6, 0.18066, 0.26589, -0.25479},
    {20e-6, 0.18133, 0.26846, -0.26876},
    {30e-6, 0.18208, 0.27119, -0.28539},
    {40e-6, 0.18293, 0.27407, -0.30470},
    {50e-6, 0.18388, 0.27709, -0.32675},
    {60e-6, 0.18494, 0.28021, -0.35156},
    {70e-6, 0.18611, 0.28342, -0.37915},
    {80e-6, 0.18740, 0.28668, -0.40955},
    {90e-6, 0.18880, 0.28997, -0.44278},
    {100e-6, 0.19032, 0.29326, -0.47888},
    {125e-6, 0.19462, 0.30141, -0.58204},
    {150e-6, 0.19962, 0.30921, -0.70471},
    {175e-6, 0.20525, 0.31647, -0.84901},
    {200e-6, 0.21142, 0.32312, -1.0182},
    {225e-6, 0.21807, 0.32909, -1.2168},
    {250e-6, 0.22511, 0.33439, -1.4512},
    {275e-6, 0.23247, 0.33904, -1.7298},
    {300e-6, 0.24010, 0.34308, -2.0637},
    {325e-6, 0.24792, 0.34655, -2.4681},
    {350e-6, 0.25591, 0.34951, -2.9641},
    {375e-6, 0.26400, 0.35200, -3.5814},
    {400e-6, 0.27218, 0.35407, -4.3633},
    {425e-6, 0.28039, 0.35577, -5.3762},
    {450e-6, 0.28863, 0.35714, -6.7262},
    {475e-6, 0.29685, 0.35823, -8.5955},
    {500e-6, 0.30505, 0.35907, -11.324},
    {525e-6, 0.31320, 0.35968, -15.628},
    {550e-6, 0.32129, 0.36011, -23.325},
    {575e-6, 0.32931, 0.36038, -40.770},
    {600e-6, 0.33724, 0.36051, -116.45},
}};

} // namespace

double MathUtils::CalcGamma(const std::vector<double>& readings) const
{
    const double first = readings.at(0);
    const std::size_t n = readings.size() - 1;
    double minimum = first;
    double maximum = first;
    for (const double v : readings) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t j = 0; j <= n; ++j) {
        const double norm = (readings[j] - minimum) / (maximum - minimum);
        // The 8-bit level of step j; with one reading n is 0 and no step takes part.
        const double level = n == 0 ? 0.0 : std::trunc(static_cast<double>(j * 255) / static_cast<double>(n));
        const double x = level / 255.0;
        if (norm > 0.0001 && x > 0.0001) {
            sxy += std::log(norm) * std::log(x);
            sxx += std::log(x) * std::log(x);
        }
    }
    return sxy / sxx;
}

std::int64_t MathUtils::ColorFromxy(double x, double y) const
{
    constexpr double kLuminance = 0.004;
    const double X = x * kLuminance / y;
    const double Y = kLuminance;
    const double Z = (1.0 - x - y) * kLuminance / y;

    double r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    double g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    double b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;

    if (r > 1.0 || g > 1.0 || b > 1.0 || r < 0.0 || g < 0.0 || b < 0.0) {
        r = 1.0;
        g = 1.0;
        b = 1.0;
    }
    const auto encode = [](double c) {
        if (c <= 0.0031308)
            return 12.92 * c;
        return 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
    };
    r = encode(r);
    g = encode(g);
    b = encode(b);

    if (r > g && r > b) {
        g = g / r;
        b = b / r;
        r = 1.0;
    } else if (g > b) {
        r = r / g;
        b = b / g;
        g = 1.0;
    } else {
        r = r / b;
        g = g / b;
        b = 1.0;
    }
    const auto byte = [](double c) { return quello::TruncToInt<std::int64_t>(255.0 * c); };
    return byte(r) * 65536 + byte(g) * 256 + byte(b);
}

std::int64_t MathUtils::ColorTemperature(XYZColor color) const
{
    if (color.X < 1e-8 && color.Y < 1e-8 && color.Z < 1e-8)
        return 0;
    const double d = color.X + 15.0 * color.Y + 3.0 * color.Z;
    const double us = 4.0 * color.X / d;
    const double vs = 6.0 * color.Y / d;

    double dm = 0.0;
    bool bracketed = false;
    std::size_t upper = 0;
    double savedDi = 0.0;
    double savedDm = 0.0;
    for (std::size_t i = 0; i < kRobertson.size(); ++i) {
        const IsotemperatureLine& line = kRobertson[i];
        const double di = (vs - line.v) - line.t * (us - line.u);
        if (!bracketed && i > 0 && ((di < 0.0 && dm >= 0.0) || (di >= 0.0 && dm < 0.0))) {
            bracketed = true;
            upper = i;
            savedDi = di;
            savedDm = dm;
        }
        dm = di;
    }
    if (!bracketed)
        return 0;

    const IsotemperatureLine& hi = kRobertson[upper];
    const IsotemperatureLine& lo = kRobertson[upper - 1];
    const double diNorm = savedDi / std::sqrt(1.0 + hi.t * hi.t);
    const double dmNorm = savedDm / std::sqrt(1.0 + lo.t * lo.t);
    const double p = dmNorm / (dmNorm - diNorm);
    const double temperature = 1.0 / (lo.r + (hi.r - lo.r) * p);
    // Near the first line the interpolated reciprocal can be negative (or zero):
    // that is no temperature, not a negative one.
    if (!(temperature > 0.0) || !std::isfinite(temperature))
        return 0;
    return quello::TruncToInt<std::int64_t>(temperature);
}

Types::xyColor MathUtils::XYZToxy(XYZColor color) const
{
    const double s = (color.X + color.Y) + color.Z;
    return {color.X / s, color.Y / s};
}
