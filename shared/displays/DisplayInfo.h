#pragma once
// The display database, read side: one record per display, kept as one small XML
// file per display in the program's database folder
// <Preferences>/<company>/<program>/DisplayInformation[_ARM]. Reading loads every
// record file of the folder into the record table; linking gives each display
// object the position of its record (mDI_Index) and copies the record's display
// facts into it. The table and its count live for the program's run and are used
// from the main thread only.

#include "shared/xml/CaseBlindDictionary.h"
#include "shared/displays/DisplayObject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quello {
struct XmlNode;
}

namespace DisplayInfo {

// Keys are the files' element names, compared without regard to letter case.
using Record = quello::CaseBlindDictionary<QString>;

// The most records one read keeps. The table itself grows as records are added.
inline constexpr std::int64_t kMaxDisplayInfoRecords = 1024;

// The record table: positions 0 .. numRecords - 1 hold the records of the last
// read, in reading order, followed by those the writer added since.
extern std::vector<Record> DisplayInfoDB;
extern std::int64_t numRecords;

// The path of the file the record at that position was read from; empty for a
// record the writer added since the last read.
QString RecordFile(std::int64_t index);

// "DisplayInformation_ARM" on an Arm processor or when translated there,
// "DisplayInformation" otherwise.
QString DatabaseFolderName();
// The database folder of a program; empty when no folder could be had.
QString DatabaseFolder(const QString& company, const QString& program);

// Replaces the table with the records of the program's database folder. Files
// whose names end in ".xml" (any letter case) are read; one that can't be read is
// renamed, its first ".xml" becoming ".BAD".
void ReadDatabase(const QString& company, const QString& program);

// Fills the record from one file: 0 when read, else an error code (a message has
// then been shown). Never throws.
std::int64_t ReadRecord(const QString& path, Record& record);
// The same from the file's bytes; name is the file name the messages show.
std::int64_t ReadRecordBytes(const QByteArray& bytes, const QString& name, Record& record);

// Adds the text of every element below the node to the record, keyed by the
// element's name, however deeply it is nested.
void ReadFields(Record& record, const quello::XmlNode& node);

// A key of the display's record, or the default when the record lacks it;
// "DisplayInfo.GetValue" for a display without a record.
QString GetValue(DisplayObject& display, const QString& key, const QString& defaultValue = QString());
// Sets a key of the display's record in memory only.
void SetValue(DisplayObject& display, const QString& key, const QString& value);

// The part after the name's last "-" when it is a number, else "".
QString GetSequence(const QString& name);

// The name the record keeps under "DisplayName": the make, then the model with
// the display's sequence number where the system's name is a generic one.
QString ComposedDisplayName(std::uint32_t displayId);

// The key under which a record keeps the "DisplayNameUser" text the program
// itself wrote there last; a "DisplayNameUser" that differs from it is the user's.
// Readers that don't know the key pass it over.
inline constexpr const char* kWrittenNameKey = "DisplayNameUserWritten";

// Whether a record's "DisplayNameUser" is the program's own to change: an empty
// one, the no-record text, or the very text the program wrote (written, from the
// record's kWrittenNameKey). A record without that key (an earlier version's)
// holds the program's name only where it is the display's composed name now;
// any other name, also one that looks like an automatic one, is the user's.
bool IsProgramsName(std::uint32_t displayId, const QString& keptName, const std::optional<QString>& written);

// The name both programs show for an active display (the analysis program's
// display list, the profile browser's title): the name the user gave it, kept in
// its record under "DisplayNameUser"; else its composed name, numbered in the
// displays' naming order (quello::SortInNamingOrder), or for a display that names
// itself nowhere its connector (DeviceSupport::NamelessDisplayConnector).
QString ShownDisplayName(std::uint32_t displayId, const QString& keptName, const std::optional<QString>& written);
// The same from the display's record (as for a name never kept, without one).
QString ShownDisplayName(DisplayObject& display);

// The display's monitor type from its display type and technology.
void SetOldMonitorType(DisplayObject& display);

// Links the display to the first record that is its own and copies the record's
// facts into it; mDI_Index stays -1 when none is.
void UpdateGamma(DisplayObject& display);

// ReadDatabase(company, program), then UpdateGamma for every display of the tracker.
void UpdateGammaObjects(DisplayTracker& tracker, const QString& company, const QString& program);

// Where the read side's messages go: a title and the text. The default passes the
// text to quello::ShowMessage.
using MessageSink = std::function<void(const QString& title, const QString& text)>;
MessageSink SetMessageSink(MessageSink sink);
// The title of the reader's messages: the program's name, a blank and its version.
// The default uses the application object's name and version.
void SetMessageTitle(std::function<QString()> title);

// Shows a message through the sink; with titled false the platform's default title.
void ShowDatabaseMessage(const QString& text, bool titled = true);

// The name of an exception's kind as the failure reports give it
// ("OutOfBoundsException", "UnknownException" ...). Call inside a catch handler.
QString CurrentExceptionName();

} // namespace DisplayInfo
