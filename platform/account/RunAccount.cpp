#include "platform/account/RunAccount.h"

#include "platform/account/FolderControl.h"
#include "platform/folders/Folders.h"
#include "platform/launch/UserEnvironment.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <utility>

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
    bool decided = false;
    bool anothers = false;
    std::string runtime; // $XDG_RUNTIME_DIR as the decision took it: empty where it is not used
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

// The variables that name places code is loaded from (the toolkit's plug-ins, GTK's
// and GIO's modules, the GL and Vulkan drivers), and those the C library itself
// drops for a set-user program (the loader's, the locale, message catalogue, time
// zone and character-set converter folders, the resolver's files, malloc's trace
// file, the temporary folder): as the dynamic loader ignores LD_LIBRARY_PATH for a
// set-user program, a privileged run ignores them all. The programs it starts for
// the user get them back.
constexpr const char* kCodeLocations[] = {
    "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QML2_IMPORT_PATH", "QML_IMPORT_PATH",
    "GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_EXE_PREFIX", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR", "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0",
    "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "LIBGL_DRIVERS_PATH", "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES", "VK_ICD_FILENAMES", "VK_LAYER_PATH",
    // The C library's own list for set-user programs.
    "GCONV_PATH", "GETCONF_DIR", "GLIBC_TUNABLES", "HOSTALIASES", "LD_AUDIT", "LD_DEBUG", "LD_DEBUG_OUTPUT",
    "LD_DYNAMIC_WEAK", "LD_HWCAP_MASK", "LD_LIBRARY_PATH", "LD_ORIGIN_PATH", "LD_PRELOAD", "LD_PROFILE",
    "LD_SHOW_AUXV", "LD_USE_LOAD_BIAS", "LOCALDOMAIN", "LOCPATH", "MALLOC_TRACE", "NIS_PATH", "NLSPATH",
    "RESOLV_HOST_CONF", "RES_OPTIONS", "TMPDIR", "TZDIR",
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

namespace {

// One of the folders a run works in, as the run will use it.
struct RunFolder {
    const char* variable;
    std::string path;
    FolderControl control;
};

std::string described(const RunFolder& folder)
{
    return "$" + std::string(folder.variable) + " " + folder.path;
}

std::string accountNamed(uid_t uid)
{
    const Rights rights = rightsOf(uid, 0);
    return rights.name.empty() ? "uid " + std::to_string(uid) : rights.name + " (uid " + std::to_string(uid) + ")";
}

// Root's choice among the folders it was given: the one account that controls them
// all, root's own rights where every step of every one is root's alone, else a
// refusal that names what stands in the way.
std::optional<std::pair<uid_t, gid_t>> accountOfRootsFolders(const std::vector<RunFolder>& folders,
                                                            std::string* refused)
{
    std::map<uid_t, gid_t> accounts;
    std::string named;
    const RunFolder* rootsAlone = nullptr;
    for (const RunFolder& folder : folders) {
        if (!folder.control.open.empty()) {
            *refused = "run as root with a folder that other accounts may change (" + described(folder) + ": " +
                       folder.control.open + "): run it with folders that one account alone controls";
            return std::nullopt;
        }
        if (folder.control.accounts.empty() && !rootsAlone)
            rootsAlone = &folder;
        for (const auto& [uid, gid] : folder.control.accounts)
            if (accounts.emplace(uid, gid).second)
                named += (named.empty() ? "" : ", ") + described(folder) + " of " + accountNamed(uid);
    }
    if (accounts.size() > 1) {
        *refused = "run as root with the folders of more than one account (" + named +
                   "): run it as one of them, or with root's own folders";
        return std::nullopt;
    }
    if (accounts.empty())
        return std::pair<uid_t, gid_t>(0, 0);
    if (rootsAlone) {
        *refused = "run as root with root's own folders and another account's (" + described(*rootsAlone) +
                   " of root, " + named + "): run it with one account's folders";
        return std::nullopt;
    }
    return *accounts.begin();
}

// The runtime folder the run was given is used where the account whose rights its
// files take controls it alone (root's own, for a run with root's folders); else the
// run takes one of its own, as the toolkit does, and says so once.
void judgeRuntimeVariable(const char* program, uid_t account)
{
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (!value || !*value)
        return;
    const FolderControl control = folderControl(value);
    std::string why;
    if (!control.open.empty())
        why = control.open;
    else if (!control.exists)
        why = "it is not there";
    else if (account == 0 ? !control.accounts.empty()
                          : control.accounts.size() != 1 || control.accounts.begin()->first != account)
        why = "it is " +
              (control.accounts.empty() ? std::string("root's") : accountNamed(control.accounts.begin()->first)) +
              (control.accounts.size() > 1 ? " and others'" : "") + ", and the run works in " +
              (account == 0 ? std::string("root's own folders") : accountNamed(account) + "'s");
    if (why.empty()) {
        gTaken.runtime = value;
        return;
    }
    std::fprintf(stderr, "%s: $XDG_RUNTIME_DIR %s is not used (%s): the run takes a runtime folder of its own.\n",
                 program, value, why.c_str());
    qlaunch::unsetOwnVariable("XDG_RUNTIME_DIR");
}

} // namespace

Decision takeFoldersAccount(const char* program, std::string* why)
{
    const auto refuse = [&](const std::string& what) {
        if (why)
            *why = what;
        return Decision::Refused;
    };
    gTaken.decided = true;
    if (!isPrivilegedRun()) {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            gTaken.runtime = runtime;
        return Decision::OwnRights;
    }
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
        // Root: the account that controls every folder it was given, judged step by
        // step from "/" as the run will use them. The runtime folder decides nothing.
        std::vector<RunFolder> folders{{"HOME", qfolders::homeFolder(), {}},
                                       {"XDG_CONFIG_HOME", qfolders::configHome(), {}},
                                       {"XDG_DATA_HOME", qfolders::dataHome(), {}},
                                       {"XDG_CACHE_HOME", qfolders::cacheHome(), {}}};
        for (RunFolder& folder : folders)
            folder.control = folderControl(folder.path);
        std::string refused;
        const auto owner = accountOfRootsFolders(folders, &refused);
        if (!owner)
            return refuse(refused);
        if (owner->first == 0) {
            judgeRuntimeVariable(program, 0);
            forgetCodeLocations(program, false);
            return Decision::OwnRights;
        }
        account = rightsOf(owner->first, owner->second);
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
    judgeRuntimeVariable(program, account.uid);
    forgetCodeLocations(program, true);
    std::fprintf(stderr, "%s runs with more rights than the account whose folders it was given: it reads and writes "
                         "files with the rights of %s%s(uid %u).\n",
                 program, account.name.c_str(), account.name.empty() ? "" : " ", unsigned(account.uid));
    return Decision::AnothersFolders;
}

std::string runtimeVariable()
{
    if (gTaken.decided)
        return gTaken.runtime;
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return value ? value : "";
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
