#include "engine/threads/Workers.h"

#include <algorithm>

#include <sched.h>

namespace trelmo {

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 256);
}

}   // namespace trelmo
