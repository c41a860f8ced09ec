/*
 * Moves through measurement text in memory and picks numbers and keyword values out of it. The
 * cursor functions advance a position and the count of characters left together and end in
 * SkipWhiteSpace, which passes blanks but not line ends and answers 1 when no text is left. The
 * other functions examine text from a given position without moving a cursor.
 */
#include "engine/data/CgatsTokenizer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

// Takes up to four line-end characters at once, so CR LF, LF CR and CR CR LF each count as one
// end. Short runs of empty lines vanish too: LF LF LF is passed in one call.
int GetNextLine(char** cursor, long* left)
{
    char* p = *cursor;
    long n = *left;
    while (n > 0 && *p != '\n' && *p != '\r' && *p != 0) {
        ++p;
        --n;
    }
    if (n > 0 && *p != 0) {
        ++p;
        --n;
        if (n > 0 && *p == '\n') {
            ++p;
            --n;
        }
        if (n > 0 && *p == '\r') {
            ++p;
            --n;
        }
        if (n > 0 && *p == '\n') {
            ++p;
            --n;
        }
    }
    *cursor = p;
    *left = n;
    return SkipWhiteSpace(cursor, left);
}

int GetNextToken(char** cursor, long* left)
{
    char* p = *cursor;
    long n = *left;
    while (n > 0 && *p != 0 && *p != '\t' && *p != '\n' && *p != '\r' && *p != ' ') {
        ++p;
        --n;
    }
    *cursor = p;
    *left = n;
    return SkipWhiteSpace(cursor, left);
}

int SkipWhiteSpace(char** cursor, long* left)
{
    char* p = *cursor;
    long n = *left;
    while (n > 0 && isBlank(*p)) {
        ++p;
        --n;
    }
    if (n > 0 && *p == 0)
        n = 0;
    *cursor = p;
    *left = n;
    return n <= 0;
}

// Compares only as far as the shorter string reaches, so SAMPLE equals SAMPLE_ID. The reader's
// field matching relies on this.
int EqualString(const char* a, const char* b)
{
    const size_t n = std::min(strnlen(a, 255), strnlen(b, 255));
    return std::memcmp(a, b, n) == 0 ? 1 : 0;
}

int GetThisString(const char* line, const unsigned char* keyword, unsigned char* value,
                  size_t valueSize)
{
    const char* key = reinterpret_cast<const char*>(keyword);
    const size_t keyLength = std::strlen(key);
    if (valueSize == 0)
        return 0;
    value[0] = 0;
    if (keyLength == 0 || std::strncmp(line, key, keyLength) != 0)
        return 0;
    const char* p = line + keyLength;
    if (*p != 0)
        ++p;   // the separator after the keyword
    while (isBlank(*p))
        ++p;
    const char* end;
    if (*p == '"') {
        ++p;
        end = p;
        while (*end != 0 && *end != '"')
            ++end;
    } else {
        end = p;
        while (*end != 0 && *end != '\n' && *end != '\r' && *end != ' ')
            ++end;
    }
    // Drops padding before a closing quote and trailing tabs, which do not end an unquoted value.
    while (end > p && isBlank(end[-1]))
        --end;
    size_t n = size_t(end - p);
    if (n > valueSize - 1)
        n = valueSize - 1;
    std::memcpy(value, p, n);
    value[n] = 0;
    return 1;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool IsBeginData(const char* line)
{
    return StartsWith(line, "BEGIN_DATA") && !StartsWith(line, "BEGIN_DATA_FORMAT");
}

bool IsEndData(const char* line)
{
    return StartsWith(line, "END_DATA") && !StartsWith(line, "END_DATA_FORMAT");
}

bool ReadNumber(const char* text, size_t window, float* value)
{
    const char* p = text;
    const char* end = text + strnlen(text, window);
    while (p < end && isSpace(*p))
        ++p;
    // from_chars accepts no leading plus, so it is skipped here. The minus test then keeps "+-5"
    // from being read as -5.
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-')
            return false;
    }
    float v;
    auto result = std::from_chars(p, end, v, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Like strtof: overflow gives infinity, underflow zero (sign kept).
        v = (*p == '-') ? -1.0f : 1.0f;
        const char* e = p;
        while (e < result.ptr && *e != 'e' && *e != 'E')
            ++e;
        bool negativeExponent = (e + 1 < result.ptr && e[1] == '-');
        // 1e50 becomes infinity and -1e-60 becomes negative zero, because multiplying by v keeps
        // the sign.
        v = negativeExponent ? v * 0.0f : v * __builtin_inff();
        *value = v;
        return true;
    }
    // The caller's value stays untouched when there is no number.
    if (result.ec != std::errc())
        return false;
    *value = v;
    return true;
}
