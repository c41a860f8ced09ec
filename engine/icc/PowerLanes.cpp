/*
 * Forwards both lane operations to their AVX2 or plain build, each compiled from one shared body.
 */
#include "engine/icc/PowerLanes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/threads/Avx2Forms.h"

namespace trelmo::lcmsformulas {
namespace {

// Must be defined before LanesForms.h, which takes the body from it.
#define TRELMO_LANES_BODY "engine/icc/PowerLanesBody.h"
#include "engine/icc/LanesForms.h"

}   // namespace

void powLanes(const double* x, double y, double* out, double* t) {
    widest(avx2::powLanesHere, plain::powLanesHere)(x, y, out, t);
}

// A lane that holds stores -1 in alike, not 1.
void roundsAlikeLanes(const double* d, const double* gap, float* rounded, int64_t* alike) {
    widest(avx2::roundsAlikeHere, plain::roundsAlikeHere)(d, gap, rounded, alike);
}

}   // namespace trelmo::lcmsformulas
