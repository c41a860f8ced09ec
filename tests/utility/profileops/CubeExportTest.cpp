#include "utility/profileops/CubeExport.h"

#include "tests/utility/profiles/FixtureProfiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace ProfileOps;

namespace {

std::string builtInProfiles() { return std::string(std::getenv("QUELLO_SOURCE_DIR")) + "/engine/icc/profiles"; }

std::string library() { return std::string(std::getenv("QUELLO_BINARY_DIR")) + "/lib/libTrelmo.so.1"; }

TEST(CubeExport, ArgumentsForEachSetting)
{
    struct Case {
        LutSettings settings;
        int grid;
        const char* target;
        bool lightness;
        bool skip;
        int chroma;
    };
    const Case cases[] = {
        {{}, 33, "Rec709-Rec1886.icc", true, false, 10},
        {{0, 0, true, true, 10}, 17, "P3D65.icc", true, false, 10},
        {{1, 1, true, true, 10}, 33, "P3DCI.icc", true, false, 10},
        {{2, 3, false, true, 25}, 65, "Rec2020-Rec1886.icc", true, true, 25},
        {{3, 4, true, false, -5}, 33, "SMPTE-C.icc", false, false, -5},
        {{-1, 5, true, true, 10}, 33, "P3D65.icc", true, false, 10},
        {{-1, -1, true, true, 10}, 33, "P3D65.icc", true, false, 10},
    };
    for (const Case& c : cases) {
        const LutArguments a = ExportArguments("/p/display.icc", "/out/t.cube", c.settings, "/defs");
        EXPECT_EQ(a.displayProfile, "/p/display.icc");
        EXPECT_EQ(a.targetProfile, std::string("/defs/") + c.target);
        EXPECT_EQ(a.xyzProfile, "/defs/Generic XYZ Profile.icc");
        EXPECT_EQ(a.output, "/out/t.cube");
        EXPECT_EQ(a.gridSize, c.grid);
        EXPECT_EQ(a.chromaPercent, c.chroma);
        EXPECT_EQ(a.lightnessMapping, c.lightness);
        EXPECT_EQ(a.skipCalibrationCurves, c.skip);
    }
}

TEST(CubeExport, LongPathsAndTheProfileItselfAreRefused)
{
    fixtures::TempFolder dir;
    const std::string profile = fixtures::writeProfile(dir / "display.icc", {});
    LutArguments a = ExportArguments(profile, dir / "out.cube", {}, builtInProfiles());
    EXPECT_TRUE(PathsFitBuffers(a));
    LutArguments longPath = a;
    longPath.output = dir.path() + "/" + std::string(300, 'x') + ".cube";
    EXPECT_FALSE(PathsFitBuffers(longPath));
    EXPECT_EQ(ExportCube(library(), longPath), ExportResult::PathTooLong);
    LutArguments onto = a;
    onto.output = profile;
    EXPECT_EQ(ExportCube(library(), onto), ExportResult::SameAsProfile);
    EXPECT_EQ(fixtures::readBytes(profile), fixtures::makeProfile({}));
}

TEST(CubeExport, TheLibraryWritesATableThatReadsBack)
{
    fixtures::TempFolder dir;
    fixtures::ProfileSpec display;
    display.description = "Display";
    const std::string profile = fixtures::writeProfile(dir / "display.icc", display);
    LutSettings settings;
    settings.res = 0; // 17 points per axis
    const LutArguments a = ExportArguments(profile, dir / "display.cube", settings, builtInProfiles());
    ASSERT_EQ(ExportCube(library(), a), ExportResult::Written);
    EXPECT_EQ(CheckCubeFile(a.output), 17);
    std::ifstream in(a.output);
    std::string line;
    long long rows = 0;
    bool sizeLine = false;
    while (std::getline(in, line)) {
        sizeLine = sizeLine || line == "LUT_3D_SIZE 17";
        rows += !line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-');
    }
    EXPECT_TRUE(sizeLine);
    EXPECT_EQ(rows, 17 * 17 * 17);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension() == ".part", false) << entry.path();
}

TEST(CubeExport, AFailedExportLeavesAnExistingTableInPlace)
{
    fixtures::TempFolder dir;
    const std::string profile = fixtures::writeProfile(dir / "display.icc", {});
    fixtures::writeBytes(dir / "old.cube", {'o', 'l', 'd'});
    // No colour-space profiles in this folder: the library answers -1.
    const LutArguments a = ExportArguments(profile, dir / "old.cube", {}, dir / "nowhere");
    EXPECT_EQ(ExportCube(library(), a), ExportResult::Failed);
    EXPECT_EQ(fixtures::readBytes(dir / "old.cube"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(CubeExport, TheLibraryIsBoundOnlyByAnAbsolutePath)
{
    const LutArguments a;
    EXPECT_THROW(CallCreate3DLut("libTrelmo.so.1", a), FunctionNotFound);
    EXPECT_THROW(CallCreate3DLut("/nonexistent/libTrelmo.so.1", a), FunctionNotFound);
    EXPECT_THROW(CallCreate3DLut("/lib/x86_64-linux-gnu/libc.so.6", a), FunctionNotFound) << "no such function";
}

TEST(CubeExport, CheckingATable)
{
    fixtures::TempFolder dir;
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "t.cube") << text;
        return CheckCubeFile(dir / "t.cube");
    };
    std::string good = "TITLE \"x\"\nLUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        good += "0.1 0.2 0.3\n";
    EXPECT_EQ(write(good), 2);
    EXPECT_EQ(write(good + "0 0 0\n"), 0);
    EXPECT_EQ(write("LUT_3D_SIZE 2\n0 0\n"), 0);
    EXPECT_EQ(write(""), 0);
    EXPECT_EQ(CheckCubeFile(dir / "missing.cube"), 0);
}

} // namespace
