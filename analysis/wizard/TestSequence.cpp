/*
 * Finds the next ticked test by number and a test's first page by table lookup; FirstPageOf
 * accepts 1 to 6 only.
 */
#include "analysis/wizard/TestSequence.h"

namespace wizard {

int NextTestAfter(int n, const TickedTests& ticked)
{
    for (int k = 1; k <= 6; ++k)
        if (ticked[static_cast<std::size_t>(k - 1)] && n < k)
            return k;
    return 0;
}

int FirstPageOf(int test)
{
    return FirstPages()[static_cast<std::size_t>(test - 1)];
}

std::array<int, 6> FirstPages()
{
    return {2, 4, 6, 9, 11, -1};
}

} // namespace wizard
