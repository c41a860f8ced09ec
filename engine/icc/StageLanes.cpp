#include "engine/icc/StageLanes.h"

#include <cstdint>
#include <cstring>

#include <lcms2.h>

namespace trelmo::stagelanes {
namespace {

// The lanes are GCC's vectors of four doubles, whose functions are all in line: none takes
// or gives such a vector across a call, so the compiler's note on the ABI of such calls
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace plain {
#include "engine/icc/StageLanesBody.h"
}   // namespace plain

#if defined(__x86_64__) || defined(__i386__)
// The same operations in AVX registers, four lanes to an instruction, for the processors
// with AVX2 (asked at run time).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "engine/icc/StageLanesBody.h"
}   // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
namespace avx2 = plain;
#endif

// A function's AVX2 form where the processor has AVX2, else its plain one.
template <typename Fn>
Fn widest([[maybe_unused]] Fn avx2Form, Fn plainForm) {
#if defined(__x86_64__) || defined(__i386__)
    if (processorHasAvx2())
        return avx2Form;
#endif
    return plainForm;
}

}   // namespace

void matrix(const double m[9], const double* offset, const Lanes in[3], Lanes out[3]) {
    static const auto fn = widest(avx2::matrixHere, plain::matrixHere);
    fn(m, offset, in, out);
}

void lookups(const Lanes in, uint32_t at[kStageLanes]) {
    static const auto fn = widest(avx2::lookupsHere, plain::lookupsHere);
    fn(in, at);
}

void wordsBack(const Lanes in, Lanes out) {
    static const auto fn = widest(avx2::wordsBackHere, plain::wordsBackHere);
    fn(in, out);
}

void labToXyz(const Lanes in[3], Lanes out[3]) {
    static const auto fn = widest(avx2::labToXyzHere, plain::labToXyzHere);
    fn(in, out);
}

unsigned xyzToLab(const Lanes in[3], Lanes out[3]) {
    static const auto fn = widest(avx2::xyzToLabHere, plain::xyzToLabHere);
    return fn(in, out);
}

void fromWords(const uint16_t words[kStageLanes], Lanes out) {
    static const auto fn = widest(avx2::fromWordsHere, plain::fromWordsHere);
    fn(words, out);
}

void toWords(const Lanes in, uint16_t words[kStageLanes]) {
    static const auto fn = widest(avx2::toWordsHere, plain::toWordsHere);
    fn(in, words);
}

void decodeLab(const uint16_t L[kStageLanes], const uint16_t a[kStageLanes], const uint16_t b[kStageLanes],
               double outL[kStageLanes], double outA[kStageLanes], double outB[kStageLanes]) {
    static const auto fn = widest(avx2::decodeLabHere, plain::decodeLabHere);
    fn(L, a, b, outL, outA, outB);
}

}   // namespace trelmo::stagelanes
