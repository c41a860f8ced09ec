#pragma once
// A whole report rendered from a results document, as the screenshot mode keeps
// it: every page of the combined document as a PNG and the document as a PDF.

#include <QString>

class QDomDocument;

// Fills a report from the results document with the section builders and writes
// <folder>/<name>-<page>.png (pages from 1) and <folder>/<name>.pdf. Answers the
// number of pages written; 0 when the document could not be read or the files
// not be written.
int SaveReportPages(const QDomDocument& results, const QString& folder, const QString& name);
