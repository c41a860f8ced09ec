/*
 * Turns the raw bytes of ICC text tags into UTF-8 and builds a description tag from UTF-8. Reading
 * starts in textFromRawTag, which checks counts and offsets against the tag's size before it calls
 * helpers that rely on those checks. Writing goes through decodeUtf8 to code points, then to
 * UTF-16, and ends in a layout that textFromRawTag can read back. Numbers and UTF-16 units are
 * big-endian in both directions.
 */
#include "utility/profiles/ProfileText.h"

namespace UtilityProfiles {

namespace {

// Reads without a bounds check: the caller makes sure that four bytes exist at the given place.
uint32_t be32(const std::vector<uint8_t>& b, std::size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // Example: U+00FC gives 0xC0 | 3 and 0x80 | 0x3C, the bytes C3 BC.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-8 from 16-bit or 32-bit code units, joining surrogate pairs and leaving out what
// is no character; stops at the first 0.
template <class Unit>
std::string utf8FromUnits(const Unit* units, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
        const char32_t c = char32_t(units[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const char32_t low = char32_t(units[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
            }
            // A high surrogate without its partner is dropped alone; the unit after it is still
            // read on its own.
            continue;
        }
        // Catches a lone low surrogate, and a high one that is the last unit.
        if (isSurrogate(c) || c > 0x10FFFF)
            continue;
        appendUtf8(out, c);
    }
    return out;
}

// The code points of strictly valid UTF-8; none when the bytes are not.
std::optional<std::u32string> decodeUtf8(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // The last byte of the sequence must lie inside the text, so a cut-off sequence is refused
        // before its further bytes are read.
        if (i + std::size_t(extra) >= text.size())
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // The lower bound refuses overlong forms: C0 80 decodes to 0, which is below 0x80.
        if (c < least || isSurrogate(c) || c > 0x10FFFF)
            return std::nullopt;
        out += c;
        i += std::size_t(extra) + 1;
    }
    return out;
}

// 8-bit text as a profile may hold it: UTF-8 when it is valid UTF-8, else Latin-1.
std::string utf8FromBytes(const std::string& bytes)
{
    if (decodeUtf8(bytes))
        return bytes;
    std::string out;
    // A Latin-1 byte is its own code point. The cast to uint8_t comes first because a negative
    // char would otherwise become a huge value.
    for (const char b : bytes)
        appendUtf8(out, char32_t(uint8_t(b)));
    return out;
}

// UTF-8 from `units` big-endian UTF-16 code units at `from`, which the caller keeps
// within the tag.
std::string utf8FromUtf16BE(const std::vector<uint8_t>& raw, std::size_t from, std::size_t units)
{
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i)
        text += char16_t((raw[from + 2 * i] << 8) | raw[from + 2 * i + 1]);
    return utf8FromUnits(text.data(), text.size());
}

std::string bytesUntilNul(const std::vector<uint8_t>& raw, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to && raw[i] != 0; ++i)
        out += char(raw[i]);
    return out;
}

std::u16string utf16Of(const std::u32string& text)
{
    std::u16string out;
    for (const char32_t c : text) {
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

void appendUtf16BE(std::vector<uint8_t>& b, const std::u16string& units)
{
    for (const char16_t u : units) {
        b.push_back(uint8_t(u >> 8));
        b.push_back(uint8_t(u & 0xFF));
    }
}

} // namespace

std::string utf8FromWide(const wchar_t* text, std::size_t count)
{
    return text ? utf8FromUnits(text, count) : std::string();
}

std::optional<std::string> textFromRawTag(const std::vector<uint8_t>& raw)
{
    if (raw.size() < 8)
        return std::nullopt;
    const uint32_t type = be32(raw, 0);
    if (type == 0x74657874) // 'text'
        return utf8FromBytes(bytesUntilNul(raw, 8, raw.size()));
    if (type == 0x6D6C7563) { // 'mluc': the first entry, as a reader that asks for no language gets it
        // 28 bytes are the 16-byte head and one 12-byte entry, whose length and offset stand at
        // bytes 20 and 24.
        if (raw.size() < 28 || be32(raw, 8) == 0 || be32(raw, 12) < 12)
            return std::nullopt;
        const std::size_t length = be32(raw, 20);
        const std::size_t offset = be32(raw, 24);
        // The offset is tested first so that the subtraction cannot wrap below zero.
        if (offset > raw.size() || length > raw.size() - offset)
            return std::nullopt;
        return utf8FromUtf16BE(raw, offset, length / 2);
    }
    if (type != 0x64657363 || raw.size() < 12) // 'desc'
        return std::nullopt;
    const std::size_t asciiCount = be32(raw, 8);
    // The type test above has made sure of 12 bytes, so this subtraction cannot wrap; afterwards
    // unicodeAt is at most the tag's size.
    if (asciiCount > raw.size() - 12)
        return std::nullopt;
    const std::size_t unicodeAt = 12 + asciiCount;
    if (raw.size() - unicodeAt >= 8) {
        const std::size_t units = be32(raw, unicodeAt + 4);
        // The 8 bytes are the language code and the count. The count is in units of two bytes,
        // hence the halved room.
        if (units > 0 && units <= (raw.size() - unicodeAt - 8) / 2) {
            std::string unicode = utf8FromUtf16BE(raw, unicodeAt + 8, units);
            // A Unicode part that starts with 0 or holds nothing but lone surrogates gives no
            // text, and the 8-bit part is used instead.
            if (!unicode.empty())
                return unicode;
        }
    }
    return utf8FromBytes(bytesUntilNul(raw, 12, unicodeAt));
}

std::vector<uint8_t> descriptionTag(const std::string& utf8, double profileVersion)
{
    // Text that is not valid UTF-8 gives a tag with an empty text.
    const std::u32string text = decodeUtf8(utf8).value_or(std::u32string());
    const std::u16string units = utf16Of(text);
    std::vector<uint8_t> tag;
    if (profileVersion >= 4.0) {
        put32(tag, 0x6D6C7563); // 'mluc'
        put32(tag, 0);
        put32(tag, 1);          // one entry
        put32(tag, 12);         // of 12 bytes
        put32(tag, 0);          // no language, no country
        put32(tag, uint32_t(units.size() * 2));
        put32(tag, 28);         // the text follows the entry
        appendUtf16BE(tag, units);
        return tag;
    }
    put32(tag, 0x64657363); // 'desc'
    put32(tag, 0);
    // One byte for each code point and one for the NUL: "Grün" counts 5 and is written "Gr?n".
    // Beyond U+FFFF a character is one "?" here but two units in the Unicode part.
    put32(tag, uint32_t(text.size() + 1));
    for (const char32_t c : text)
        tag.push_back(c < 0x80 ? uint8_t(c) : uint8_t('?'));
    tag.push_back(0);
    put32(tag, 0);                               // Unicode language code
    put32(tag, uint32_t(units.size() + 1));      // Unicode characters with the ending 0
    appendUtf16BE(tag, units);
    tag.push_back(0);
    tag.push_back(0);
    tag.insert(tag.end(), 2 + 1 + 67, uint8_t(0)); // empty ScriptCode part
    return tag;
}

} // namespace UtilityProfiles
