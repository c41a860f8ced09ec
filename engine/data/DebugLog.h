#pragma once

// Diagnostic files of the chart analysis. They go to the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache) under "trelmo/", are created with mode 0600 and
// never follow a symbolic link, so that no other user can plant or read them.

#include <cstdio>
#include <string>

// Opens (creates or empties) the named diagnostic file for writing; null when there is
// no cache folder or the file cannot be created. The caller closes it.
FILE* OpenDebugLog(const char* name);
// Full path the file of that name would have; empty when there is no cache folder.
std::string DebugLogPath(const char* name);
