#pragma once
// Puts the report window behind the main window's report hand-off: the run's
// document and Show Previous reach wndReport, and closing the report returns the
// main window to its start page.

// Installs the report window with the program's services. Call once at start-up,
// after the main window exists.
void InstallReportWindow();
