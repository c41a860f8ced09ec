/*
 * Gives the sixteen-colour stages their callable entry points. Each hands its arguments unchanged
 * to the form `widest` picks of one shared body, AVX2 or plain, and nothing is kept between calls.
 */
#include "engine/icc/StageLanes.h"

#include <cstdint>
#include <cstring>

#include <lcms2.h>

#include "engine/threads/Avx2Forms.h"

namespace trelmo::stagelanes {
namespace {

// Has to be defined before LanesForms.h is included, since it names the body to build.
#define TRELMO_LANES_BODY "engine/icc/StageLanesBody.h"
#include "engine/icc/LanesForms.h"

}   // namespace

// All three channels of four colours are loaded before a row is stored, so out may be in itself.
void matrix(const double m[9], const double* offset, const Lanes in[3], Lanes out[3]) {
    widest(avx2::matrixHere, plain::matrixHere)(m, offset, in, out);
}

void lookups(const Lanes in, uint32_t at[kStageLanes]) {
    widest(avx2::lookupsHere, plain::lookupsHere)(in, at);
}

void wordsBack(const Lanes in, Lanes out) {
    widest(avx2::wordsBackHere, plain::wordsBackHere)(in, out);
}

void labToXyz(const Lanes in[3], Lanes out[3]) {
    widest(avx2::labToXyzHere, plain::labToXyzHere)(in, out);
}

// Lanes whose bit is clear are still written in out, so the caller has to overwrite them.
unsigned xyzToLab(const Lanes in[3], Lanes out[3]) {
    return widest(avx2::xyzToLabHere, plain::xyzToLabHere)(in, out);
}

void fromWords(const uint16_t words[kStageLanes], Lanes out) {
    widest(avx2::fromWordsHere, plain::fromWordsHere)(words, out);
}

void toWords(const Lanes in, uint16_t words[kStageLanes]) {
    widest(avx2::toWordsHere, plain::toWordsHere)(in, words);
}

// L* 50 becomes 32768 (32767.5 rounded up) and a* 0 becomes 32896.
void encodeLab(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
               uint16_t outL[kStageLanes], uint16_t outA[kStageLanes], uint16_t outB[kStageLanes]) {
    widest(avx2::encodeLabHere, plain::encodeLabHere)(L, a, b, outL, outA, outB);
}

void decodeLab(const uint16_t L[kStageLanes], const uint16_t a[kStageLanes], const uint16_t b[kStageLanes],
               double outL[kStageLanes], double outA[kStageLanes], double outB[kStageLanes]) {
    widest(avx2::decodeLabHere, plain::decodeLabHere)(L, a, b, outL, outA, outB);
}

// The bound is a squared distance, 4.0 for a distance of 2; a square equal to it, or a NaN, leaves
// the bit clear.
unsigned labWithin(const double L[kStageLanes], const double a[kStageLanes], const double b[kStageLanes],
                   const uint16_t wordsL[kStageLanes], const uint16_t wordsA[kStageLanes],
                   const uint16_t wordsB[kStageLanes], double bound) {
    return widest(avx2::labWithinHere, plain::labWithinHere)(L, a, b, wordsL, wordsA, wordsB, bound);
}

}   // namespace trelmo::stagelanes
