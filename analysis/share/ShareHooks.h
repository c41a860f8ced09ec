#pragma once
// Puts the error report and the share upload into the program: the readable
// stack, the writing and sending of the error report, the share record of a
// saved run and the stop of running uploads at quit. Called once at start-up,
// after the plug-in services exist.

class QDomDocument;

namespace ShareInfo {

void InstallShareHooks();

// Writes and sends the share record of a saved run when sharing is allowed.
void ShareRun(const QDomDocument& results);

} // namespace ShareInfo
