// Not a benchmark: every float of the replicas' domains (engine/colour/FloatTrig.h) against
// the running C library, the arctangent over every float from +0 to +infinity, sine and
// cosine over every float from +0 to 6.2832, and the eight-lane hue functions against the
// single-colour ones over every hue below 360 and every ratio of b to a; the library's build without fused
// multiply-adds is checked by running it with GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA.
// Prints how many results differ (each
// must be 0) and the time each part took; ends with status 1 if any differs. A few
// threads share each range:
//   build/bench/bench-bin/engine_float_trig_check [threads]
// With --arguments it prints instead, for the replicas' start-up check, arguments where
// the library's floats are not the correctly rounded ones and where the fused and the
// plain sine/cosine differ.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/colour/FloatTrig.h"
#include "engine/colour/LabHue.h"
#include "engine/colour/LabHueLanes.h"

namespace {

using trelmo::floattrig::bitsFloat;
using trelmo::floattrig::floatBits;

// How many of the arguments first..last (bits) differs(bits) is true for, the range cut
// into blocks that the threads take in turn.
template <class Differs>
long countOver(uint32_t first, uint32_t last, int threads, Differs differs) {
    constexpr uint32_t kBlock = 1u << 20;
    std::atomic<uint64_t> next{first};
    std::atomic<long> total{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&] {
            for (;;) {
                const uint64_t from = next.fetch_add(kBlock);
                if (from > last)
                    return;
                const uint64_t to = std::min<uint64_t>(from + kBlock - 1, last);
                long n = 0;
                for (uint64_t b = from; b <= to; b++)
                    n += differs(uint32_t(b)) ? 1 : 0;
                total += n;
            }
        });
    for (auto& w : workers)
        w.join();
    return total;
}

bool same(float x, float y) { return floatBits(x) == floatBits(y); }

void librarySinCos(float y, float& s, float& c) { ::sincosf(y, &s, &c); }

// Called through pointers, so that the compiler does not merge the two into sincosf.
float (*volatile librarySin)(float) = ::sinf;
float (*volatile libraryCos)(float) = ::cosf;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The library's other build, with fused multiply-adds, replicated the same way: over the
// domain it gives the same floats as the unfused one, which the library's code relies on
// in trelmo (shown here, and with the library's fused build on a processor with FMA).
struct FusedOnce {
    [[gnu::always_inline]] double operator()(double a, double b, double c) const { return __builtin_fma(a, b, c); }
};

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("fma")
[[gnu::noinline]] void sinCosFused(float y, float& s, float& c) {
    trelmo::floattrig::sinCosReplica(y, s, c, FusedOnce{});
}
#pragma GCC pop_options

bool processorFuses() { return __builtin_cpu_supports("fma"); }
#else
void sinCosFused(float y, float& s, float& c) { trelmo::floattrig::sinCosReplica(y, s, c, FusedOnce{}); }
bool processorFuses() { return true; }
#endif

int printArguments() {
    using namespace trelmo::floattrig;
    // Correctly rounded floats from the double functions (their error is far below a
    // float's half unit).
    int shown = 0;
    for (uint32_t bits = 0x3e000000u; bits <= 0x4c000000u && shown < 24; bits += 0x10001u) {
        const float x = bitsFloat(bits);
        if (!same(std::atan(x), float(std::atan(double(x))))) {
            std::printf("atan  %a (0x%08x): library %a, rounded %a\n", double(x), bits, double(std::atan(x)),
                        double(float(std::atan(double(x)))));
            shown++;
        }
    }
    // Every float through the two builds' replicas; one argument where the library is not
    // correctly rounded in each stretch of 2^21 floats.
    long fusedPlain = 0;
    int rounded = 0;
    uint32_t shownBlock = 0;
    for (uint32_t bits = 0x39800000u; bits <= kSinCosLastBits; bits++) {
        const float y = bitsFloat(bits);
        float fs, fc, ps, pc, ls, lc;
        sinCosFused(y, fs, fc);
        sinCosReplica(y, ps, pc);
        if (!same(fs, ps) || !same(fc, pc)) {
            if (fusedPlain++ % 64 == 0)
                std::printf("sincos %a (0x%08x): fused %a %a, plain %a %a\n", double(y), bits, double(fs),
                            double(fc), double(ps), double(pc));
        } else if ((bits >> 21) != shownBlock) {
            librarySinCos(y, ls, lc);
            if (!same(ls, float(std::sin(double(y)))) || !same(lc, float(std::cos(double(y))))) {
                shownBlock = bits >> 21;
                std::printf("sincos %a (0x%08x): library %a %a, rounded %a %a\n", double(y), bits, double(ls),
                            double(lc), double(float(std::sin(double(y)))), double(float(std::cos(double(y)))));
                rounded++;
            }
        }
    }
    std::printf("sincos: fused and plain differ at %ld floats\n", fusedPlain);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    using namespace trelmo::floattrig;
    if (argc > 1 && std::strcmp(argv[1], "--arguments") == 0)
        return printArguments();
    if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [threads] | --arguments\n", argv[0]);
        return 2;
    }
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    long differing = 0;
    auto report = [&](const char* what, long count, uint32_t last, std::chrono::steady_clock::time_point t0) {
        std::printf("%s: %lu floats, %ld differ (%.1f s)\n", what, (unsigned long)last + 1, count, seconds(t0));
        std::fflush(stdout);
        differing += count;
    };

    std::printf("the replicas in this process: arctangent %s, sine/cosine %s\n",
                atanReplicaInUse() ? "in use" : "not in use (the library differs)",
                sinCosReplicaInUse() ? "in use" : "not in use (the library differs)");

    auto t0 = std::chrono::steady_clock::now();
    report("atanf, every float from +0 to +inf",
           countOver(0, kAtanLastBits, threads,
                     [](uint32_t b) {
                         const float x = bitsFloat(b);
                         return !same(atanNonNegative(x), std::atan(x));
                     }),
           kAtanLastBits, t0);

    // The replica against sincosf, and the replica of the library's fused build against
    // the unfused replica.
    t0 = std::chrono::steady_clock::now();
    report("sincosf, every float from +0 to 6.2832",
           countOver(0, kSinCosLastBits, threads,
                     [](uint32_t b) {
                         const float y = bitsFloat(b);
                         float s, c, ls, lc;
                         sinCosReplica(y, s, c);
                         librarySinCos(y, ls, lc);
                         return !same(s, ls) || !same(c, lc);
                     }),
           kSinCosLastBits, t0);
    if (processorFuses()) {
        t0 = std::chrono::steady_clock::now();
        report("the fused build's operations against the unfused, every float from +0 to 6.2832",
               countOver(0, kSinCosLastBits, threads,
                         [](uint32_t b) {
                             const float y = bitsFloat(b);
                             float s, c, fs, fc;
                             sinCosReplica(y, s, c);
                             sinCosFused(y, fs, fc);
                             return !same(s, fs) || !same(c, fc);
                         }),
               kSinCosLastBits, t0);
    }
    // The library's sinf and cosf against its sincosf: the hue code calls the two, which
    // the compiler merges into one sincosf where it can.
    t0 = std::chrono::steady_clock::now();
    report("sinf and cosf against sincosf, every float from +0 to 6.2832",
           countOver(0, kSinCosLastBits, threads,
                     [](uint32_t b) {
                         const float y = bitsFloat(b);
                         float ls, lc;
                         librarySinCos(y, ls, lc);
                         return !same(librarySin(y), ls) || !same(libraryCos(y), lc);
                     }),
           kSinCosLastBits, t0);

    // Every hue from +0 below 360 through abFromChromaHue and chromaHue, eight at once
    // against one at a time (chroma 50: a and b of both signs, every quadrant), through
    // each of the processor's registers.
    using trelmo::huelanes::Path;
    const uint32_t lastHue = floatBits(360.0f) - 1;
    constexpr int L = trelmo::kLabHueLanes;
    for (Path path : {Path::Sse2, Path::Avx2}) {
        if (!trelmo::huelanes::available(path))
            continue;
        t0 = std::chrono::steady_clock::now();
        report(path == Path::Avx2 ? "hue functions, eight lanes in AVX2 against one, every hue from +0 below 360 "
                                    "(differ: groups of eight)"
                                  : "hue functions, eight lanes in SSE2 against one, every hue from +0 below 360 "
                                    "(differ: groups of eight)",
               countOver(0, lastHue / uint32_t(L), threads,
                         [path, lastHue](uint32_t group) {
                             // Hues 8 * group to 8 * group + 7 (the last group repeats the last hue).
                             float C[L], h[L], a[L], bb[L], C2[L], h2[L];
                             for (int i = 0; i < L; i++) {
                                 C[i] = 50.0f;
                                 h[i] = bitsFloat(std::min<uint32_t>(group * uint32_t(L) + uint32_t(i), lastHue));
                             }
                             trelmo::huelanes::abFromChromaHueWith(path, C, h, a, bb);
                             trelmo::huelanes::chromaHueWith(path, a, bb, C2, h2);
                             bool differ = false;
                             for (int i = 0; i < L; i++) {
                                 float ea, eb, eC, eh;
                                 trelmo::abFromChromaHue(C[i], h[i], ea, eb);
                                 trelmo::chromaHue(ea, eb, eC, eh);
                                 differ = differ || !same(a[i], ea) || !same(bb[i], eb) || !same(C2[i], eC) ||
                                          !same(h2[i], eh);
                             }
                             return differ;
                         }),
               lastHue, t0);
        // chromaHue with a of 1 or -1 and b every float from +0 to +inf of either sign: the
        // arctangent's argument |b / a| is every float of its domain.
        t0 = std::chrono::steady_clock::now();
        report(path == Path::Avx2 ? "chroma and hue, eight lanes in AVX2 against one, a = +-1, |b| every float "
                                    "(differ: groups of eight)"
                                  : "chroma and hue, eight lanes in SSE2 against one, a = +-1, |b| every float "
                                    "(differ: groups of eight)",
               countOver(0, kAtanLastBits / uint32_t(L), threads,
                         [path](uint32_t group) {
                             float a[L], b[L], C[L], h[L];
                             for (int i = 0; i < L; i++) {
                                 a[i] = i & 1 ? -1.0f : 1.0f;
                                 const float v = bitsFloat(std::min<uint32_t>(group * uint32_t(L) + uint32_t(i), kAtanLastBits));
                                 b[i] = i & 2 ? -v : v;
                             }
                             trelmo::huelanes::chromaHueWith(path, a, b, C, h);
                             bool differ = false;
                             for (int i = 0; i < L; i++) {
                                 float eC, eh;
                                 trelmo::chromaHue(a[i], b[i], eC, eh);
                                 differ = differ || !same(C[i], eC) || !same(h[i], eh);
                             }
                             return differ;
                         }),
               kAtanLastBits, t0);
    }
    return differing ? 1 : 0;
}
