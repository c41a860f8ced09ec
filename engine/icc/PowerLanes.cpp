#include "engine/icc/PowerLanes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace trelmo::lcmsformulas {
namespace {

// The lanes are GCC's vectors of four doubles, whose functions are all in line: none takes
// or gives such a vector across a call, so the compiler's note on the ABI of such calls
// does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace plain {
#include "engine/icc/PowerLanesBody.h"
}   // namespace plain

#if defined(__x86_64__) || defined(__i386__)
// The same operations in AVX registers, four lanes to an instruction, for the processors
// with AVX2 (asked at run time). The results are the same doubles: each lane's operations
// are IEEE operations in the same order (no contraction into fused ones).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "engine/icc/PowerLanesBody.h"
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

void powLanes(const double* x, double y, double* out, double* t) {
    widest(avx2::powLanesHere, plain::powLanesHere)(x, y, out, t);
}

void roundsAlikeLanes(const double* d, const double* gap, float* rounded, int64_t* alike) {
    widest(avx2::roundsAlikeHere, plain::roundsAlikeHere)(d, gap, rounded, alike);
}

}   // namespace trelmo::lcmsformulas
