#pragma once
// The display database, write side: at every start the display-analysis program
// re-reads its database folder, refreshes the record of every active display
// from the display's calibration object and from the system, and writes each of
// those records to its file, <computer>_<display name>_Information.xml.

#include "shared/displays/DisplayInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace DisplayInfo {

// Reads the folder and links the tracker's displays (UpdateGammaObjects), then
// UpdateRecord and WriteRecord for each display of the tracker. A record written to
// another file than the one it was read from (its display's name or id changed)
// leaves no copy behind: the old file goes, where it can, once no display's record
// was written to it.
void WriteDatabase(const QString& company, const QString& program, DisplayTracker& tracker);

// Creates (first time) or refreshes the display's record in memory.
void UpdateRecord(DisplayObject& display);

// Writes the display's record to its file in the program's database folder; the
// file is replaced whole or not at all. writtenPath, when given, gets the file's
// path once it is written.
void WriteRecord(const QString& company, const QString& program, DisplayObject& display,
                 QString* writtenPath = nullptr);

// The record as a document: root "DisplayInformation" with the attribute
// "DisplayName", one "Record" with the attribute "DateTime" and an element per
// key. Answers 0.
int WriteFields(const Record& record, QByteArray& document, const QString& displayName);

// UpdateGammaObjects on this program's own database folder.
void UpdateGammaObjects(DisplayTracker& tracker);

// The moment the writer stamps records with (the suite's clock), and its short
// date and time forms in the user's locale.
QDateTime WriteTime();
QString ShortDate(const QDateTime& moment);
QString ShortTime(const QDateTime& moment);

} // namespace DisplayInfo
