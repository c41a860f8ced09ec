// Not a benchmark: every float from 0 to 1 (bits 0 to 0x3f800000, 1,065,353,217 values)
// written as a .cube table's number against printf's "%7.6f" in the "C" locale. Prints
// how many differ (and the first few); ends with status 1 if any does. About a minute on
// four cores:
//   build/bench/bench-bin/engine_cube_numbers_check [threads]

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/lut/CubeNumbers.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [threads]\n", argv[0]);
        return 2;
    }
    const unsigned threads = argc > 1 ? unsigned(std::atoi(argv[1])) : 4;
    if (threads == 0) {
        std::fprintf(stderr, "threads: at least one\n");
        return 2;
    }
    constexpr uint32_t kLast = 0x3f800000u;
    std::atomic<uint64_t> differ{0};
    std::mutex printing;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; t++) {
        workers.emplace_back([&, t] {
            char printed[64], written[trelmo::kCubeValueMax + 1];
            for (uint64_t bits = t; bits <= kLast; bits += threads) {
                float v;
                const uint32_t b = uint32_t(bits);
                std::memcpy(&v, &b, sizeof v);
                const int n = std::snprintf(printed, sizeof printed, "%7.6f", double(v));
                const std::size_t m = trelmo::writeCubeValue(written, v);
                if (size_t(n) != m || std::memcmp(printed, written, m) != 0) {
                    if (differ++ < 10) {
                        written[m] = '\0';
                        const std::lock_guard<std::mutex> lock(printing);
                        std::printf("bits %08x: \"%s\", printf \"%s\"\n", b, written, printed);
                    }
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    std::printf("%llu floats from 0 to 1: %llu differ from printf's \"%%7.6f\"\n",
                (unsigned long long)kLast + 1, (unsigned long long)differ.load());
    return differ ? 1 : 0;
}
