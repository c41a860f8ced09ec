/*
 * Converts a group of kLabHueLanes colours at a time between a/b and chroma/hue, and takes
 * chroma-scaling steps on such a group. The same lane algorithm is built twice from one included
 * body, over small wrappers for 4-float and 8-float registers, next to plain loops that call the
 * scalar functions. Each public function calls through an atomic pointer that first holds a
 * choosing function; that one asks the replica checks and the processor, stores the result and
 * finishes the call. The huelanes functions bypass these pointers and run the path the caller
 * names.
 */
#include "engine/colour/LabHueLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/colour/LabHue.h"
#include "engine/threads/Avx2Forms.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace trelmo {

namespace {

void chromaHueOneByOne(const float* a, const float* b, float* C, float* h) {
    // The inputs are copied before anything is written, so a later lane still reads its original
    // value when an output overlaps an input at an offset: with C == a + 1, writing C[0] would
    // otherwise change a[1].
    float ia[kLabHueLanes], ib[kLabHueLanes];
    for (int i = 0; i < kLabHueLanes; i++) {
        ia[i] = a[i];
        ib[i] = b[i];
    }
    for (int i = 0; i < kLabHueLanes; i++)
        chromaHue(ia[i], ib[i], C[i], h[i]);
}

void abFromChromaHueOneByOne(const float* C, const float* h, float* a, float* b) {
    // Copied first for the same reason as in chromaHueOneByOne: writing a or b must not alter a
    // chroma or hue that a later lane has yet to read.
    float iC[kLabHueLanes], ih[kLabHueLanes];
    for (int i = 0; i < kLabHueLanes; i++) {
        iC[i] = C[i];
        ih[i] = h[i];
    }
    for (int i = 0; i < kLabHueLanes; i++)
        abFromChromaHue(iC[i], ih[i], a[i], b[i]);
}

// One step per lane, in place. C and h are the inputs; the incoming a and b are overwritten before
// they are read. When moveLightness is false, L is left alone and lStep is never read.
void chromaStepOneByOne(double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b,
                        float* C, float* h) {
    for (int i = 0; i < kLabHueLanes; i++) {
        // The product is formed in double and rounded to float once. Narrowing factor to float
        // first could give a different last bit, which later steps would carry on.
        C[i] = float(C[i] * factor);
        abFromChromaHue(C[i], h[i], a[i], b[i]);
        if (moveLightness)
            L[i] = std::clamp(L[i] + lStep[i], 0.0f, 100.0f);
        // Chroma and hue are taken again from the rounded a and b, so the next step starts from
        // what those floats really hold and not from the scaled C. For C = 50, h = 0 and factor
        // 0.5: C becomes 25, a = 25, b = 0, and this gives back C = 25, h = 0.
        chromaHue(a[i], b[i], C[i], h[i]);
    }
}

#if defined(__x86_64__)

// Four lanes in SSE2 registers, the x86-64 baseline.
namespace huesse2 {

using F = __m128;
using D = __m128d;
constexpr int kFloats = 4;
// Unaligned loads and stores, so the callers' arrays need no particular alignment.
inline F loadF(const float* p) { return _mm_loadu_ps(p); }
inline void storeF(float* p, F v) { _mm_storeu_ps(p, v); }
inline F setF(float v) { return _mm_set1_ps(v); }
inline F addF(F x, F y) { return _mm_add_ps(x, y); }
inline F subF(F x, F y) { return _mm_sub_ps(x, y); }
inline F mulF(F x, F y) { return _mm_mul_ps(x, y); }
inline F divF(F x, F y) { return _mm_div_ps(x, y); }
inline F sqrtF(F x) { return _mm_sqrt_ps(x); }
inline F absF(F x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
// Flips the sign bit, so +0 becomes -0 as with scalar negation; subtracting from zero would give
// +0 there.
inline F negF(F x) { return _mm_xor_ps(_mm_set1_ps(-0.0f), x); }
// The comparisons give all ones in a lane where they hold and all zeros elsewhere. A NaN on either
// side gives zeros, as the scalar operators give false.
inline F lessF(F x, F y) { return _mm_cmplt_ps(x, y); }
inline F lessEqualF(F x, F y) { return _mm_cmple_ps(x, y); }
inline F greaterF(F x, F y) { return _mm_cmpgt_ps(x, y); }
inline F greaterEqualF(F x, F y) { return _mm_cmpge_ps(x, y); }
inline F equalF(F x, F y) { return _mm_cmpeq_ps(x, y); }
// Picks bit by bit, so each mask lane must be all ones or all zeros; anything else would mix the
// bits of both values.
inline F selectF(F mask, F yes, F no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }
// The minimum and maximum instructions return the second operand when either is NaN or both are
// zeros, so the order of the arguments matters.
inline F minF(F x, F y) { return _mm_min_ps(x, y); }
inline F maxF(F x, F y) { return _mm_max_ps(x, y); }
inline int maskBits(F mask) { return _mm_movemask_ps(mask); }
// Lanes whose bit pattern, read as unsigned, is at most last, for a last that is not negative. The
// integer comparison is signed, so patterns with the sign bit set look negative and need a test of
// their own. With last = 0x7f800000, +infinity passes, while -0 (0x80000000) and the NaN
// 0x7fc00000 do not.
inline F bitsWithinF(F x, int32_t last) {
    const __m128i bits = _mm_castps_si128(x);
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(bits, _mm_set1_epi32(last)),
                                         _mm_cmpgt_epi32(_mm_setzero_si128(), bits));
    return _mm_castsi128_ps(_mm_xor_si128(outside, _mm_set1_epi32(-1)));
}
// Widens the lower (0) or upper (1) two floats to double, which is exact.
inline D halfD(F x, int half) { return _mm_cvtps_pd(half ? _mm_movehl_ps(x, x) : x); }
// Undoes halfD: each double is rounded to float once, and the low pair goes back to lanes 0 and 1.
inline F joinF(D low, D high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
inline D setD(double v) { return _mm_set1_pd(v); }
inline D addD(D x, D y) { return _mm_add_pd(x, y); }
inline D subD(D x, D y) { return _mm_sub_pd(x, y); }
inline D mulD(D x, D y) { return _mm_mul_pd(x, y); }
inline D negD(D x) { return _mm_xor_pd(_mm_set1_pd(-0.0), x); }
inline D selectD(D mask, D yes, D no) { return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no)); }
inline D greaterEqualD(D x, D y) { return _mm_cmpge_pd(x, y); }
// The first operand is the one complemented: this is ~m & x, so swapping the arguments changes the
// result.
inline D andNotD(D m, D x) { return _mm_andnot_pd(m, x); }
inline D andD(D x, D y) { return _mm_and_pd(x, y); }
inline D xorD(D x, D y) { return _mm_xor_pd(x, y); }
inline F andF(F x, F y) { return _mm_and_ps(x, y); }
inline F andNotF(F m, F x) { return _mm_andnot_ps(m, x); }
inline F orF(F x, F y) { return _mm_or_ps(x, y); }

#include "engine/colour/LabHueLanesBody.h"

}   // namespace huesse2

// Eight lanes in AVX registers, for the processors with AVX2 (asked at run time).
TRELMO_AVX2_BEGIN
namespace hueavx2 {

using F = __m256;
using D = __m256d;
constexpr int kFloats = 8;
inline F loadF(const float* p) { return _mm256_loadu_ps(p); }
inline void storeF(float* p, F v) { _mm256_storeu_ps(p, v); }
inline F setF(float v) { return _mm256_set1_ps(v); }
inline F addF(F x, F y) { return _mm256_add_ps(x, y); }
inline F subF(F x, F y) { return _mm256_sub_ps(x, y); }
inline F mulF(F x, F y) { return _mm256_mul_ps(x, y); }
inline F divF(F x, F y) { return _mm256_div_ps(x, y); }
inline F sqrtF(F x) { return _mm256_sqrt_ps(x); }
inline F absF(F x) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x); }
inline F negF(F x) { return _mm256_xor_ps(_mm256_set1_ps(-0.0f), x); }
// The ordered predicates make a NaN compare false, giving the same masks as the SSE2 forms above.
inline F lessF(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_LT_OQ); }
inline F lessEqualF(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_LE_OQ); }
inline F greaterF(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_GT_OQ); }
inline F greaterEqualF(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_GE_OQ); }
inline F equalF(F x, F y) { return _mm256_cmp_ps(x, y, _CMP_EQ_OQ); }
// The blend looks only at the top bit of each mask lane, and takes its "no" value first, hence the
// swapped order.
inline F selectF(F mask, F yes, F no) { return _mm256_blendv_ps(no, yes, mask); }
inline F minF(F x, F y) { return _mm256_min_ps(x, y); }
inline F maxF(F x, F y) { return _mm256_max_ps(x, y); }
inline int maskBits(F mask) { return _mm256_movemask_ps(mask); }
inline F bitsWithinF(F x, int32_t last) {
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(bits, _mm256_set1_epi32(last)),
                                            _mm256_cmpgt_epi32(_mm256_setzero_si256(), bits));
    return _mm256_castsi256_ps(_mm256_xor_si256(outside, _mm256_set1_epi32(-1)));
}
inline D halfD(F x, int half) {
    return _mm256_cvtps_pd(half ? _mm256_extractf128_ps(x, 1) : _mm256_castps256_ps128(x));
}
// The intrinsic takes the upper half first.
inline F joinF(D low, D high) { return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)); }
inline D setD(double v) { return _mm256_set1_pd(v); }
inline D addD(D x, D y) { return _mm256_add_pd(x, y); }
inline D subD(D x, D y) { return _mm256_sub_pd(x, y); }
inline D mulD(D x, D y) { return _mm256_mul_pd(x, y); }
inline D negD(D x) { return _mm256_xor_pd(_mm256_set1_pd(-0.0), x); }
inline D selectD(D mask, D yes, D no) { return _mm256_blendv_pd(no, yes, mask); }
inline D greaterEqualD(D x, D y) { return _mm256_cmp_pd(x, y, _CMP_GE_OQ); }
inline D andNotD(D m, D x) { return _mm256_andnot_pd(m, x); }
inline D andD(D x, D y) { return _mm256_and_pd(x, y); }
inline D xorD(D x, D y) { return _mm256_xor_pd(x, y); }
inline F andF(F x, F y) { return _mm256_and_ps(x, y); }
inline F andNotF(F m, F x) { return _mm256_andnot_ps(m, x); }
inline F orF(F x, F y) { return _mm256_or_ps(x, y); }

#include "engine/colour/LabHueLanesBody.h"

}   // namespace hueavx2
TRELMO_AVX2_END

#endif

}   // namespace

namespace huelanes {

// On x86-64 the one-by-one and SSE2 paths can always run and only AVX2 depends on the processor;
// elsewhere only one by one is available.
bool available(Path path) {
#if defined(__x86_64__)
    return path != Path::Avx2 || processorHasAvx2();
#else
    return path == Path::OneByOne;
#endif
}

void chromaHueWith(Path path, const float* a, const float* b, float* C, float* h) {
#if defined(__x86_64__)
    // The processor is asked again, since a caller may name Avx2 without calling available, and
    // AVX2 instructions would fault there. Such a call falls through to one by one, not to SSE2.
    // The replica checks are not consulted here.
    if (path == Path::Avx2 && processorHasAvx2()) {
        hueavx2::chromaHueLanesHere(a, b, C, h);
        return;
    }
    if (path == Path::Sse2) {
        huesse2::chromaHueLanesHere(a, b, C, h);
        return;
    }
#endif
    chromaHueOneByOne(a, b, C, h);
}

void abFromChromaHueWith(Path path, const float* C, const float* h, float* a, float* b) {
#if defined(__x86_64__)
    if (path == Path::Avx2 && processorHasAvx2()) {
        hueavx2::abFromChromaHueLanesHere(C, h, a, b);
        return;
    }
    if (path == Path::Sse2) {
        huesse2::abFromChromaHueLanesHere(C, h, a, b);
        return;
    }
#endif
    abFromChromaHueOneByOne(C, h, a, b);
}

void chromaStepWith(Path path, double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b,
                    float* C, float* h) {
#if defined(__x86_64__)
    if (path == Path::Avx2 && processorHasAvx2()) {
        hueavx2::chromaStepLanesHere(factor, moveLightness, lStep, L, a, b, C, h);
        return;
    }
    if (path == Path::Sse2) {
        huesse2::chromaStepLanesHere(factor, moveLightness, lStep, L, a, b, C, h);
        return;
    }
#endif
    chromaStepOneByOne(factor, moveLightness, lStep, L, a, b, C, h);
}

}   // namespace huelanes

// The registers do the replicas' operations: where the start-up check took a replica out,
// the lanes go one by one through the library. The way is chosen once: the checks and the
// processor do not change while the process runs.
namespace {

using ChromaHueFn = void (*)(const float*, const float*, float*, float*);
using ChromaStepFn = void (*)(double, bool, const float*, float*, float*, float*, float*, float*);

huelanes::Path pathFor(bool replicaInUse) {
    using huelanes::Path;
    // Sse2 is also the answer on other architectures; the table entries are null there, so chosen
    // turns it into one by one.
    return !replicaInUse ? Path::OneByOne : huelanes::available(Path::Avx2) ? Path::Avx2 : Path::Sse2;
}

// The register code of a path (nothing for one by one).
template <typename Fn>
Fn chosen(huelanes::Path path, Fn avx2, Fn sse2, Fn oneByOne) {
    if (path == huelanes::Path::Avx2 && avx2)
        return avx2;
    if (path == huelanes::Path::Sse2 && sse2)
        return sse2;
    return oneByOne;
}

// Each function's register code: AVX2, SSE2.
#if defined(__x86_64__)
constexpr ChromaHueFn kChromaHue[] = {hueavx2::chromaHueLanesHere, huesse2::chromaHueLanesHere};
// Shares the ChromaHueFn type, but with the roles exchanged: C and h go in, a and b come out. The
// compiler cannot catch a mix-up with kChromaHue.
constexpr ChromaHueFn kAbFromChromaHue[] = {hueavx2::abFromChromaHueLanesHere, huesse2::abFromChromaHueLanesHere};
constexpr ChromaStepFn kChromaStep[] = {hueavx2::chromaStepLanesHere, huesse2::chromaStepLanesHere};
#else
constexpr ChromaHueFn kChromaHue[] = {nullptr, nullptr};
constexpr ChromaHueFn kAbFromChromaHue[] = {nullptr, nullptr};
constexpr ChromaStepFn kChromaStep[] = {nullptr, nullptr};
#endif

// Each function's way, chosen at its first call. Until then the pointer holds the function
// that chooses: every thread that comes first chooses the same way and stores it.
void chromaHueFirst(const float* a, const float* b, float* C, float* h);
void abFromChromaHueFirst(const float* C, const float* h, float* a, float* b);
void chromaStepFirst(double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b, float* C,
                     float* h);
// Initialised with a constant address, so the pointer is already usable by calls made while other
// static objects are being constructed.
std::atomic<ChromaHueFn> chromaHueWay{&chromaHueFirst};
std::atomic<ChromaHueFn> abFromChromaHueWay{&abFromChromaHueFirst};
std::atomic<ChromaStepFn> chromaStepWay{&chromaStepFirst};

void chromaHueFirst(const float* a, const float* b, float* C, float* h) {
    const ChromaHueFn way =
        chosen(pathFor(floattrig::atanReplicaInUse()), kChromaHue[0], kChromaHue[1], &chromaHueOneByOne);
    // Relaxed order is enough: the pointer leads to code, not to data another thread has prepared,
    // and a thread that still sees the old value only repeats the choice.
    chromaHueWay.store(way, std::memory_order_relaxed);
    way(a, b, C, h);
}

void abFromChromaHueFirst(const float* C, const float* h, float* a, float* b) {
    // Only the sine and cosine check counts here, so a failed arctangent check does not slow this
    // direction.
    const ChromaHueFn way = chosen(pathFor(floattrig::sinCosReplicaInUse()), kAbFromChromaHue[0],
                                   kAbFromChromaHue[1], &abFromChromaHueOneByOne);
    abFromChromaHueWay.store(way, std::memory_order_relaxed);
    way(C, h, a, b);
}

void chromaStepFirst(double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b, float* C,
                     float* h) {
    // A step uses both replicas, so either failing sends it one by one. The scalar functions then
    // still decide separately: with only the arctangent check failed, sine and cosine still come
    // from their replica.
    const ChromaStepFn way = chosen(pathFor(floattrig::atanReplicaInUse() && floattrig::sinCosReplicaInUse()),
                                    kChromaStep[0], kChromaStep[1], &chromaStepOneByOne);
    chromaStepWay.store(way, std::memory_order_relaxed);
    way(factor, moveLightness, lStep, L, a, b, C, h);
}

}   // namespace

void chromaHueLanes(const float* a, const float* b, float* C, float* h) {
    chromaHueWay.load(std::memory_order_relaxed)(a, b, C, h);
}

void abFromChromaHueLanes(const float* C, const float* h, float* a, float* b) {
    abFromChromaHueWay.load(std::memory_order_relaxed)(C, h, a, b);
}

void chromaStepLanes(double factor, bool moveLightness, const float* lStep, float* L, float* a, float* b, float* C,
                     float* h) {
    chromaStepWay.load(std::memory_order_relaxed)(factor, moveLightness, lStep, L, a, b, C, h);
}

}   // namespace trelmo
