#pragma once
// Where a privileged run (root, or a set-user program) may take code from: a file
// that, with every folder above it, belongs to the effective user (or root) and that
// nobody else can change, nor swap for another by renaming a folder on its path. A
// folder in the user's home is none of that, whatever the environment names.

#include <string>

namespace qplugin {

// True when the process runs with more rights than the account that started it, or
// as root.
bool isPrivilegedRun();

// True when path (after its links) and each folder above it is owned by the
// effective user or root and writable by nobody else (a sticky folder such as /tmp
// only keeps what is in it from others: it passes). A path where nothing is yet is
// judged by the nearest folder above it that is there. Else false, with the first
// path that fails and why in *why.
bool isTrustedPath(const std::string& path, std::string* why = nullptr);

} // namespace qplugin
