#include "utility/profileops/CubeExport.h"

#include "tests/utility/profiles/FixtureProfiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace ProfileOps;

namespace {

// The variable must be set before the tests run: getenv answers null for a missing one, and a
// std::string cannot be built from null.
std::string builtInProfiles() { return std::string(std::getenv("QUELLO_SOURCE_DIR")) + "/engine/icc/profiles"; }

// Has to be an absolute path, because the library is not bound by a bare name.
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
    // Resolution 0, 1 and 2 give 17, 33 and 65 points; other values fall back to 33. A target
    // outside the list, such as 5 or -1, falls back to P3D65. The first flag says whether
    // calibration curves are used and arrives inverted as the skip argument; the second is the
    // lightness mapping. The chroma value passes unchanged, even when negative.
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
    // The file name alone has over 300 characters, so the path is too long however short the
    // temporary folder's path is.
    longPath.output = dir.path() + "/" + std::string(300, 'x') + ".cube";
    EXPECT_FALSE(PathsFitBuffers(longPath));
    EXPECT_EQ(ExportCube(library(), longPath), ExportResult::PathTooLong);
    LutArguments onto = a;
    // Exporting onto the display profile would destroy the source, so it is refused; the
    // comparison of bytes below shows that the profile was not touched.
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
        // The size line may stand anywhere among the header lines. Rows are recognised by a
        // leading digit or minus sign, and the cast is needed because isdigit is undefined for
        // negative char values.
        sizeLine = sizeLine || line == "LUT_3D_SIZE 17";
        rows += !line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-');
    }
    EXPECT_TRUE(sizeLine);
    // One row for each grid point: 17 x 17 x 17 = 4913.
    EXPECT_EQ(rows, 17 * 17 * 17);
    // A .part file left in the folder would mean that an unfinished output was not cleared away.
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
    // The two entries are the profile and the old table, so the failed export added no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Display profiles whose header says RGB but from which the library can build no
// conversion (no colorants; an A2B0 table alone, with no way back from colours; a tone
// curve its reader refuses): the export fails naming the profile and why, and the
// user's table at the chosen name stays byte for byte, also through a link, which
// stays a link. Nothing is left beside it.
TEST(CubeExport, AProfileTheLibraryRefusesIsNamedWithTheReasonAndTheTableStays)
{
    namespace fs = std::filesystem;
    using fixtures::sig;
    // The common end of the three reasons. The part before it tells which direction fails: from
    // RGB to colours, or from colours back to RGB.
    const std::string unusable = " (neither its colorants and tone curves nor a table for that way can be used).";
    fixtures::ProfileSpec noColorants, tableOnly, refusedCurve;
    noColorants.removedTags = {sig("rXYZ"), sig("gXYZ"), sig("bXYZ")};
    tableOnly.deviceClass = sig("scnr");
    tableOnly.tableOnly = true;
    // A long table that counts more entries than its tag holds.
    refusedCurve.rawTags = {{sig("rTRC"), fixtures::rawTag("curv", {0, 0, 0x9c, 0x40, 0x12, 0x34})}};
    const struct {
        const char* name;
        fixtures::ProfileSpec spec;
        std::string why;
    } cases[] = {
        {"NoMatrix.icc", noColorants, "its RGB values cannot be converted to colours" + unusable},
        {"InputTable.icc", tableOnly, "colours cannot be converted to its RGB values" + unusable},
        {"RefusedCurve.icc", refusedCurve, "its RGB values cannot be converted to colours" + unusable},
    };
    const std::vector<uint8_t> old = {'L', 'U', 'T', '_', '3', 'D', '_', 'S', 'I', 'Z', 'E', ' ', '2', '\n'};
    for (const auto& c : cases) {
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a link" : ""));
            fixtures::TempFolder dir;
            const std::string profile = fixtures::writeProfile(dir / c.name, c.spec);
            // The chosen name is what the export is given, and table is the file that holds the
            // bytes. They differ only in the round with the link.
            const std::string chosen = dir / "NoMatrix.cube", table = throughLink ? dir / "real.cube" : chosen;
            fixtures::writeBytes(table, old);
            if (throughLink)
                fs::create_symlink("real.cube", chosen);
            LutSettings settings;
            settings.res = 0;
            std::string why;
            EXPECT_EQ(ExportCube(library(), ExportArguments(profile, chosen, settings, builtInProfiles()), &why),
                      ExportResult::Failed);
            EXPECT_EQ(why, "The profile " + profile + " cannot be the display profile: " + c.why);
            EXPECT_EQ(fixtures::readBytes(table), old);
            // symlink_status looks at the name itself without following it, so a link replaced by
            // a plain file would be noticed.
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(chosen)), throughLink);
            // Profile and table make two entries, and the link adds a third.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), throughLink ? 3 : 2);
        }
    }
}

// Whatever stands at the chosen name: a link gets its file written and stays a
// link; a FIFO, a device (or a link to one) stays what it was and the export says
// the file and the reason. Nothing becomes a plain file in their place.
TEST(CubeExport, ALinkIsWrittenThroughAndAFifoOrDeviceIsRefused)
{
    namespace fs = std::filesystem;
    // What must stand at the chosen name after the export, whether or not it succeeded.
    enum class After { Link, Fifo, Device };
    struct Case {
        const char* name;
        std::function<bool(const std::string& at, const std::string& dir)> make; // false: cannot be made here
        bool written;
        After after;
        std::string file; // under dir: the file that gets the table
    };
    // Makes a case that links to the given target; an absolute target is used as it stands,
    // another is placed in the test's folder. The inner function copies the target, since it runs
    // after this call has returned.
    const auto link = [](const std::string& to) {
        return [to](const std::string& at, const std::string& dir) {
            fs::create_symlink(to[0] == '/' ? to : dir + "/" + to, at);
            return true;
        };
    };
    const Case cases[] = {
        {"a link to the user's table",
         [](const std::string& at, const std::string& dir) {
             fixtures::writeBytes(dir + "/real.cube", {'o', 'l', 'd'});
             fs::create_symlink("real.cube", at);
             return true;
         },
         true, After::Link, "real.cube"},
        {"a dangling link", link("later.cube"), true, After::Link, "later.cube"},
        {"a FIFO", [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0600) == 0; }, false,
         After::Fifo, ""},
        {"a character device",
         [](const std::string& at, const std::string&) {
             // Creating a device node takes privileges. Without them mknod fails, and the case is
             // passed over below with a message.
             return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         false, After::Device, ""},
        {"a link to /dev/full", link("/dev/full"), false, After::Link, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempFolder dir;
        const std::string profile = fixtures::writeProfile(dir / "display.icc", {});
        LutSettings settings;
        settings.res = 0;
        const std::string at = dir / "chosen.cube";
        if (!c.make(at, dir.path())) {
            std::cerr << c.name << " cannot be made here\n";
            continue;
        }
        std::string why;
        EXPECT_EQ(ExportCube(library(), ExportArguments(profile, at, settings, builtInProfiles()), &why),
                  c.written ? ExportResult::Written : ExportResult::Failed);
        const fs::file_status kind = fs::symlink_status(at);
        switch (c.after) {
        case After::Link: EXPECT_TRUE(fs::is_symlink(kind)); break;
        case After::Fifo: EXPECT_TRUE(fs::is_fifo(kind)); break;
        case After::Device: EXPECT_TRUE(fs::is_character_file(kind)); break;
        }
        if (c.written) {
            // Reads the file the link points to, so the table must have arrived there. For the
            // dangling link this also shows that the missing target was created.
            EXPECT_EQ(CheckCubeFile(dir / c.file), 17);
            EXPECT_TRUE(why.empty()) << why;
        } else {
            // The message names the chosen path even when that is a link to the device, and the
            // reason is the same for each refused kind.
            EXPECT_EQ(why, "The file " + at + " could not be written: not a regular file.");
        }
        // A name with a leading dot would be a hidden working file that the export did not remove.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
    }
}

TEST(CubeExport, TheLibraryIsBoundOnlyByAnAbsolutePath)
{
    const LutArguments a;
    // A bare name would leave the choice of file to the loader's search path, so it is refused
    // before anything is bound.
    EXPECT_THROW(CallCreate3DLut("libTrelmo.so.1", a), FunctionNotFound);
    EXPECT_THROW(CallCreate3DLut("/nonexistent/libTrelmo.so.1", a), FunctionNotFound);
    // A library that can be loaded but lacks the function ends in the same exception as one that
    // does not exist.
    EXPECT_THROW(CallCreate3DLut("/lib/x86_64-linux-gnu/libc.so.6", a), FunctionNotFound) << "no such function";
}

TEST(CubeExport, CheckingATable)
{
    fixtures::TempFolder dir;
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before it is checked.
    auto write = [&](const std::string& text) {
        std::ofstream(dir / "t.cube") << text;
        return CheckCubeFile(dir / "t.cube");
    };
    std::string good = "TITLE \"x\"\nLUT_3D_SIZE 2\n";
    // Size 2 needs 2 x 2 x 2 = 8 rows. A ninth row makes the table invalid, as do too few rows or
    // values; an empty or missing file also gives 0 instead of an exception.
    for (int i = 0; i < 8; ++i)
        good += "0.1 0.2 0.3\n";
    EXPECT_EQ(write(good), 2);
    EXPECT_EQ(write(good + "0 0 0\n"), 0);
    EXPECT_EQ(write("LUT_3D_SIZE 2\n0 0\n"), 0);
    EXPECT_EQ(write(""), 0);
    EXPECT_EQ(CheckCubeFile(dir / "missing.cube"), 0);
}

} // namespace
