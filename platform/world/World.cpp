#include "platform/world/World.h"

#include "platform/folders/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qworld {

namespace {

std::string variable()
{
    const char* v = std::getenv(kVirtualWorldVariable);
    return v ? std::string(v) : std::string();
}

struct Owner {
    uid_t uid;
    gid_t gid;
};

// An ordinary account trusts only itself. Root works for the account whose home it
// was given: the owner of that folder, and its group.
Owner ownerOfFolders()
{
    const uid_t me = ::geteuid();
    if (me != 0)
        return {me, ::getegid()};
    std::string home;
    if (const char* v = std::getenv("HOME"); v && v[0] == '/')
        home = v;
    else if (const passwd* pw = ::getpwuid(me); pw && pw->pw_dir)
        home = pw->pw_dir;
    struct stat st {};
    if (!home.empty() && ::stat(home.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {st.st_uid, st.st_gid};
    return {me, ::getegid()};
}

// A folder that only its owner, the given account, can change.
bool privateFolderOf(const std::string& dir, uid_t owner)
{
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 0022) == 0;
}

} // namespace

uid_t foldersOwner()
{
    return ownerOfFolders().uid;
}

bool giveToFoldersOwner(const std::string& path)
{
    const Owner owner = ownerOfFolders();
    if (owner.uid == ::geteuid())
        return true;
    return ::lchown(path.c_str(), owner.uid, owner.gid) == 0;
}

bool giveToFoldersOwner(int fd)
{
    const Owner owner = ownerOfFolders();
    if (owner.uid == ::geteuid())
        return true;
    return ::fchown(fd, owner.uid, owner.gid) == 0;
}

void ensurePrivateFolder(const std::string& dir)
{
    const Owner owner = ownerOfFolders();
    if (owner.uid == ::geteuid()) {
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
    } else if (struct stat st {}; ::lstat(dir.c_str(), &st) != 0) {
        // Made under another name and given to the account before it takes its
        // name: a copy of the account's own never meets it as root's.
        std::string name = dir + ".XXXXXX";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
        name = buffer.data();
        if (::lchown(name.c_str(), owner.uid, owner.gid) != 0 || ::rename(name.c_str(), dir.c_str()) != 0) {
            const int error = errno;
            ::rmdir(name.c_str());
            if (error != EEXIST && error != ENOTEMPTY)
                throw std::runtime_error("cannot create " + dir + ": " + std::strerror(error));
        }
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("cannot inspect " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error(dir + " is not a folder");
    if (st.st_uid != owner.uid)
        throw std::runtime_error(dir + " belongs to another user");
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + dir + " private");
}

bool isVirtual()
{
    return !variable().empty();
}

std::string worldFile()
{
    const std::string v = variable();
    return v == "default" ? std::string() : v;
}

std::string runtimeFolder()
{
    const uid_t owner = foldersOwner();
    // A relative value would put the locks wherever the program was started from.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        // Root's own runtime folder is not where the account's copies meet.
        struct stat st {};
        if (owner == ::geteuid() || (::stat(runtime, &st) == 0 && st.st_uid == owner))
            return runtime;
    }
    // The session's folder of the account, which only the system makes.
    if (const std::string session = "/run/user/" + std::to_string(owner); privateFolderOf(session, owner))
        return session;
    // Else one of the account's own folders: nobody else can name it, nor make it first.
    const std::string cache = qfolders::cacheHome();
    if (!qfolders::makeFolders(cache, 0700))
        throw std::runtime_error("cannot create " + cache + ": " + std::strerror(errno));
    const std::string dir = cache + "/quello-runtime";
    ensurePrivateFolder(dir);
    return dir;
}

std::string stateDir()
{
    const std::string base = runtimeFolder();
    const std::string usual = base + "/quello";
    try {
        ensurePrivateFolder(usual);
        return usual;
    } catch (const std::runtime_error& e) {
        // Another account's folder at the usual name (root's, from a run of an older
        // version) stays; the owner's copies, and root's with its folders, all take
        // the same second one.
        const std::string second = usual + "-" + std::to_string(foldersOwner());
        try {
            ensurePrivateFolder(second);
        } catch (const std::runtime_error& again) {
            throw std::runtime_error(std::string(e.what()) + "; nor " + again.what());
        }
        return second;
    }
}

} // namespace qworld
