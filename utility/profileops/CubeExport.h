#pragma once
// The 3D-LUT export: the arguments of libTrelmo's create3DLut from the export
// settings, the library bound by dlopen from an absolute path beside the program
// (never through the loader's search path), the call, and the check of the written
// ".cube" file.

#include <QString>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace ProfileOps {

// The five 3D-LUT settings as the export reads them.
struct LutSettings {
    int res = 1;               // lutRes: 0 -> 17, 2 -> 65, anything else -> 33
    int colorSpace = 2;        // lutColorSpace: the target profile (TargetProfileName)
    bool useCalibration = true;
    bool useLightness = true;
    int chromaPercent = 10;
};

int GridSizeFor(int res);
// "P3D65.icc", "P3DCI.icc", "Rec709-Rec1886.icc", "Rec2020-Rec1886.icc", "SMPTE-C.icc";
// "P3D65.icc" for a code outside 0 to 4.
QString TargetProfileName(int colorSpace);
inline const char* kXYZProfileName = "Generic XYZ Profile.icc";

// The eight arguments of create3DLut.
struct LutArguments {
    std::string displayProfile;
    std::string targetProfile;
    std::string xyzProfile;
    std::string output;
    int gridSize = 33;
    int chromaPercent = 10;
    bool lightnessMapping = true;
    bool skipCalibrationCurves = false;
};
LutArguments ExportArguments(const std::string& profile, const std::string& output, const LutSettings& settings,
                             const std::string& workingSpacesFolder);

// Each path goes to the library in a buffer of this many bytes, its last a NUL.
constexpr std::size_t kPathBufferBytes = 260;
// True when every path fits its buffer.
bool PathsFitBuffers(const LutArguments& arguments);

// The library could not be loaded, or does not export the function.
class FunctionNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<folder of the running program>/../lib/libTrelmo.so.1", absolute.
std::string TrelmoLibraryPath();

// Binds create3DLut from the library at the absolute path and calls it; its answer.
// Throws FunctionNotFound when the path is not absolute, or the library or the
// function is missing.
// With systemError, the errno the library left: its reason when the table file
// failed, 0 when the failure lay elsewhere. With refusal, where the library refused a
// profile, which one and why, as its create3DLutRefusal says it ("<path> cannot be the
// display profile: <why>"); empty otherwise, and from a library without that function.
int CallCreate3DLut(const std::string& libraryPath, const LutArguments& arguments, int* systemError = nullptr,
                    std::string* refusal = nullptr);

// A .cube file as the library writes it: a "LUT_3D_SIZE N" line and N^3 lines of
// three numbers. Answers N, or 0 when the file is not such a table.
int CheckCubeFile(const std::string& path);

enum class ExportResult {
    Written,
    Failed,          // the library answered non-zero, or wrote no usable table
    PathTooLong,     // a path does not fit its buffer
    SameAsProfile,   // the output is the selected profile itself
};

// The whole export: the table is written to a temporary file beside the output and
// replaces the output only when the library answered 0 and the table reads back,
// through the checked writer: a link at the output keeps its link and the file it
// names gets the table; a FIFO, a device or a folder there stays and is refused.
// FunctionNotFound passes through. When the table file could not be written or put
// in place, *why (when given) names the file and the system's reason; when the library
// refused a profile, it names the profile and why.
ExportResult ExportCube(const std::string& libraryPath, const LutArguments& arguments, std::string* why = nullptr);

} // namespace ProfileOps
