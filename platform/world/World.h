#pragma once
// Which world the process lives in: the real machine (X11 displays, XDG colour
// folders, USB colorimeters) or the virtual world (virtual displays with a panel
// model and simulated colorimeters). One environment variable decides, for the
// whole process and every process it starts; nothing switches on its own.
//
// Here too: whose folders the process works in, and the one runtime folder of the
// suite (locks, the second-start socket, the virtual world's live state).

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace qworld {

// The variable that selects the virtual world. Its value is "default" for the
// built-in world, or the path of a world file.
inline constexpr const char* kVirtualWorldVariable = "QUELLO_VIRTUAL_WORLD";

// True when QUELLO_VIRTUAL_WORLD is set and not empty.
bool isVirtual();

// The world file named by the variable; empty for the built-in world or the real one.
std::string worldFile();
// A world file is a few kilobytes of JSON; a larger one is refused as unreadable.
inline constexpr std::size_t kMaxWorldFileBytes = 4 * 1024 * 1024;

// The account whose folders the process works in: the one whose rights the
// calling thread's file work has (qaccount::filesAccount): the effective user, or
// for a privileged run with another account's folders that account, whose rights
// then make everything the run makes in them the account's own.
uid_t foldersOwner();

// The runtime folder: $XDG_RUNTIME_DIR as the run took it (qaccount::runtimeVariable:
// absolute, and a folder of the owner's); else /run/user/<owner> when it is the
// owner's private folder; else "quello-runtime" in the owner's cache folder. Never
// a fixed name in a shared folder such as /tmp, which any account could make
// first. Throws std::runtime_error when the fallback cannot be had safely.
std::string runtimeFolder();

// A per-user folder (mode 0700, owned by foldersOwner()) in the runtime folder that
// holds the live state of the virtual world, the named-mutex lock files and the
// utility's second-start socket: "quello", or "quello-<uid>" where another account
// left "quello" as its own (a run as root of an older version). Created on first
// use; throws std::runtime_error when neither can be had safely.
std::string stateDir();

// Gives the toolkit, before the application object, a runtime folder it accepts
// (owned by the effective user, mode 0700) as $XDG_RUNTIME_DIR, so that it never
// makes runtime-<account> of its own in the temporary folder: the runtime folder
// where it passes, else the suite's private folder in it; in a run with another
// account's folders, whose runtime folder is that account's, a folder of root's
// own that the account's file rights reach (/run/user/0, else one made for the run
// in /run, else in /tmp), made with root's rights. The suite's own code keeps using
// runtimeFolder(); the programs started for the user get the user's value back.
void giveToolkitRuntimeFolder();
// Removes the folder giveToolkitRuntimeFolder() made for the run, at its end.
void releaseToolkitRuntimeFolder();

// Creates dir with mode 0700 when missing and checks that it is a real folder of
// foldersOwner() that nobody else can write into; throws std::runtime_error otherwise.
void ensurePrivateFolder(const std::string& dir);

} // namespace qworld
