#include "platform/world/World.h"

#include "platform/account/FolderControl.h"
#include "platform/account/RunAccount.h"
#include "platform/folders/Folders.h"
#include "platform/launch/UserEnvironment.h"
#include "platform/plugin/InstalledCode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    // A relative value would put the locks wherever the program was started from; a
    // folder of another account's (root's own, where the run works as the account)
    // is not where the account's copies meet.
    if (const std::string runtime = qaccount::runtimeVariable(); !runtime.empty() && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner)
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

namespace {

// What the toolkit asks of a runtime folder: a folder, not a link, of the effective
// user's, with mode 0700.
bool toolkitTakes(const std::string& dir)
{
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0777) == 0700;
}

// A folder of root's made for this run alone (releaseToolkitRuntimeFolder removes it).
std::string gMadeForTheToolkit;

// A folder of root's own for the toolkit of a run that works as another account,
// where the account's file rights still reach it (the toolkit looks at it with them):
// root's session folder, else one made for the run in /run, which only root may
// write, else in /tmp; a fresh name either way, of root's alone from "/". Empty where
// none can be had.
std::string rootsOwnRuntimeFolder()
{
    std::string chosen;
    {
        const qaccount::WithRunRights asRoot;
        if (const std::string session = "/run/user/" + std::to_string(::geteuid());
            toolkitTakes(session) && qaccount::folderControl(session).rootsAlone()) {
            chosen = session;
        } else {
            for (const char* shared : {"/run", "/tmp"}) {
                std::string pattern = std::string(shared) + "/quello-toolkit-XXXXXX";
                if (::mkdtemp(pattern.data())) {
                    gMadeForTheToolkit = pattern;
                    chosen = pattern;
                    break;
                }
            }
        }
        if (chosen.empty() || !toolkitTakes(chosen) || !qaccount::folderControl(chosen).rootsAlone())
            return {};
    }
    // With the account's rights, as the toolkit will look.
    struct stat st {};
    return ::lstat(chosen.c_str(), &st) == 0 ? chosen : std::string();
}

} // namespace

void giveToolkitRuntimeFolder()
{
    std::string folder;
    try {
        if (qaccount::worksWithAnothersFolders()) {
            folder = rootsOwnRuntimeFolder();
        } else {
            folder = runtimeFolder();
            if (!toolkitTakes(folder))
                folder = stateDir();
            if (!toolkitTakes(folder))
                folder.clear();
        }
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "quello: no runtime folder for the toolkit: %s\n", e.what());
        return;
    }
    if (folder.empty()) {
        std::fprintf(stderr, "quello: no runtime folder of %s own for the toolkit\n",
                     qaccount::worksWithAnothersFolders() ? "root's" : "the account's");
        return;
    }
    qlaunch::setOwnVariable("XDG_RUNTIME_DIR", folder.c_str());
}

void releaseToolkitRuntimeFolder()
{
    if (gMadeForTheToolkit.empty())
        return;
    const qaccount::WithRunRights asRoot;
    std::error_code ignored;
    std::filesystem::remove_all(gMadeForTheToolkit, ignored);
    gMadeForTheToolkit.clear();
}

} // namespace qworld
