// The real program in a virtual world whose file names no colorimeter: Begin Tests
// says the sensor cannot be opened and, in the same box, which key of the world
// file is missing or empty, naming the file.
#include "tests/analysis/program/ProgramUnderTest.h"
#include "tests/support/PrivateWorld.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace programtest;

struct SensorsCase {
    const char* name;
    // Pasted between the displays' closing bracket and the file's final brace, so a non-empty
    // value must bring its own leading comma. With "" the file ends "}]}" and has displays alone;
    // with the second case it ends "}], "sensors": []}".
    const char* sensorsKey; // what follows the displays in the world file
    // The part of the message that tells the two cases apart.
    const char* said;
};

const SensorsCase kCases[] = {
    {"NoKey", "", "has no \"sensors\" list"},
    {"EmptyList", R"(, "sensors": [])", "\"sensors\" list of the world file"},
};

class WorldWithoutSensors : public ::testing::TestWithParam<SensorsCase> {};

TEST_P(WorldWithoutSensors, BeginTestsSaysWhichKeyOfTheWorldFileIsMissing)
{
    // The same size as the one display's bounds in the world file below.
    ProgramUnderTest program(QSize(1920, 1080));
    if (program.cannotRun())
        GTEST_SKIP() << program.cannotRun()->toStdString();
    const QString folder = QString::fromStdString(testsupport::makeTempFolder("quello-no-sensors"));
    const QString world = folder + QStringLiteral("/world.json");
    QFile file(world);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(R"({"displays": [{"bounds": [0, 0, 1920, 1080], "red": [0.64, 0.33],
        "green": [0.30, 0.60], "blue": [0.15, 0.06],
        "presets": [{"name": "Standard", "white": [0.3127, 0.329], "whiteLuminance": 160, "blackLuminance": 0.16}]}])") +
               GetParam().sensorsKey + "}");
    // Closing flushes the buffered text, so the whole world is on disk before the program starts.
    file.close();
    const QString log = folder + QStringLiteral("/messages.txt");
    // Both variables must be set before start(): a process gets its environment when it is
    // launched.
    program.setEnvironment(QStringLiteral("QUELLO_VIRTUAL_WORLD"), world);
    program.setEnvironment(QStringLiteral("QUELLO_MESSAGE_LOG"), log);
    ASSERT_TRUE(program.start()) << program.failure();
    const auto main = program.waitShown(Sized("the main window", layout::kMain.width(), layout::kMain.height()));
    // The clicks dereference main, so a window that never showed has to end the test here.
    ASSERT_TRUE(main) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::TileBox(0))) << program.failure();
    ASSERT_TRUE(program.click(*main, layout::kBeginTests)) << program.failure();
    QString said;
    const bool told = WaitFor(
        [&] {
            // Each look reads the log again from its beginning. A log that can't be opened yet
            // counts as empty text, so the wait goes on until the words appear or kStepMs has
            // passed.
            QFile messages(log);
            said = messages.open(QIODevice::ReadOnly) ? QString::fromUtf8(messages.readAll()) : QString();
            return said.contains(QLatin1String("Can't open the "));
        },
        ProgramUnderTest::kStepMs);
    ASSERT_TRUE(told) << "the sensor box; said: " << said.toStdString();
    // These checks use the text from the wait's last look, and a failed one doesn't stop the
    // others.
    EXPECT_TRUE(said.contains(QLatin1String(GetParam().said))) << said.toStdString();
    EXPECT_TRUE(said.contains(world)) << "the box names the world file: " << said.toStdString();
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}

// The case's name ends the test's name, as in ".../NoKey", so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, WorldWithoutSensors, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SensorsCase>& info) { return std::string(info.param.name); });

} // namespace
