#pragma once

// The numbers of a .cube table's rows: each channel written as "%7.6f" writes it in the
// "C" locale, digit for digit.

#include <cstddef>

namespace trelmo {

// The longest text writeCubeValue writes ("-0.000000").
constexpr std::size_t kCubeValueMax = 16;

// Writes v at out as printf's "%7.6f" gives it and answers the length. A value within
// 0..1 takes the quick way: its six decimals are found from its bits in integers, so
// the rounding is exactly printf's (to nearest, a tie to the even last digit); anything
// else goes through appendFixed.
std::size_t writeCubeValue(char* out, float v);

}   // namespace trelmo
