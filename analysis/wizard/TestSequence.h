#pragma once
// The order of the analysis tests and where each begins in the main window.
// Test numbers: 1 gamut, 2 screen uniformity, 3 tone response, 4 brightness and
// contrast, 5 white point at the display's presets, 6 colour accuracy.

#include <array>

namespace wizard {

using TickedTests = std::array<bool, 6>; // by test number - 1

// The first ticked test with a number above n; 0 when none is left (the run ends).
int NextTestAfter(int n, const TickedTests& ticked);
// The page on which test k (1 to 5) begins; -1 for the colour-accuracy test,
// which has no page.
int FirstPageOf(int test);
// The pages a run shows, in order, from Begin Tests to the last test's page
// (the first page of each ticked test; colour accuracy shows none).
std::array<int, 6> FirstPages();

} // namespace wizard
