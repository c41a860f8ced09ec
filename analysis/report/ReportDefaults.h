#pragma once
// The report window's services as the program runs it: the real section
// builders, the drawn logo and chromaticity chart, and the display under test.
// The main window adds its start page and the share upload.

#include "analysis/report/wndReport.h"

wndReport::Services DefaultReportServices();
