#pragma once
// Keeping the machine awake while a measurement runs: a repeating activity signal,
// sent at once and then every 30 seconds from the calling thread's event loop. On
// the real machine the signal is the desktop's screensaver activity call over the
// session bus (where there is one); in the virtual world it is only counted.

#include <cstdint>

namespace curvant {

inline constexpr int kStayAwakeIntervalMs = 30000;

// A new running timer; its handle is never 0.
uint64_t StartStayAwake();
// Stops and forgets the timer. 0 and handles that StartStayAwake did not give (or
// already stopped) do nothing.
void StopStayAwake(uint64_t handle);
// Timers currently running.
int StayAwakeTimerCount();
// Activity signals sent so far in this process.
uint64_t StayAwakeSignalCount();

} // namespace curvant
