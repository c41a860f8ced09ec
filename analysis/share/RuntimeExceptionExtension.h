#pragma once
// Readable lines for the stack of a runtime exception. A frame symbol reads
// "<qualified name>%<return-type codes>%<parameter-type codes>"; the codes give
// type names ("i8" int64, "o<FolderItem>" FolderItem, "A1s" string(), "&s" byref
// string, ...), and markers in the name ("$" extension, "=" assigns, "*" param
// array, "#" event) shape the line. A frame marked with its name alone
// ("wndMain.cmdBeginTests_Action", as QUELLO_FRAME marks most methods) reads as a
// method with no parameters and no result.

#include <QString>
#include <QStringList>

namespace qui {
class RuntimeException;
}

namespace RuntimeExceptionExtension {

// The full class name of the exception ("NilObjectException").
QString Type(const qui::RuntimeException& error);

// One readable line per frame that can be read, innermost frame first; the
// start-up frames and unreadable frames are left out.
QStringList CleanStack(const qui::RuntimeException& error);
// The same for a list of frame symbols given innermost first.
QStringList CleanStack(const QStringList& symbols);

// The readable line of one symbol; empty for a start-up frame or a symbol that
// cannot be read. Never throws.
QString CleanMangledFunction(const QString& symbol);

// The readable type names of a string of type codes, in order. Throws
// std::invalid_argument when an array or "&" marker is followed by no type.
QStringList ParseParams(const QString& codes);

} // namespace RuntimeExceptionExtension
