/*
 * Exports a display profile as a 3D cube table by calling create3DLut in a library loaded at run
 * time. ExportArguments turns the user's settings into the call's arguments, and ExportCube takes
 * them through the whole export. The library writes to a temporary file beside the target;
 * CheckCubeFile counts its rows, and only a complete table is written to the chosen name. A failed
 * export therefore leaves an existing table there unreplaced by a partial one.
 */
#include "utility/profileops/CubeExport.h"

#include "platform/account/RunAccount.h"
#include "platform/folders/Folders.h"
#include "platform/plugin/InstalledCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace ProfileOps {

namespace {

using Create3DLutFunction = int (*)(const char*, const char*, const char*, const char*, int, int, bool, bool);
using RefusalFunction = const char* (*)();

// Holds a path in a zero-filled array of fixed size, which supplies the closing null. The copy
// does not check the length, so PathsFitBuffers must have accepted the arguments first.
struct PathBuffer {
    char bytes[kPathBufferBytes] = {};
    explicit PathBuffer(const std::string& path) { std::memcpy(bytes, path.data(), path.size()); }
};

// The largest table the library writes (65 points a side) is some 8 MB.
constexpr std::size_t kMaxTableBytes = std::size_t(64) << 20;

bool samePath(const std::string& a, const std::string& b)
{
    const QFileInfo fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
    // Canonical paths see through symbolic links but are empty for a missing file, so they are
    // compared only when both files exist. An output not yet written is compared by its absolute
    // path.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

} // namespace

int GridSizeFor(int res)
{
    switch (res) {
    case 0: return 17;
    case 2: return 65;
    // Covers 1 and any unknown value.
    default: return 33;
    }
}

QString TargetProfileName(int colorSpace)
{
    switch (colorSpace) {
    case 1: return QStringLiteral("P3DCI.icc");
    case 2: return QStringLiteral("Rec709-Rec1886.icc");
    case 3: return QStringLiteral("Rec2020-Rec1886.icc");
    case 4: return QStringLiteral("SMPTE-C.icc");
    // Covers 0 and any unknown value.
    default: return QStringLiteral("P3D65.icc");
    }
}

LutArguments ExportArguments(const std::string& profile, const std::string& output, const LutSettings& settings,
                             const std::string& workingSpacesFolder)
{
    const QDir folder(QString::fromStdString(workingSpacesFolder));
    LutArguments a;
    a.displayProfile = profile;
    a.targetProfile = folder.filePath(TargetProfileName(settings.colorSpace)).toStdString();
    a.xyzProfile = folder.filePath(QString::fromLatin1(kXYZProfileName)).toStdString();
    a.output = output;
    a.gridSize = GridSizeFor(settings.res);
    a.chromaPercent = int32_t(settings.chromaPercent);
    a.lightnessMapping = settings.useLightness;
    // The library's flag has the opposite sense: it asks for the curves to be left out.
    a.skipCalibrationCurves = !settings.useCalibration;
    return a;
}

bool PathsFitBuffers(const LutArguments& a)
{
    // One byte is kept for the closing null. A null inside a path is refused too, because the C
    // function would take the path as ending there.
    for (const std::string* p : {&a.displayProfile, &a.targetProfile, &a.xyzProfile, &a.output})
        if (p->size() + 1 > kPathBufferBytes || p->find('\0') != std::string::npos)
            return false;
    return true;
}

// The path is built from the program's own folder, so the current directory plays no part: a
// program in /opt/x/bin gives /opt/x/lib/libTrelmo.so.1. Without a QCoreApplication the folder
// comes from /proc/self/exe.
std::string TrelmoLibraryPath()
{
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (program.isEmpty()) {
        char buffer[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0)
            program = QFileInfo(QString::fromLocal8Bit(buffer, int(n))).absolutePath();
    }
    return QDir::cleanPath(program + QStringLiteral("/../lib/libTrelmo.so.1")).toStdString();
}

// Loads the library and makes the one call, returning the library's own answer, where 0 is
// success. A library or function that cannot be had is thrown as FunctionNotFound instead, so
// callers must handle both.
int CallCreate3DLut(const std::string& libraryPath, const LutArguments& a, int* systemError, std::string* refusal)
{
    if (libraryPath.empty() || libraryPath.front() != '/')
        throw FunctionNotFound("create3DLut: the library path " + libraryPath + " is not absolute");
    // An absolute path: dlopen takes the file named and never searches. A privileged
    // run takes it only from folders nobody else can change, through the descriptor
    // it judged.
    std::string opened = libraryPath;
    qplugin::Descriptor file;
    if (qaccount::isPrivilegedRun()) {
        std::string why;
        file = qplugin::openCodeAt(libraryPath, &why);
        if (!file.valid())
            throw FunctionNotFound("create3DLut in " + libraryPath + " (not loaded in a privileged run: " + why + ")");
        opened = qplugin::descriptorPath(file);
    }
    // RTLD_NOW makes a missing symbol fail here rather than in the middle of the export, and
    // RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* library = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw FunctionNotFound("create3DLut in " + libraryPath);
    // Open for as long as the library is loaded: the loader knows it by that name.
    (void)file.release();
    auto function = reinterpret_cast<Create3DLutFunction>(::dlsym(library, "create3DLut"));
    if (!function) {
        ::dlclose(library);
        throw FunctionNotFound("create3DLut in " + libraryPath);
    }
    const PathBuffer display(a.displayProfile), target(a.targetProfile), xyz(a.xyzProfile), output(a.output);
    // Cleared so that an error left by earlier work is not taken for the cause of a failure here.
    errno = 0;
    const int result = function(display.bytes, target.bytes, xyz.bytes, output.bytes, a.gridSize, a.chromaPercent,
                                a.lightnessMapping, a.skipCalibrationCurves);
    // Read before the dlsym below, which could change errno.
    if (systemError)
        *systemError = result == 0 ? 0 : errno;
    if (refusal) {
        refusal->clear();
        // Asked on this thread, right after the call: the library keeps it per thread.
        const auto refused = reinterpret_cast<RefusalFunction>(::dlsym(library, "create3DLutRefusal"));
        if (result != 0 && refused)
            if (const char* text = refused())
                *refusal = text;
    }
    // The library stays loaded: it keeps Qt resources registered for the process.
    return result;
}

// Returns the points per side of a complete table, or 0 for a file that cannot be opened, has an
// unreadable row or has the wrong number of rows.
int CheckCubeFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return 0;
    std::string line;
    int size = 0;
    long long rows = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Tested before the general "LUT_" prefix below, which would otherwise skip the size line.
        // The number starts after the 11 characters of the keyword.
        if (line.rfind("LUT_3D_SIZE", 0) == 0) {
            size = std::atoi(line.c_str() + 11);
            continue;
        }
        if (line.rfind("TITLE", 0) == 0 || line.rfind("DOMAIN_", 0) == 0 || line.rfind("LUT_", 0) == 0)
            continue;
        std::istringstream values(line);
        double r, g, b;
        if (!(values >> r >> g >> b))
            return 0;
        ++rows;
    }
    // A side of 33 needs 35,937 rows, so a table cut short is refused. The product is taken as
    // long long, and the size is limited before it is formed.
    if (size < 2 || size > 256 || rows != (long long)size * size * size)
        return 0;
    return size;
}

// Carries out one export. FunctionNotFound from the call passes through to the caller, and why
// stays untouched for SameAsProfile and PathTooLong.
ExportResult ExportCube(const std::string& libraryPath, const LutArguments& arguments, std::string* why)
{
    // Without this the finished table would replace the profile it was made from.
    if (samePath(arguments.displayProfile, arguments.output))
        return ExportResult::SameAsProfile;
    LutArguments temp = arguments;
    const QFileInfo output(QString::fromStdString(arguments.output));
    // The temporary file shares the target's folder: "a.cube" is built as ".a.cube.part". That
    // path is longer than the chosen one, so both sets of arguments are measured below.
    temp.output = output.absolutePath().toStdString() + "/." + output.fileName().toStdString() + ".part";
    if (!PathsFitBuffers(arguments) || !PathsFitBuffers(temp))
        return ExportResult::PathTooLong;
    const auto say = [&](int error) {
        if (why)
            *why = "The file " + arguments.output + " could not be written: " + std::strerror(error) + ".";
    };
    // A file left by an interrupted export must go first, or the row check could accept an old
    // table as the new one.
    QFile::remove(QString::fromStdString(temp.output));
    int error = 0;
    std::string refusal;
    const int answer = CallCreate3DLut(libraryPath, temp, &error, &refusal);
    // An answer of 0 is not enough by itself; the table must also pass the row count.
    if (answer != 0 || CheckCubeFile(temp.output) == 0) {
        QFile::remove(QString::fromStdString(temp.output));
        // A system error is reported before the library's own refusal text. If the call succeeded
        // but the table is incomplete, why is not written.
        if (answer != 0 && error != 0)
            say(error);
        else if (answer != 0 && !refusal.empty() && why)
            *why = "The profile " + refusal + ".";
        return ExportResult::Failed;
    }
    // The table goes in place through the checked writer: a link keeps its link and
    // the file it names gets the table; a FIFO, a device or a folder there is refused.
    const qfolders::UserFile table = qfolders::readUserFile(temp.output, kMaxTableBytes, false);
    // The bytes are in memory now, so the temporary file is removed before the status is looked at
    // and no way out below leaves it behind.
    QFile::remove(QString::fromStdString(temp.output));
    if (!table.ok()) {
        if (why)
            *why = "The file " + arguments.output + " could not be written: " +
                   qfolders::userFileStatusText(table.status) + ".";
        return ExportResult::Failed;
    }
    qfolders::WriteFailure failure;
    if (!qfolders::writeFileAtomically(arguments.output, table.bytes, qfolders::kKeepMode, failure)) {
        // Through a link the folder that refused may be far from the chosen name's: it is named.
        if (why)
            *why = "The file " + arguments.output + " could not be written: " +
                   (failure.folder.empty() ? failure.cause : failure.reason) + ".";
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

} // namespace ProfileOps
