#include "platform/account/RunAccount.h"

#include "platform/launch/UserEnvironment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qaccount {

namespace {

// The process's decision, made once by takeFoldersAccount() before any thread.
struct Taken {
    bool anothers = false;
    Rights account;   // whose rights the files have
    Rights run;       // the run's own (root's), for WithRunRights
};
Taken gTaken;

thread_local int tRunRightsDepth = 0;

// The calling thread's file-system ids: setfsuid() answers the old id, and an id of
// -1 changes nothing.
uid_t currentFsuid() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }
gid_t currentFsgid() { return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))); }

std::vector<gid_t> currentGroups()
{
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0 && ::getgroups(n, groups.data()) != n)
        groups.clear();
    return groups;
}

// The calling thread alone takes the rights: the system call, not glibc's setgroups,
// which would give every thread of the process the groups. The groups go first and
// come back last: changing them needs the rights the file ids give up.
bool applyToThisThread(const Rights& rights)
{
    if (::syscall(SYS_setgroups, rights.groups.size(), rights.groups.data()) != 0)
        return false;
    ::setfsgid(rights.gid);
    ::setfsuid(rights.uid);
    return currentFsuid() == rights.uid && currentFsgid() == rights.gid;
}

int threadCount()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[8192];
    ssize_t n;
    do
        n = ::read(fd, buf, sizeof buf - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return -1;
    buf[n] = '\0';
    const char* at = std::strstr(buf, "\nThreads:");
    return at ? std::atoi(at + 9) : -1;
}

// The owner of the folder a variable names, or, where nothing is there yet, of the
// nearest folder above it that is: who could make it. Looked at once; nothing is
// decided by it but whose rights the run's files get, and the kernel judges those.
struct FolderOwner {
    bool known = false;
    uid_t uid = 0;
    gid_t gid = 0;
};
FolderOwner ownerOf(std::string path)
{
    while (!path.empty()) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            const bool seen = ::fstat(fd, &st) == 0;
            ::close(fd);
            return seen ? FolderOwner{true, st.st_uid, st.st_gid} : FolderOwner{};
        }
        if (errno != ENOENT || path == "/")
            return {};
        const std::size_t end = path.find_last_not_of('/');
        const std::size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
        if (slash == std::string::npos)
            return {};
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return {};
}

std::string homeOfRoot()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// The variables that name places code is loaded from (the toolkit's plug-ins, GTK's
// and GIO's modules, the GL and Vulkan drivers, character-set converters): as the
// dynamic loader ignores LD_LIBRARY_PATH for a set-user program, a privileged run
// ignores them. The programs it starts for the user get them back.
constexpr const char* kCodeLocations[] = {
    "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML2_IMPORT_PATH", "QML_IMPORT_PATH",
    "GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_EXE_PREFIX", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR", "GCONV_PATH", "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0",
    "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES", "VK_ICD_FILENAMES", "VK_LAYER_PATH",
};

// Forgets the code locations of the environment, saying once which were set. With
// another account's folders the toolkit's theme is its own generic one too: a
// desktop's theme plug-in loads the modules that account's settings files name.
void forgetCodeLocations(const char* program, bool anothersFolders)
{
    std::string ignored;
    for (const char* variable : kCodeLocations) {
        if (const char* value = std::getenv(variable); value && *value)
            ignored += ignored.empty() ? variable : std::string(", ") + variable;
        qlaunch::unsetOwnVariable(variable);
    }
    if (anothersFolders) {
        if (const char* theme = std::getenv("QT_QPA_PLATFORMTHEME"); theme && *theme && std::strcmp(theme, "generic"))
            ignored += ignored.empty() ? "QT_QPA_PLATFORMTHEME" : ", QT_QPA_PLATFORMTHEME";
        qlaunch::setOwnVariable("QT_QPA_PLATFORMTHEME", "generic");
    }
    if (!ignored.empty())
        std::fprintf(stderr, "%s: %s not used in a privileged run: code is loaded only from the system's folders and the "
                             "suite's installed ones.\n",
                     program, ignored.c_str());
}

} // namespace

bool isPrivilegedRun()
{
    return ::geteuid() == 0 || ::geteuid() != ::getuid();
}

Rights rightsOf(uid_t uid, gid_t fallbackGid)
{
    Rights rights;
    rights.uid = uid;
    rights.gid = fallbackGid;
    rights.groups = {fallbackGid};
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return rights;
    rights.name = found->pw_name;
    rights.gid = found->pw_gid;
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    rights.groups = groups.empty() ? std::vector<gid_t>{found->pw_gid} : groups;
    return rights;
}

Decision takeFoldersAccount(const char* program, std::string* why)
{
    const auto refuse = [&](const std::string& what) {
        if (why)
            *why = what;
        return Decision::Refused;
    };
    if (!isPrivilegedRun())
        return Decision::OwnRights;
    Rights account;
    std::string whose;
    if (::geteuid() != ::getuid()) {
        // A set-user program works in the folders of whoever started it.
        account.uid = ::getuid();
        account.gid = ::getgid();
        account.groups = currentGroups();
        if (const passwd* pw = ::getpwuid(account.uid); pw && pw->pw_name)
            account.name = pw->pw_name;
        whose = "the account that started it";
    } else {
        // Root: the other account that owns any of the folders it was given.
        std::set<uid_t> others;
        FolderOwner owner;
        std::string named;
        const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
        for (const char* variable : variables) {
            const char* value = std::getenv(variable);
            std::string path = value && value[0] == '/' ? std::string(value) : std::string();
            if (path.empty() && std::strcmp(variable, "HOME") == 0)
                path = homeOfRoot();
            if (path.empty())
                continue;
            const FolderOwner found = ownerOf(path);
            if (!found.known || found.uid == 0)
                continue;
            if (others.insert(found.uid).second) {
                if (!named.empty())
                    named += ", ";
                named += "$" + std::string(variable) + " " + path + " of uid " + std::to_string(found.uid);
            }
            if (!owner.known)
                owner = found;
        }
        if (others.empty()) {
            forgetCodeLocations(program, false);
            return Decision::OwnRights;
        }
        if (others.size() > 1)
            return refuse(std::string("run as root with the folders of more than one account (") + named +
                          "): run it as one of them, or with root's own folders");
        account = rightsOf(owner.uid, owner.gid);
        whose = "the folders' owner";
    }
    if (const int threads = threadCount(); threads != 1)
        return refuse("cannot take the rights of " + whose + " for its files: the process already runs " +
                      std::to_string(threads) + " threads");
    Rights run;
    run.uid = ::geteuid();
    run.gid = ::getegid();
    run.groups = currentGroups();
    if (!applyToThisThread(account)) {
        const int error = errno;
        applyToThisThread(run);
        return refuse("cannot take the rights of " + whose + " (uid " + std::to_string(account.uid) +
                      ") for its files: " + std::strerror(error));
    }
    gTaken.anothers = true;
    gTaken.account = account;
    gTaken.run = run;
    forgetCodeLocations(program, true);
    std::fprintf(stderr, "%s runs with more rights than the account whose folders it was given: it reads and writes "
                         "files with the rights of %s%s(uid %u).\n",
                 program, account.name.c_str(), account.name.empty() ? "" : " ", unsigned(account.uid));
    return Decision::AnothersFolders;
}

bool worksWithAnothersFolders()
{
    return gTaken.anothers;
}

const Rights& foldersAccountRights()
{
    return gTaken.account;
}

uid_t filesAccount()
{
    return currentFsuid();
}

gid_t filesGroup()
{
    return currentFsgid();
}

WithRunRights::WithRunRights()
{
    if (!gTaken.anothers || tRunRightsDepth++ > 0)
        return;
    mSwitched = applyToThisThread(gTaken.run);
}

WithRunRights::~WithRunRights()
{
    if (!gTaken.anothers)
        return;
    if (--tRunRightsDepth == 0 && mSwitched && !applyToThisThread(gTaken.account)) {
        // Left with root's rights, the thread would do the account's file work as root.
        std::fprintf(stderr, "cannot give the files' rights back to uid %u: %s\n", unsigned(gTaken.account.uid),
                     std::strerror(errno));
        std::abort();
    }
}

AsAccount::AsAccount(const Rights& rights)
{
    mBefore.uid = currentFsuid();
    mBefore.gid = currentFsgid();
    mBefore.groups = currentGroups();
    mOk = applyToThisThread(rights);
    if (!mOk)
        applyToThisThread(mBefore);
}

AsAccount::~AsAccount()
{
    if (mOk && !applyToThisThread(mBefore)) {
        std::fprintf(stderr, "cannot give the files' rights back to uid %u: %s\n", unsigned(mBefore.uid),
                     std::strerror(errno));
        std::abort();
    }
}

} // namespace qaccount
