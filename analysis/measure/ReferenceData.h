#pragma once
// Colour-accuracy reference data files: plain text, one reference colour per
// line as four tab-separated fields, name (word characters), L*, a*, b*
// (D50). Empty lines are skipped; any other line that is not of that form makes
// the whole file unusable. The files lie in the folder "Tarsel" of the
// program's data folder.

#include "analysis/colormath/Types.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace ReferenceData {

// The program's data folder: $QUELLO_DATA_DIR, else share/quello beside the
// program's folder.
QString DataFolder();
// DataFolder() + "/Tarsel".
QString ReferenceFolder();
// The names of the reference files in a folder: its items whose last four
// characters are ".txt" in any letter case, in the listing's order. False when
// the folder is missing.
bool ListReferenceFiles(const QString& folder, QStringList& names);

// The line check: name, tab, then three numbers each an optional "-", digits, an
// optional "." and more digits, separated by single tabs.
bool IsReferenceLine(const QString& line);

// Reference files hold a few hundred lines; anything past this is not one.
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

struct Entries {
    std::vector<QString> names;
    std::vector<Types::LabColor> labs;
    bool badLine = false; // reading stopped at a line that failed the check
};
// Reads lines until the end or the first bad line; the entries before a bad line
// are kept.
Entries Parse(const QString& text);

} // namespace ReferenceData
