#pragma once
// Where the installed suite keeps its files beside its programs. The programs sit
// together in one folder (bin/ of the installation, and of the build tree, which
// mirrors it); the utility's support files lie beneath that same folder:
//
//   bin/QuelloTarsel, bin/QuelloUtility
//   bin/Support/Resources/Defs        the colour-space profiles of the 3D-LUT export
//
// Every reader of these folders asks here, so that a program never looks for them
// anywhere else.

#include <string>

namespace qfolders {

// The folder that holds the running program; "" when it cannot be told.
std::string runningProgramFolder();

// "<programFolder>/Support", ".../Support/Resources" and ".../Support/Resources/Defs";
// "" for an empty program folder.
std::string supportFolder(const std::string& programFolder);
std::string supportResourcesFolder(const std::string& programFolder);
std::string workingSpacesFolder(const std::string& programFolder);

} // namespace qfolders
