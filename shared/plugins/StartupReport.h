#pragma once
// The start-up both programs share until their windows take over: load the
// suite's plug-ins and name the displays the program will work with.

namespace quello {

// Prints what was loaded and which displays were found; answers the program's
// exit status (0 when every plug-in loaded).
int runStartupReport();

} // namespace quello
