#pragma once
// Double-to-integer conversions that cannot overflow. A plain cast of NaN or of a
// value outside the target's range is undefined behaviour in C++; measured values
// and settings read from files can be either, so every such conversion in both
// programs goes through these.

#include <cmath>
#include <concepts>
#include <limits>

namespace quello {

// Truncates toward zero. NaN gives 0; values beyond the range give its nearest end.
template <std::integral T>
T TruncToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // One past the largest value is a power of two, so the comparison is exact.
    constexpr double beyondMax = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (value >= beyondMax)
        return std::numeric_limits<T>::max();
    if constexpr (std::numeric_limits<T>::is_signed) {
        if (value <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
    } else {
        if (value <= -1.0)
            return 0;
    }
    return static_cast<T>(value);
}

// Rounds to the nearest whole number, halves away from zero, with the same guards.
template <std::integral T>
T RoundToInt(double value)
{
    return TruncToInt<T>(std::round(value));
}

} // namespace quello
