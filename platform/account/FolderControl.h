#pragma once
// Who controls a folder's path: every account that could change what the path
// leads to. A privileged run decides whose rights its file work takes by this
// (qaccount::takeFoldersAccount), and every later file operation looks the folders
// up by name again: the judgement is sound only where nobody outside the accounts
// it names can change any step of the path afterwards.
//
// The path is walked from "/" one name at a time, each opened from the folder
// before it (O_PATH, O_NOFOLLOW) and judged by its descriptor, as the kernel would
// walk it: every folder on the way, every link (its own owner, then its target,
// walked in turn) and the end. An account other than root that owns any step
// controls the path. A folder on the way that others may write controls nothing of
// its own where it is sticky (each entry is then its owner's, judged next), and
// leaves the path open to everyone where it is not. A name that is not there is
// judged by the folder that would hold it: whoever may make it there. A file where a
// folder should be ends the path (nothing can be made under it): its owner is named.

#include <map>
#include <string>

#include <sys/types.h>

namespace qaccount {

struct FolderControl {
    // The accounts other than root that own a step, each with the group of the first
    // step it owns.
    std::map<uid_t, gid_t> accounts;
    std::string open;         // non-empty: why accounts not named could change it
    bool exists = false;      // the whole path is there

    // Root's alone: every step root's and closed to everybody else.
    bool rootsAlone() const { return open.empty() && accounts.empty(); }
};

// Judges the absolute path; a relative one is open (it means what the working folder
// makes of it).
FolderControl folderControl(const std::string& path);

} // namespace qaccount
