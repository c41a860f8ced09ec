/*
 * Judges the code a privileged run is already executing, and leaves an ordinary run alone. The
 * running program is resolved first and judged by its path and numbers; then the kernel's list of
 * mappings is parsed into one entry per file and each goes through the same judge. The judge walks
 * to the file again from its path, through the descriptor functions of InstalledCode.h, and
 * compares device and inode with those of the mapped file, so that both the place and the identity
 * must hold. The first refusal ends the work and supplies the reason.
 */
#include "platform/account/RunningCode.h"

#include "platform/account/RunAccount.h"
#include "platform/plugin/InstalledCode.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qaccount {

namespace {

// A file as the kernel knows it.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// One file mapped into the process, by the kernel's name for it and its numbers.
struct Mapped {
    std::string path;
    FileId id;
};

// Reads in chunks until read returns 0, because files under /proc report no size to allocate from.
std::string readWhole(const char* path)
{
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read; without the retry the list of mappings would end early
        // and later libraries would go unjudged.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

// Cuts the next field off the front of line: from "r-xp 0000" it returns "r-xp" and leaves "
// 0000". The result points into the caller's text and is good only as long as that text lives.
std::string_view nextField(std::string_view& line)
{
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    // The last field has no space after it; min turns find's npos into the length of the line.
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" fails on the end check and an empty text on the error.
template <typename T>
bool number(std::string_view text, T& value, int base)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The numbers of the file a mapping holds. /proc/self/map_files gives the mapped file
// itself, whose numbers fstat reports as it reports the judged file's (also where a
// file system's own numbers differ from stat's, as btrfs's do); without the right to
// open it (a set-user run that is not root's) the numbers /proc/self/maps shows.
FileId mappedFileId(std::string_view range, const FileId& shown)
{
    const std::size_t dash = range.find('-');
    unsigned long start = 0, end = 0;
    if (dash == std::string_view::npos || !number(range.substr(0, dash), start, 16) ||
        !number(range.substr(dash + 1), end, 16))
        return shown;
    // The longest name fits: 21 characters of folder, twice 16 hexadecimal digits, the dash and
    // the terminator make 55.
    char name[64] = "/proc/self/map_files/";
    char* at = name + std::strlen(name);
    // The addresses are written anew rather than copied, since maps pads them with zeros and
    // map_files does not: "00400000-00452000" becomes "400000-452000". to_chars adds no
    // terminator, hence the one set by hand.
    at = std::to_chars(at, name + sizeof name - 1, start, 16).ptr;
    *at++ = '-';
    *std::to_chars(at, name + sizeof name - 1, end, 16).ptr = '\0';
    // O_PATH gives a descriptor good enough for fstat without opening the file for reading.
    const int fd = ::open(name, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return shown;
    struct stat st {};
    const bool seen = ::fstat(fd, &st) == 0;
    ::close(fd);
    return seen ? FileId{st.st_dev, st.st_ino} : shown;
}

// Every file mapped into the process, each once. A line of /proc/self/maps reads
// "start-end perms offset major:minor inode path".
std::vector<Mapped> mappedFiles()
{
    std::vector<Mapped> files;
    // A library is usually mapped in several pieces with the same path and numbers; only the first
    // piece goes on. Two files that share a path but differ in number both stay.
    std::set<std::pair<std::string, FileId>> seen;
    const std::string maps = readWhole("/proc/self/maps");
    std::size_t at = 0;
    while (at < maps.size()) {
        const std::size_t newline = std::min(maps.find('\n', at), maps.size());
        std::string_view line(maps.data() + at, newline - at);
        at = newline + 1;
        const std::string_view range = nextField(line);
        nextField(line); // perms
        nextField(line); // offset
        const std::string_view device = nextField(line);
        const std::string_view inode = nextField(line);
        // The path is the rest of the line, not a field, because it may hold spaces.
        const std::size_t pathStart = line.find_first_not_of(' ');
        unsigned long long ino = 0;
        unsigned major = 0, minor = 0;
        const std::size_t colon = device.find(':');
        // Inode 0 marks memory with no file behind it, such as the heap or the stack. The device
        // is hexadecimal: "fd:01" is major 253, minor 1.
        if (!number(inode, ino, 10) || ino == 0 || pathStart == std::string_view::npos ||
            colon == std::string_view::npos || !number(device.substr(0, colon), major, 16) ||
            !number(device.substr(colon + 1), minor, 16))
            continue;
        const std::string path(line.substr(pathStart));
        const FileId shown{::makedev(major, minor), ino_t(ino)};
        if (!seen.insert({path, shown}).second)
            continue;
        files.push_back({path, mappedFileId(range, shown)});
    }
    return files;
}

// Judges each file by the path the kernel gives for it, each folder once.
class Judge {
public:
    // Empty when path leads, through folders of root's alone, to the file id.
    std::string refusal(const std::string& path, const FileId& id)
    {
        // The kernel adds this ending to the path of a mapped file whose name is gone. A file
        // really named so is refused as well.
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            return "removed or replaced since it was loaded";
        // For "/usr/lib/libc.so.6" the slash is at 8, which gives the folder "/usr/lib" and the
        // name "libc.so.6"; a file directly under "/" has its slash at 0 and keeps "/" as its
        // folder.
        const std::size_t slash = path.rfind('/');
        if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 == path.size())
            return "not the path of a file";
        const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
        // A folder that failed is kept too, so each further file in it gets the same reason
        // without a second walk.
        auto found = mFolders.find(folderPath);
        if (found == mFolders.end()) {
            Folder folder;
            folder.opened = qplugin::openCodeFolder(folderPath, &folder.why);
            found = mFolders.emplace(folderPath, std::move(folder)).first;
        }
        if (!found->second.opened.valid())
            return found->second.why;
        std::string why;
        const qplugin::Descriptor file = qplugin::openCodeFile(found->second.opened, path.substr(slash + 1), &why);
        if (!file.valid())
            return why;
        struct stat st {};
        if (::fstat(file.get(), &st) != 0)
            return std::strerror(errno);
        // The right place is not enough: a library replaced after loading leaves a good file at
        // the path while the process still runs the old one.
        if (!(FileId{st.st_dev, st.st_ino} == id))
            return "its path leads to another file than the one the process runs";
        return {};
    }

private:
    // The descriptor stays open as long as the judge, and files are looked up from it; why is read
    // only when opened is not valid.
    struct Folder {
        qplugin::Descriptor opened;
        std::string why;
    };
    std::map<std::string, Folder> mFolders;
};

} // namespace

bool refusesRunningCode(std::string* why)
{
    if (!isPrivilegedRun())
        return false;
    // Returns true so that each caller can refuse and leave in one statement; why may be null.
    const auto refuse = [&](const std::string& what, const std::string& path, const std::string& reason) {
        if (why)
            *why = "not started: a privileged run runs only code from folders of root's that nobody else can "
                   "change, and " + what + " " + path + " is not: " + reason;
        return true;
    };
    Judge judge;
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    struct stat st {};
    // readlink neither terminates the text nor reports that it was cut, so a result that fills the
    // buffer counts as unreadable. stat follows the link to the running file and gives the numbers
    // to compare.
    if (n <= 0 || std::size_t(n) >= sizeof exe || ::stat("/proc/self/exe", &st) != 0)
        return refuse("the program file", "(/proc/self/exe)", "it cannot be read");
    const std::string program(exe, std::size_t(n));
    const FileId programId{st.st_dev, st.st_ino};
    if (const std::string no = judge.refusal(program, programId); !no.empty())
        return refuse("its program file", program, no);
    for (const Mapped& file : mappedFiles()) {
        // The program file is among the mappings too and has been judged above.
        if (file.id == programId)
            continue;
        if (const std::string no = judge.refusal(file.path, file.id); !no.empty())
            return refuse("the library", file.path, no);
    }
    return false;
}

} // namespace qaccount
