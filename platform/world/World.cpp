#include "platform/world/World.h"

#include "platform/account/RunAccount.h"
#include "platform/folders/Folders.h"
#include "platform/plugin/InstalledCode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qworld {

namespace {

std::string variable()
{
    const char* v = std::getenv(kVirtualWorldVariable);
    return v ? std::string(v) : std::string();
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
    return qaccount::filesAccount();
}

void ensurePrivateFolder(const std::string& dir)
{
    const uid_t owner = foldersOwner();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + dir + ": " + std::strerror(errno));
    // Judged and made private through one descriptor: a link or another folder put in
    // its place after the check is never the one changed.
    // O_PATH: a folder its owner shut even to itself is still opened, and opened up to
    // its owner alone again.
    const qplugin::Descriptor folder(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        throw std::runtime_error(errno == ELOOP || errno == ENOTDIR ? dir + " is not a folder"
                                                                    : "cannot inspect " + dir + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0)
        throw std::runtime_error("cannot inspect " + dir + ": " + std::strerror(errno));
    if (st.st_uid != owner)
        throw std::runtime_error(dir + " belongs to another user");
    if ((st.st_mode & 0777) != 0700 && ::chmod(qplugin::descriptorPath(folder).c_str(), 0700) != 0)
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
