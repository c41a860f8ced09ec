#pragma once
// The report window in the screenshot mode: a complete results document made
// from plausible readings of an sRGB display, shown on each tab.

#include <QDomDocument>
#include <QString>

#include <memory>

// A results document holding all seven tests.
std::shared_ptr<QDomDocument> SampleRunDocument();

// Shows the report of the sample run on tab `tab` and saves <folder>/<name>.png.
void ShootReportTab(const QString& folder, const char* name, int tab);
