#pragma once

// CIEDE2000 in double precision on float Lab values, shared by the free function and
// the class-side member (which differ only in the width of their result).

#include "engine/colour/ColourTypes.h"

namespace trelmo {

double deltaE2000(const LABCol& c1, const LABCol& c2, LCHCol* comp, bool noLightnessWeight);

}  // namespace trelmo
