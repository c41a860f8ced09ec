#pragma once
// The companion program of the utility.
//
// The companion program is not part of this suite: its path is the setting
// "CompanionProgram", empty by default, and with none nothing is ended or
// started. At start-up a running copy of it that belongs to this user (its
// executable is that very file) is asked to end with SIGTERM, killed when it has
// not ended within a short grace period, then the companion is started again with
// the one argument "productLine=Quello", through an argument vector.

#include <QString>

#include <sys/types.h>

#include <optional>

class Preferences;

namespace statusmenu {

inline constexpr const char* kCompanionProgramKey = "CompanionProgram";

// The first process of this user whose executable is the file at path; none
// when there is none. The calling process itself never counts.
std::optional<pid_t> FindOwnProcessOf(const QString& path);

// Sends SIGTERM to pid, which runs the file at path, and waits (through the
// suite's clock) for it to end; after the grace period it is killed, and waited
// for again, at most 10 s. A pid that no longer runs the file is left alone.
void EndProcess(pid_t pid, const QString& path);

// UtilityApp.DoLaunchTovrel. True when the companion was started.
bool DoLaunchCompanion(Preferences& settings);

} // namespace statusmenu
