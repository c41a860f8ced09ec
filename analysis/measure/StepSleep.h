#pragma once
// The sleeps of a test's measuring: a patch's settle time, the indicator light's
// before a reading. The uniformity and contrast tests measure in their steps on the
// main thread, with no events let through while they sleep: a logout's SIGTERM
// would wait behind every settle time of the step, and the step would measure on
// until the quit's turn came. There the sleep ends at the signal and stops the run,
// as the quit that follows stops it, so that the step ends as at a prompt's Cancel
// and the quit comes next. A worker sleeps as Task's sleeps have it: killed, it
// ends with ThreadKilled.

#include <cstdint>

namespace measure {

// Sleeps for ticks (1/60 s) on the suite's clock; true when the sleep ended at a
// quit signal (the run is stopped then).
bool SleepInStep(double ticks);
bool SleepInStepMs(std::int64_t milliseconds);

} // namespace measure
