/*
 * Formats the channel values writeCubeValue's quick way turns down, adding no terminating null.
 */
#include "engine/lut/CubeNumbers.h"

#include <string>

#include "engine/text/FixedDecimal.h"

namespace trelmo::cubenumbers {

std::size_t writeOutside(char* out, float v) {
    const std::string text = fixedText(v, 7, 6);
    // Longer text is cut to fit: 1e10 takes 18 characters, so 16 stay.
    const std::size_t n = text.size() < kCubeValueMax ? text.size() : kCubeValueMax;
    std::memcpy(out, text.data(), n);
    return n;
}

}   // namespace trelmo::cubenumbers
