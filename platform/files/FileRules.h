#pragma once
// The rules every write of the suite's files follows, whichever library writes it:
// where a write through a path lands (a link stays a link), the bits a new file gets
// from the process's creation mask, and whose rights the calling thread's file work
// has. They hold no state of their own (what they answer is the kernel's: the links,
// the mask, the thread's file-system ids), so the platform library and the colour
// engine each compile this file, and the engine needs no library of the platform's.
// The privileged run's decision that sets those ids is made once per process by the
// platform (platform/account/RunAccount.h).

#include <string>

#include <sys/types.h>

namespace qfolders {

// The name a write through path lands at: path itself, or, where path is a
// symbolic link (or a chain of them), the name the last link points at, followed
// as writeFileAtomically follows it. False, with errno, when the chain cannot be
// followed (a loop, a foreign link in a shared sticky folder).
bool linkTarget(const std::string& path, std::string& target);

// The process's file-creation mask, read without changing it (umask() reads it only
// by setting it, and for that moment every thread would create files with a mask of 0).
unsigned fileCreationMask();

} // namespace qfolders

namespace qaccount {

// The account whose rights the calling thread's file work has now: its file-system
// user id (the effective user, unless switched).
uid_t filesAccount();
gid_t filesGroup();

} // namespace qaccount
