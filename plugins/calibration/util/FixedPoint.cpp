#include "plugins/calibration/util/FixedPoint.h"

#include <cmath>

namespace curvant {

// Truncation keeps the low 16 bits, as the value went through a 16-bit field.
static uint16_t truncTo16(double v)
{
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return 0;
    return static_cast<uint16_t>(static_cast<int64_t>(v));
}

uint16_t gammaToU8Fixed8(double gamma) { return truncTo16(gamma * 256.0); }

U16Pair toU16Pair(double value)
{
    if (!std::isfinite(value))
        return {0, 0};
    const double whole = std::trunc(value);
    return {truncTo16(whole), truncTo16((value - whole) * 65536.0)};
}

} // namespace curvant
