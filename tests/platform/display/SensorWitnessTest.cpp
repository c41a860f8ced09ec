#include "platform/display/SensorWitness.h"

#include "platform/clock/Clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace qdisplay;

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path + ".new") << text;
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

} // namespace

// Each reading is written down, numbered, and waits until the witness answers
// that number: an answer for an earlier reading does not let a later one go.
TEST(SensorWitness, EachReadingWaitsUntilTheWitnessAnswersItsNumber)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    SensorWitness witness(folder);
    std::thread answering([&] {
        qclock::Clock& clock = qclock::Clock::instance();
        const std::int64_t until = clock.microseconds() + 20'000'000;
        for (int n = 1; n <= 2 && clock.microseconds() < until;) {
            if (Contents(folder + "/reading").rfind("reading " + std::to_string(n) + "\n", 0) == 0) {
                // The first answer is for the reading before, which lets nothing go.
                Write(folder + "/answered", std::to_string(n - 1) + "\n");
                clock.sleepMs(100);
                Write(folder + "/answered", std::to_string(n) + "\n");
                ++n;
            }
            clock.sleepMs(2);
        }
    });
    const qclock::Clock& clock = qclock::Clock::instance();
    struct Case {
        SensorPosition at;
        std::array<int, 3> drive;
        const char* written;
    };
    const Case cases[] = {
        {{3, 640.5, 360}, {128, 170, 212}, "reading 1\nsensor 3 640.5 360\ndrive 128 170 212\n"},
        {{3, 1920, 1080}, {255, 0, 0}, "reading 2\nsensor 3 1920 1080\ndrive 255 0 0\n"},
    };
    for (const Case& c : cases) {
        const std::int64_t start = clock.microseconds();
        EXPECT_TRUE(witness.reading(c.at, c.drive));
        EXPECT_GE(clock.microseconds() - start, 100'000) << c.written << "waited for its own answer";
        EXPECT_EQ(Contents(folder + "/reading"), c.written);
    }
    answering.join();
}

// A witness that never answers holds a reading only up to the limit, by the
// suite's clock; without a folder nothing is written and nothing waits.
TEST(SensorWitness, AReadingGoesOnAtTheLimitAndWithoutAWitnessAtOnce)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    qclock::FakeClock fake;
    qclock::Clock* previous = qclock::Clock::setInstance(&fake);
    SensorWitness silent(folder);
    EXPECT_FALSE(silent.reading({1, 10, 10}, {0, 0, 0}));
    EXPECT_GE(fake.microseconds(), SensorWitness::kAnswerLimitMs * 1000);
    EXPECT_LT(fake.microseconds(), SensorWitness::kAnswerLimitMs * 1000 + 100'000);

    const std::int64_t before = fake.microseconds();
    SensorWitness none("");
    EXPECT_TRUE(none.reading({1, 10, 10}, {0, 0, 0}));
    EXPECT_EQ(fake.microseconds(), before);
    qclock::Clock::setInstance(previous);
}
