#pragma once
// Saved results documents: reading one back from a file the user chose, writing
// a run's document, and the file names the dialogs suggest.
//
// A chosen file is outside input: it is read with a size cap, and parsed without
// any document type declaration (so no entity is declared or expanded).

#include "shared/xml/BoundedXml.h"

#include <QDomDocument>
#include <QString>

#include <memory>

// The largest results document that is opened.
inline constexpr std::size_t kMaxResultsFileBytes = 4 * 1024 * 1024;

struct LoadedResults {
    quello::XmlNode root; // the parsed element tree
    QByteArray bytes;     // the file as read
    QString error;        // why it could not be read, for a message
    QString unreadable;   // why the file could not be read at all ("Permission denied"); empty once read
    bool ok() const { return error.isEmpty(); }
    // The file as a DOM document, parsed when asked: showing a report needs only
    // the element tree, and a document of hundreds of thousands of elements
    // would be parsed twice. Null when the file was not read.
    std::shared_ptr<QDomDocument> document() const;
};

// Reads and parses the file. An empty, unreadable or non-XML file, one that is
// too large or declares a document type, gives an error text.
LoadedResults LoadResultsFile(const QString& path);

// Replaces the file the user chose with bytes through the checked atomic writer:
// a failed write leaves the old file as it was and no partial file beside it. The
// replaced file keeps its permissions; a link is followed to the file it names.
// False, with the reason (the path and the system's words), when it fails.
bool WriteChosenFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Why path cannot take the output the user chose for it: a FIFO, a device or a
// socket stands there (or at the end of a link there), which opening for writing
// would block on or write into; else UnwritableOutputFile's reason. Empty for a
// file that can be written, a folder (refused by the dialogs themselves) and a
// name that can be made. Nothing is opened.
QString RefusedOutputFile(const QString& path);
// Why the user cannot write the output to path (through a link, to the file it
// names), in the system's words: an existing file that cannot be written, or a
// new one whose folder cannot take it (missing or read-only).
QString UnwritableOutputFile(const QString& path);

// Writes the document's XML text to path as WriteChosenFile does.
bool SaveResultsFile(const QDomDocument& document, const QString& path, QString* error = nullptr);

// The display name without \ / : * ? " < > | and control characters, followed by
// ".xml" (only ".xml" when nothing of the name is left).
QString SuggestedResultsFileName(QString displayName);

// The name the Save As dialog proposes in folder: the suggested name while no file
// of that name is there, else the first of "<name> 2.xml", "<name> 3.xml", ...
// that is free, so that a later run of the same display is not proposed the
// earlier run's file to replace.
QString FreshResultsFileName(const QString& folder, const QString& suggested);

// The results file for a chosen path: a name without an extension gets ".xml",
// so that the open dialog, which lists "*.xml", finds the file again; a name with
// an extension of its own stays as chosen.
QString ResultsTargetPath(const QString& chosen);

// The export target for a chosen path: unchanged when it ends in ".rtf" in any
// letter case, else the path with ".rtf" appended.
QString RtfTargetPath(const QString& chosen);
