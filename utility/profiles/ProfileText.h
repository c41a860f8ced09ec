#pragma once
// The texts of a profile's text tags (description, copyright) in Unicode, as the
// profile holds them, and the description tag written from a Unicode text.
//
// Little CMS hands the ASCII part of a version 2 'desc' tag out byte by byte as signed
// characters and passes its Unicode part over, so a description such as "Grün" would
// come back damaged, and it refuses a whole 'mluc' for one stray code unit; these read
// the tag's own bytes instead. Nothing here ever makes
// up a replacement character: a code unit that is no character is left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UtilityProfiles {

// UTF-8 from wide characters as Little CMS gives them (UTF-32, or UTF-16 code units
// one per wchar_t): surrogate pairs are joined, a lone surrogate or a value past
// U+10FFFF is left out. The text ends at the first NUL.
std::string utf8FromWide(const wchar_t* text, std::size_t count);

// The text of a raw text tag (type signature first): of a multiLocalizedUnicodeType
// ('mluc') its first entry; of a textDescriptionType ('desc') its Unicode part when it
// holds one, else its 8-bit text; of a textType ('text') its 8-bit text. 8-bit text is
// read as UTF-8 when it is valid UTF-8 and as Latin-1 otherwise. None for a tag of
// another type or one too short for its own counts.
std::optional<std::string> textFromRawTag(const std::vector<uint8_t>& raw);

// A 'desc' tag for a UTF-8 text, in the type the profile's version takes: before
// version 4 a textDescriptionType whose ASCII part has "?" for each character outside
// ASCII and whose Unicode part holds the whole text, else a multiLocalizedUnicodeType
// of one entry without language and country.
std::vector<uint8_t> descriptionTag(const std::string& utf8, double profileVersion);

} // namespace UtilityProfiles
