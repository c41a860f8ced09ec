#pragma once
// What a privileged run (root, or a set-user program) runs: its own program file
// and every file mapped into the process when main starts (the shared objects the
// loader took, a preloaded one included). Each must be the file its path leads to
// from "/" when every folder on the way and the file itself belong to root (or the
// effective user) and nobody else can change them, as the plug-ins are judged
// (platform/plugin/InstalledCode.h). A program file in another account's folder (a
// hard link of root's program there, say) is refused too: the programs take their
// resources and plug-ins from beside it.
//
// The loader has run every library's constructors by then; that nothing of another
// account's gets that far is the build's part: every search path it writes is an
// absolute folder of the build or of the installed prefix.

#include <string>

namespace qaccount {

// True when a privileged run runs code it must not: the file and why are in *why.
// An ordinary run judges nothing. Called first thing in each program's main, while
// the process has one thread.
bool refusesRunningCode(std::string* why);

} // namespace qaccount
