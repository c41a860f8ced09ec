#pragma once
// The catalogue of user-visible texts, as both programs build it. A catalogue
// module is one .inc file that lists its entries once, in the module's order:
//
//     QUELLO_TEXT(kOK, "OK")
//     QUELLO_IDENTIFIER_TEXT(kXMLElement, "gamut")   // names something in a file
//
// The same list expands three ways, so the functions and the table can never
// disagree:
//   - DeclareTexts.h: one function per entry, `QString kOK(const QString& language = {})`;
//   - DefineTexts.h: their bodies (a `kModule` constant must be in scope);
//   - ListTexts.h: one Entry row per entry (a `kModuleName` constant must be in scope).
// Include EndTexts.h after each expansion.
//
// A text answers its translation for the language (empty: the user's interface
// language), or its English default byte for byte. Identifier texts are never
// translated. The catalogue keeps no state and fills no placeholder itself.

#include "shared/settings/LocalizedText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quello::texts {

struct Entry {
    const char* module;
    const char* name;
    const char* english;
    bool translatable;
};

// The text of one entry in the language.
QString Text(const Entry& entry, const QString& language = QString());

// The text of "<module>.<name>" among the entries, or nothing when none has that key.
std::optional<QString> Lookup(std::span<const Entry> entries, const QString& module, const QString& name,
                              const QString& language = QString());

// Appends the rows of one module to a table.
void Append(std::vector<Entry>& table, std::span<const Entry> module);

// The items of a pop-up list text: split at carriage returns, or at line feeds
// when the text has no carriage return. An empty text gives one empty item.
QStringList ListItems(const QString& list);

// Fills every placeholder in one pass from left to right: at each position the
// longest placeholder that matches there is replaced, and the replacement is never
// scanned again, so a value that holds "#" or "@@" stays as it is. Placeholders
// that the text does not hold are ignored.
QString FillAll(const QString& text, std::span<const std::pair<QString, QString>> values);
inline QString FillAll(const QString& text, std::initializer_list<std::pair<QString, QString>> values)
{
    return FillAll(text, std::span<const std::pair<QString, QString>>(values.begin(), values.size()));
}

} // namespace quello::texts
