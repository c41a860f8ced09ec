/*
 * Reworks names, texts and paths without keeping state; only the locale and path helpers look
 * outside their arguments, at the environment and the current directory. The public functions lean
 * on a few private ones: one finds the dot of an extension, one decodes UTF-8 for the encoders and
 * the character count, and one picks the locale name that the language and country codes are cut
 * from. Invalid or empty input gives a fallback value instead of an error.
 */
#include "plugins/calibration/util/PluginUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace curvant {

// The upper part counts as one binary number, not digit by digit: 0x123 gives 3 + 10 x 18 = 183.
// Bits above the twelfth are dropped.
int VersNumToDec(uint32_t value) { return int(value & 0xF) + 10 * int((value / 16) & 0xFF); }

// Swaps in place whatever the machine's order, so a second call restores the value. Byte access
// leaves the pointer free of alignment needs.
void BigToLittleEndian16(void* value)
{
    auto* p = static_cast<uint8_t*>(value);
    std::swap(p[0], p[1]);
}

void BigToLittleEndian32(void* value)
{
    auto* p = static_cast<uint8_t*>(value);
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

void ValidateFileName(std::string& name)
{
    static constexpr char kBad[] = "\\/:*?\"<>|";
    if (name.size() >= 1024)
        name.resize(1023);
    // strchr also finds the terminator of kBad, so without the second test a zero byte inside the
    // name would become '-'.
    for (char& c : name)
        if (std::strchr(kBad, c) && c != '\0')
            c = '-';
    // Replacement keeps the length, so only a name that came in empty gets the fallback.
    if (name.empty())
        name = "Utils.ValidateFileName";
}

std::string LastPathComponent(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // "/a/b//" gives "b"; the root is returned whole, as the part after its slash would be empty.
    const auto slash = p.rfind('/');
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

static std::size_t extensionDot(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The dot must lie beyond the first character of the last component: "/a.b/c" and ".icc" have
    // no extension, while "name." has an empty one.
    if (dot == std::string::npos || dot <= start)
        return std::string::npos;
    return dot;
}

std::string DeletePathExtension(const std::string& path)
{
    const auto dot = extensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string PathExtension(const std::string& path)
{
    const auto dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
static std::u32string decodeUtf8(const std::string& text)
{
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        // The high bits of the lead byte give the length; 0 marks a stray continuation byte or an
        // impossible lead.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Only one byte is skipped after a failure, so a good character behind a broken lead
        // survives: E2 41 gives U+FFFD and then "A".
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Writes neither a byte order mark nor a terminator.
static std::vector<uint8_t> toUtf16(const std::string& text, bool bigEndian)
{
    std::vector<uint8_t> out;
    auto put = [&](char16_t u) {
        const uint8_t hi = uint8_t(u >> 8), lo = uint8_t(u);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    for (char32_t cp : decodeUtf8(text)) {
        if (cp >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into
            // D83D and DE00.
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return out;
}

std::vector<uint8_t> CFStringToUTF16LE(const std::string& text) { return toUtf16(text, false); }
std::vector<uint8_t> CFStringToUTF16BE(const std::string& text) { return toUtf16(text, true); }

std::string CFStringToASCII(const std::string& text)
{
    std::string out;
    for (char32_t cp : decodeUtf8(text))
        out.push_back(cp < 0x80 ? char(cp) : '?');
    return out;
}

std::size_t utf8Length(const std::string& text) { return decodeUtf8(text).size(); }

// Steps over a lead byte and its continuation bytes together, so the cut never splits a character;
// a count past the end returns the whole text.
std::string CFStringSubstringToIndex(const std::string& text, std::size_t count)
{
    std::size_t i = 0, chars = 0;
    while (i < text.size() && chars < count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        ++chars;
    }
    return text.substr(0, i);
}

bool CFStringContains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A variable that is set but empty counts as unset, and the next one is tried.
static std::string localeName()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return "C";
}

std::string LanguageCode()
{
    const std::string name = localeName();
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
        return "en";
    return name.substr(0, name.find_first_of("_.@"));
}

std::string CountryCode()
{
    const std::string name = localeName();
    const auto us = name.find('_');
    if (us == std::string::npos)
        return {};
    // In "en_US.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters
    // remain. Without a suffix the huge length is clamped by substr.
    return name.substr(us + 1, name.find_first_of(".@", us + 1) - us - 1);
}

std::string POSIXPathToCFURL(const std::string& path)
{
    if (path.empty())
        return {};
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        // With the error code, a failing lookup yields an empty base instead of an exception.
        p = std::filesystem::current_path(ec) / p;
    }
    // Purely textual: links are not resolved and the file need not exist. Normalising keeps a
    // trailing slash, hence the loop below.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace curvant
