#pragma once
// A reading is taken only while nothing of the program lies over the part of the
// display the sensor measures: neither a window that the X server shows there (a
// box, a prompt, the progress notice, another copy's box) nor one the program is
// about to raise there, which holds the readings first (ReadingHold).
//
// The two sides meet here:
//  - the main thread raises a hold before it shows such a window, and lets a
//    reading under way finish before the window comes up;
//  - a reading waits while a hold is in force or a window covers the patch, and is
//    taken again when a window came over the patch while it was taken.

#include "analysis/colormath/XYZColor.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace measure {

// While one lives (main thread), no reading starts: a test waits at its next
// reading until the last hold has ended. The text names what stands over the
// patch meanwhile, for the message of a test that waits too long.
class ReadingHold {
public:
    explicit ReadingHold(QString what);
    ~ReadingHold();
    ReadingHold(const ReadingHold&) = delete;
    ReadingHold& operator=(const ReadingHold&) = delete;
};

// Any thread: whether a reading is under way now (from the moment it began until
// the sensor answered and the patch was looked at once more).
bool ReadingUnderWay();

// How long a reading waits for the measured patch to be clear before the test
// stops with a message, and how often it looks.
inline constexpr std::int64_t kClearPatchLimitMs = 10 * 60 * 1000;
inline constexpr std::int64_t kClearPatchPollMs = 100;

// What a reading asks of its surroundings.
struct ReadingSurroundings {
    // Takes the reading (the sensor's exchange).
    std::function<XYZColor()> read;
    // What of the program lies over the measured patch now, in words; nothing.
    std::function<std::optional<QString>()> coveredBy;
    // Whether the test's run has stopped.
    std::function<bool()> stopped;
    // Paints the patch anew, where a window that lay over it left it unpainted.
    std::function<void()> repaint;
};

// One reading taken while the patch is clear, again where a window came over it
// during the reading; a patch that was covered is painted anew before it is read.
// Waits meanwhile through the suite's clock: a test's worker
// sleeps, the main thread lets events run. Throws RunFailure when the patch stays
// covered past kClearPatchLimitMs; when the run stops meanwhile, ThreadKilled on a
// worker and a RunFailure with no message on the main thread (the stop has said
// all there is).
XYZColor ReadUncovered(const ReadingSurroundings& surroundings);

// The user's text of a test stopped because the patch stayed covered.
QString CoveredPatchText(const QString& what);

} // namespace measure
