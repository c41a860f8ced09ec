#pragma once
// The per-user folders of the suite, after the XDG base-directory rules: each
// comes from its environment variable when that holds an absolute path, else
// from the default under $HOME. Tests point the variables at temporary folders.
// Nothing here creates a folder unless the function says so.

#include "platform/files/FileRules.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qfolders {

std::string homeFolder();        // $HOME, else the password database
std::string configHome();        // $XDG_CONFIG_HOME or ~/.config
std::string dataHome();          // $XDG_DATA_HOME or ~/.local/share
std::string cacheHome();         // $XDG_CACHE_HOME or ~/.cache
// The suite's runtime folder, as qworld::runtimeFolder() decides it.
std::string runtimeFolder();

// "<configHome>/<maker>/<program>", created (0700 for the new parts).
std::string preferencesFolder(std::string_view maker, std::string_view program);
// "<dataHome>/<maker>/<program>", created.
std::string userDataFolder(std::string_view maker, std::string_view program);
// "<cacheHome>/<maker>/<program>", created.
std::string cacheFolder(std::string_view maker, std::string_view program);

// Creates a folder and its missing parents (new ones with mode); true when it
// exists as a folder afterwards.
bool makeFolders(const std::string& path, unsigned mode = 0700);

// Replaces the file at path with bytes so that readers see the old content or
// the new one, never a part: writes a temporary file in the same folder, syncs
// it, renames it over path and syncs the folder. Where path is a symbolic link (or
// a chain of links) the file the last link names is replaced, beside itself, and
// the link stays; a dangling link gets its file where it points, when that folder
// exists. A device, a FIFO, a socket or a folder in the target's place is refused. The file gets mode (before
// the umask), or with kKeepMode the permissions of the file it replaces (0666
// less the umask for a new file). Answers false and leaves the old file untouched
// on failure; the reason, with the path and the system's own words ("cannot write
// /x/y: No space left on device"), is in *error when given.
inline constexpr unsigned kKeepMode = ~0u;
bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644,
                         std::string* error = nullptr);
// The same, for a caller that reports where it failed: the step and the system's
// error number (errno) are set on failure as well.
enum class WriteStep { Create, Write, Flush, Rename };
struct WriteFailure {
    WriteStep step = WriteStep::Create;
    int error = 0;        // errno
    std::string reason;   // as *error above
    std::string cause;    // the reason alone, without the path ("No space left on device")
    std::string folder;   // the folder that refused the new file, where that was the failure (through
                          // a link, another folder than the path's own)
};
bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, WriteFailure& failure);

// linkTarget and fileCreationMask: platform/files/FileRules.h.

// Opens path as open(2) does (flags and mode as there), retried when a signal
// interrupts it. A privileged run with another account's folders does it with that
// account's rights (qaccount::takeFoldersAccount): the kernel refuses what the
// account may not open and makes a new file the account's.
int openUserFile(const std::string& path, int flags, unsigned mode = 0600);

// Makes a new file at path (never replacing anything there, nor following a link)
// with exactly mode, whatever the umask, and bytes in it; on failure nothing is left
// and the reason, with the path, is in *error when given.
bool writeNewFile(const std::string& path, std::string_view bytes, unsigned mode, std::string* error = nullptr);

// The whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes);

// Reading a file from a folder the user or other programs can write. The file is
// opened without blocking (O_NONBLOCK, so a FIFO or device never hangs the
// caller), checked with fstat to be a regular file, and read up to maxBytes.
enum class UserFileStatus {
    Ok,
    NotFound,      // no such file
    NotRegular,    // a folder, FIFO, socket or device
    SymbolicLink,  // a final symbolic link while followLinks is false (or a link loop)
    TooLarge,      // larger than maxBytes
    Unreadable,    // permission or I/O error
};
struct UserFile {
    UserFileStatus status = UserFileStatus::Unreadable;
    std::string bytes;   // the content when status is Ok
    std::string message; // a readable reason when it is not
    bool ok() const { return status == UserFileStatus::Ok; }
};
UserFile readUserFile(const std::string& path, std::size_t maxBytes, bool followLinks = true);
// The status as a short English text ("not a regular file", ...).
const char* userFileStatusText(UserFileStatus status);

} // namespace qfolders
