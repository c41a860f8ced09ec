#pragma once
// Whose rights a run's file work has. An ordinary run works with its own. A
// privileged run (root, or a set-user program) started with an ordinary account's
// folders (as `sudo -E` keeps $HOME and the XDG variables) does every read, write
// and creation of a file with that account's rights, so that the kernel, not a check
// made on a name beforehand, refuses what the account may not do (root's files,
// reached through a link, a swapped folder, a bind mount in the account's own
// namespace or /proc/<pid>/root) and makes what it may as the account's own.
//
// The switch is of the file-system ids alone (setfsuid, setfsgid and the groups),
// made by the program's first line, before any thread: every thread made later
// inherits it. The effective ids stay root's: the X server, the buses and the
// colorimeter's device node, opened within WithRunRights, still see root.
//
// This file and RunAccount.cpp are the one place that decides it, by the folders'
// control (FolderControl.h); the code the run is made of (RunningCode.h) and the
// plug-in folder's descriptors (platform/plugin/InstalledCode.h) are the other half
// of "a privileged run takes nothing of another account's".

#include <string>
#include <vector>

#include <sys/types.h>

namespace qaccount {

// The rights of one account, as a thread's file work takes them.
struct Rights {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string name; // from the password database; empty when it has no entry
};

// True when the process runs with more rights than the account that started it, or
// as root.
bool isPrivilegedRun();

// What takeFoldersAccount() decided.
enum class Decision {
    OwnRights,        // an ordinary run, or a privileged one with folders of its own
    AnothersFolders,  // a privileged run that now works with the folders' account's rights
    Refused,          // the run cannot be made safe; the program ends (why in *why)
};

// Decides, once, whose folders the run works in and takes that account's rights for
// the whole process. Called by each program before anything else, while the process
// has one thread. For a set-user program the account is the one that started it.
// For root it is the one account that controls $HOME and the XDG configuration,
// data and cache folders as the run will use them (qaccount::folderControl: every
// step of each path judged by descriptor from "/"), or root itself where every step
// of every one is root's alone. A folder others may change (a name not yet there in
// /tmp, a folder group members may write), folders of two accounts, root's own mixed
// with another account's, a process already running threads, or a switch the
// kernel did not make refuse the run. $XDG_RUNTIME_DIR decides nothing: where the
// account the run works as does not control it alone, it is not used (said once) and
// the run takes a runtime folder of its own. Every privileged run also forgets the
// variables that name places to load code from (QT_PLUGIN_PATH, GTK_MODULES, ...)
// and those the C library drops for set-user programs (LOCPATH, NLSPATH, TZDIR, ...;
// the programs it starts for the user get them back), and one with another
// account's folders takes the toolkit's generic theme, whose plug-in reads no
// settings file of the account's. program names the program in what is said (once,
// on standard error).
Decision takeFoldersAccount(const char* program, std::string* why);

// $XDG_RUNTIME_DIR as takeFoldersAccount() took it: empty where the run does not use
// it. Without a decision (a test, a tool), the variable as it is now.
std::string runtimeVariable();

// True once takeFoldersAccount() switched the run to another account's rights.
bool worksWithAnothersFolders();

// The account whose rights the calling thread's file work has now: its file-system
// user id (the effective user, unless switched).
uid_t filesAccount();
gid_t filesGroup();

// Gives the calling thread, for its life in scope, the file rights of the run's own
// effective user (root), for the files that are the run's and nobody else's: the
// colorimeter's device node. Nothing named by the user's environment or files is
// opened within one. Nests; a no-op where the run has its own rights anyway.
class WithRunRights {
public:
    WithRunRights();
    ~WithRunRights();
    WithRunRights(const WithRunRights&) = delete;
    WithRunRights& operator=(const WithRunRights&) = delete;

private:
    bool mSwitched = false;
};

// Gives the calling thread another account's file rights for its life in scope, as
// takeFoldersAccount() gives them to the whole process: for code that runs on a
// thread of its own in a process that is already threaded (the tests of the file
// layers). Only a thread with root's rights can take them; ok() tells.
class AsAccount {
public:
    explicit AsAccount(const Rights& rights);
    ~AsAccount();
    AsAccount(const AsAccount&) = delete;
    AsAccount& operator=(const AsAccount&) = delete;
    bool ok() const { return mOk; }

private:
    bool mOk = false;
    Rights mBefore;
};

// The rights of uid as the password database gives them (its group and the groups
// it belongs to); fallbackGid where it has no entry.
Rights rightsOf(uid_t uid, gid_t fallbackGid);

// The account takeFoldersAccount() switched to; meaningful while
// worksWithAnothersFolders().
const Rights& foldersAccountRights();

} // namespace qaccount
