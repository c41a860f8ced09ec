#pragma once
// The profile files behind the browser's commands: a renamed or duplicated profile
// written beside its source with a new description and every other tag byte for byte,
// moving files to the freedesktop Trash, and showing a file in the file manager.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>

namespace ProfileOps {

// A reply usable as a profile's new name: not "", "." or "..", without "/", NUL or
// the replacement character U+FFFD (the mark of a damaged text), and whose file name
// (below) fits in 255 bytes.
bool IsAcceptableProfileName(const QString& reply);

// The file name for a reply: the reply itself when it already ends in ".icc" or
// ".icm" (any letter case), else the reply and ".icc".
QString ProfileFileNameFor(const QString& reply);

enum class SaveResult {
    Saved,
    Exists,     // a file of that name is in the folder (the source itself included)
    Refused,    // the reply is no usable name
    Failed,     // the source could not be read or the new file not written
};

// Writes the profile at source under the reply's file name into source's folder,
// with the reply as its description (a 'desc' in Unicode, in the type the profile's
// version asks for) and every other tag and the header as they were, and with the
// source's permissions. The new file appears whole or not at all and never replaces
// an existing file. On Saved, newPath holds the new file's path; on Failed, *error
// (when given) names the file and the system's reason.
SaveResult WriteRenamedProfile(const std::string& source, const QString& reply, std::string& newPath,
                               std::string* error = nullptr);

// For a profile kept as a symbolic link: a new link under the reply's file name
// beside link, naming the file link names (its text copied as it is). Never replaces
// an existing file; the file linked to is not touched.
SaveResult LinkRenamedProfile(const std::string& link, const QString& reply, std::string& newPath,
                              std::string* error = nullptr);

// Gives the profile at path the reply as its description, every other byte as it
// was: the file is replaced whole, beside itself where path is a link, keeping its
// permissions. False, with the file and the reason in *error, when it cannot be.
bool WriteProfileDescription(const std::string& path, const QString& reply, std::string* error = nullptr);

// Moves a file to the user's freedesktop Trash ($XDG_DATA_HOME/Trash) with its
// .trashinfo, whose Path= holds the absolute path escaped as in URLs; a file of
// another file system is copied there with its mode and times and then removed. False
// when the path is empty, the file is missing or the move failed (nothing is left in
// the Trash then), with the file and the system's reason in *error when given.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

// Shows the file selected in the file manager: org.freedesktop.FileManager1.ShowItems
// with the file's fully encoded URI on the session bus, else the file's folder opened
// with the desktop's opener. The desktop's showItems does not wait for the answer: it
// is false without a bus, and where the call fails or is not answered within 5 s it
// opens the folder then. The two ways can be replaced (tests).
struct FileManager {
    std::function<bool(const QStringList& uris)> showItems;
    std::function<bool(const QUrl& folder)> openFolder;
};
FileManager desktopFileManager();
bool ShowFileOnDisk(const std::string& path, const FileManager& manager = desktopFileManager());

} // namespace ProfileOps
