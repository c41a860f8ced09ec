/*
 * Hands each reading to an outside process through two files and holds the calling thread until
 * that process answers. A reading gets the next number, is written out with its position and drive
 * level, and is then polled for until the number in the answer file has caught up. One mutex spans
 * the whole exchange, so concurrent readings queue up behind each other.
 */
#include "platform/display/SensorWitness.h"

#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qdisplay {

namespace {

std::mutex& witnessMutex()
{
    static std::mutex m;
    return m;
}

std::string number(double value)
{
    char buffer[64];
    // The form of to_chars without a precision is the shortest text that reads back to the same
    // double, whatever the locale.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The number the witness wrote into "answered", zero while it wrote none.
std::uint64_t answered(const std::string& path)
{
    std::string bytes;
    if (!qfolders::readFile(path, bytes))
        return 0;
    std::uint64_t n = 0;
    std::from_chars(bytes.data(), bytes.data() + bytes.size(), n);
    return n;
}

} // namespace

SensorWitness& SensorWitness::instance()
{
    // The environment is read once, at the first call; the object is never deleted, so it outlives
    // every static destructor.
    static SensorWitness* witness = [] {
        const char* folder = std::getenv("QUELLO_VIRTUAL_SENSOR_WITNESS");
        return new SensorWitness(folder != nullptr ? folder : "");
    }();
    return *witness;
}

SensorWitness::SensorWitness(std::string folder) : folder_(std::move(folder)) {}

bool SensorWitness::reading(const SensorPosition& at, const std::array<int, 3>& drive)
{
    if (folder_.empty())
        return true;
    // One reading at a time: the witness judges each against the screen alone.
    std::lock_guard lock(witnessMutex());
    // Numbers start at 1, so the 0 that answered() gives for an unreadable file never ends the
    // wait.
    const std::uint64_t n = ++count_;
    const std::string text = "reading " + std::to_string(n) + "\nsensor " + std::to_string(at.displayId) + " " +
                             number(at.x) + " " + number(at.y) + "\ndrive " + std::to_string(drive[0]) + " " +
                             std::to_string(drive[1]) + " " + std::to_string(drive[2]) + "\n";
    std::string error;
    if (!qfolders::writeFileAtomically(folder_ + "/reading", text, 0644, &error)) {
        std::fprintf(stderr, "virtual sensor: cannot tell the witness of reading %llu: %s\n",
                     static_cast<unsigned long long>(n), error.c_str());
        return false;
    }
    qclock::Clock& clock = qclock::Clock::instance();
    // The limit is in milliseconds and the clock in microseconds: 30000 becomes 30000000.
    const std::int64_t until = clock.microseconds() + kAnswerLimitMs * 1000;
    const std::string answer = folder_ + "/answered";
    while (answered(answer) < n) {
        if (clock.microseconds() >= until) {
            std::fprintf(stderr, "virtual sensor: the witness did not answer reading %llu within %lld ms\n",
                         static_cast<unsigned long long>(n), static_cast<long long>(kAnswerLimitMs));
            return false;
        }
        clock.sleepTicks(1);
    }
    return true;
}

} // namespace qdisplay
