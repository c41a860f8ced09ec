/*
 * Pulls single facts out of the text of a measurement file, such as header fields, a channel name,
 * the target dimensions or the linearization curves. The functions that take a path load the file
 * into a buffer, then search it directly or hand it to a partner that works on text alone. The
 * partners that go line by line each start a Cursor of their own, so no reader depends on another
 * having run. A load error is passed on as its status, or becomes false in the yes-or-no readers.
 */
#include "engine/data/CgatsHeaderReaders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/curves/Curves.h"
#include "engine/data/CgatsReader.h"
#include "engine/data/CgatsTokenizer.h"
#include "engine/data/DataStatus.h"

using namespace DataStatus;

namespace {

constexpr size_t kChannelWindow = 5000;   // the channel names stand in the header

// A private, modifiable cursor over a NUL-terminated text.
struct Cursor {
    explicit Cursor(const char* text) : p(const_cast<char*>(text)), left(long(std::strlen(text)))
    {
        SkipWhiteSpace(&p, &left);
    }
    bool nextLine() { return GetNextLine(&p, &left) == 0; }
    bool atEnd() const { return left <= 0; }
    char* p;   // the scanner never writes through it
    long left;
};

// capacity counts the closing NUL: with 4, a source of 10 characters gives 3 and the NUL. Zero is
// handled first because capacity - 1 would wrap around to a huge value.
void copyTerminated(char* dst, size_t capacity, const char* src, size_t n)
{
    if (capacity == 0)
        return;
    n = std::min(n, capacity - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// The callers pass false as onFailure, so their answer does not tell an unreadable file from a
// real no. The text lives only as long as this call, so body must not return a pointer into it.
template <typename F>
auto withFile(const char* path, size_t limit, F&& body, decltype(body("")) onFailure)
{
    std::vector<char> text;
    if (LoadMeasurementText(path, text, limit, false) != kOK)
        return onFailure;
    return body(text.data());
}

}  // namespace

short HeaderFromText(const char* text, CD_refHdr* header)
{
    std::memset(header, 0, sizeof *header);
    copyTerminated(header->fileId, kHeaderFieldSize, text, strnlen(text, 7));
    struct {
        const char* keyword;
        char* field;
    } const keys[] = {
        {"ORIGINATOR", header->originator}, {"DESCRIPTOR", header->descriptor},
        {"CREATED", header->created},       {"MANUFACTURER", header->manufacturer},
        {"PROD_DATE", header->prodDate},    {"SERIAL", header->serial},
        {"MATERIAL", header->material},
    };
    for (Cursor c(text); !c.atEnd(); c.nextLine()) {
        // Stopping at the data keeps a data row that begins with a keyword out of the header.
        if (IsBeginData(c.p))
            break;
        for (const auto& k : keys)
            if (StartsWith(c.p, k.keyword))
                GetThisString(c.p, reinterpret_cast<const unsigned char*>(k.keyword),
                              reinterpret_cast<unsigned char*>(k.field), kHeaderFieldSize);
        if (c.atEnd())
            break;
    }
    return kOK;
}

short CollectTheHeader(const char* path, CD_refHdr* header)
{
    std::vector<char> text;
    const short status = LoadMeasurementText(path, text, 0, false);
    if (status != kOK)
        return status;
    return HeaderFromText(text.data(), header);
}

bool SpectrumFromText(const char* text)
{
    for (Cursor c(text); !c.atEnd(); c.nextLine()) {
        // This runs ahead of the BEGIN_DATA_FORMAT test, so it relies on IsBeginData not accepting
        // that longer keyword; otherwise no format section would be reached.
        if (IsBeginData(c.p))
            return false;
        if (!StartsWith(c.p, "BEGIN_DATA_FORMAT"))
            continue;
        if (!c.nextLine())
            return false;
        // The last character of the text is not looked at.
        std::string_view rest(c.p, size_t(c.left) - 1);
        // R_ and nm count only after a blank or tab, at the start of a field name, so AVG_R_1 does
        // not match. The search runs to the end of the text and thus covers names spread over
        // several lines.
        for (const char* needle : {"SPECTRAL_", " R_", " nm", "\tR_", "\tnm"})
            if (rest.find(needle) != std::string_view::npos)
                return true;
        return false;
    }
    return false;
}

bool hasSpectrum(const char* path)
{
    return withFile(path, 0, [](const char* t) { return SpectrumFromText(t); }, false);
}

bool StringExists(const char* path, const char* text)
{
    if (!text)
        return false;
    return withFile(path, 0, [text](const char* t) { return std::strstr(t, text) != nullptr; }, false);
}

short CollectTheString(const char* path, const char* pattern, char* value, size_t valueSize)
{
    if (!pattern || !value || valueSize == 0)
        return kFileError;
    std::vector<char> text;
    const short status = LoadMeasurementText(path, text, 0, false);
    if (status != kOK)
        return status;
    const char* at = std::strstr(text.data(), pattern);
    if (!at)
        return kFileError;
    // The value starts right behind the pattern with no blanks skipped, so the pattern must
    // include its separator. For the pattern NAME= the text NAME='a b' gives a b; without quotes
    // the value runs to the next tab or newline.
    const char* p = at + std::strlen(pattern);
    const char* end;
    if (*p == '\'') {
        ++p;
        end = std::strpbrk(p, "\t\n'");
    } else {
        end = std::strpbrk(p, "\t\n");
    }
    if (!end)
        return kFileError;   // the text ends before the value does
    copyTerminated(value, valueSize, p, size_t(end - p));
    return kOK;
}

short CommentFromText(const char* text, char* out, size_t outSize)
{
    for (Cursor c(text); !c.atEnd(); c.nextLine()) {
        if (!StartsWith(c.p, "BEGIN_COMMENT"))
            continue;
        if (!c.nextLine())
            return kFileError;
        const char* start = c.p;
        // Moving on one line measures the comment: what lies between start and the new position is
        // copied, a line end included. Later comment lines are not read.
        c.nextLine();
        copyTerminated(out, outSize, start, size_t(c.p - start));
        return kOK;
    }
    return kFileError;
}

short CollectTheComment(const char* path, char* text, size_t textSize)
{
    if (!text || textSize == 0)
        return kFileError;
    std::vector<char> buffer;
    const short status = LoadMeasurementText(path, buffer, 0, false);
    if (status != kOK)
        return status;
    return CommentFromText(buffer.data(), text, textSize);
}

short ChannelFromText(const char* text, short channel, char* name, size_t nameSize)
{
    char keyword[32];
    // channel counts from 0 and the keywords from 1, so channel 0 looks for COLOR_CHANNEL_1.
    std::snprintf(keyword, sizeof keyword, "COLOR_CHANNEL_%d", int(channel) + 1);
    for (Cursor c(text); !c.atEnd(); c.nextLine()) {
        if (!StartsWith(c.p, keyword))
            continue;
        unsigned char value[256];
        GetThisString(c.p, reinterpret_cast<const unsigned char*>(keyword), value, sizeof value);
        const char* v = reinterpret_cast<const char*>(value);
        copyTerminated(name, nameSize, v, std::strcspn(v, " \t"));
        return kOK;
    }
    return kFileError;
}

short CollectTheChannel(const char* path, short channel, char* name, size_t nameSize)
{
    if (!name || nameSize == 0)
        return kFileError;
    std::vector<char> text;
    const short status = LoadMeasurementText(path, text, kChannelWindow, false);
    if (status != kOK)
        return status;
    return ChannelFromText(text.data(), channel, name, nameSize);
}

short TargetDimsFromText(const char* text, int* rows, int* columns)
{
    Cursor c(text);
    // Both searches share the cursor, so NUMBER_COLUMNS is found only below NUMBER_ROWS. If it is
    // missing the result is an error, although *rows has been set by then.
    auto findNumber = [&c](const char* keyword, int* out) {
        for (; !c.atEnd(); c.nextLine()) {
            if (!StartsWith(c.p, keyword))
                continue;
            float v;
            // Written so that NaN fails as well. The limit keeps the conversion to int defined,
            // since 32 bits end near 2.1e9; a fraction is cut off, so 12.7 becomes 12.
            if (!ReadNumber(c.p + std::strlen(keyword), 100, &v) || !(v > -1e9f && v < 1e9f))
                return false;
            *out = int(v);
            c.nextLine();
            return true;
        }
        return false;
    };
    if (!findNumber("NUMBER_ROWS", rows))
        return kFileError;
    if (!findNumber("NUMBER_COLUMNS", columns))
        return kFileError;
    return kOK;
}

short CollectTargetDims(const char* path, int* rows, int* columns)
{
    std::vector<char> text;
    const short status = LoadMeasurementText(path, text, 0, false);
    if (status != kOK)
        return status;
    return TargetDimsFromText(text.data(), rows, columns);
}

namespace {

// Control values of a curve are percentages; anything far outside (or not a number)
// marks a damaged section rather than a curve.
constexpr float kLargestControlValue = 1e6f;

// Numbers of one line ("%f" each, a comma, blanks and tabs after a number skipped);
// at most `capacity` are kept. The cursor ends on the line end. `damaged` is set for a
// value that no curve can hold.
int readNumberLine(char*& p, float* out, int capacity, bool& damaged)
{
    int count = 0;
    while (*p && *p != '\n' && *p != '\r') {
        while (*p == ' ' || *p == '\t' || *p == ',')
            ++p;
        if (!*p || *p == '\n' || *p == '\r')
            break;
        float v;
        if (!ReadNumber(p, 100, &v))
            break;
        if (!(std::fabs(v) <= kLargestControlValue))
            damaged = true;
        if (count < capacity)
            out[count] = v;
        ++count;
        // ReadNumber does not move p, so the number's characters are stepped over here, up to the
        // next separator.
        while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != '\n' && *p != '\r')
            ++p;
    }
    while (*p && *p != '\n' && *p != '\r')
        ++p;
    return std::min(count, capacity);
}

// Takes a single line end, counting \r\n as one, so an empty line after it still counts as a line:
// an empty row of y values is not confused with the next section.
void skipLineEnd(char*& p)
{
    if (*p == '\r' && p[1] == '\n')
        p += 2;
    else if (*p == '\n' || *p == '\r')
        ++p;
}

}  // namespace

short LinearisationFromText(const char* text, Curves* curves[4], bool withBlack)
{
    Cursor c(text);
    for (; !c.atEnd(); c.nextLine()) {
        if (IsBeginData(c.p))
            return kOK;
        if (StartsWith(c.p, "LINEARIZATION"))
            break;
    }
    if (c.atEnd())
        return kOK;   // no block: nothing to read
    c.nextLine();
    char* p = c.p;
    static const char* const sections[4] = {"CYAN", "MAGENTA", "YELLOW", "BLACK"};
    // Black counts as done from the start when it is not wanted, so the loop can end after the
    // other three.
    bool done[4] = {false, false, false, !withBlack};
    // From the YELLOW line on, a block that breaks off is accepted: CYAN, MAGENTA, YELLOW and then
    // a foreign line return kOK even with black wanted, and the black curve stays untouched. CYAN
    // followed by a foreign line is an error.
    bool yellowBegun = false;
    while (!(done[0] && done[1] && done[2] && done[3])) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            return yellowBegun ? kOK : kFileError;
        int section = -1;
        for (int s = 0; s < 4; ++s)
            if (StartsWith(p, sections[s]))
                section = s;
        if (section < 0 || (section == 3 && !withBlack))
            return yellowBegun ? kOK : kFileError;   // a line that starts no section ends the block
        if (section == 2)
            yellowBegun = true;
        while (*p && *p != '\n' && *p != '\r')
            ++p;
        skipLineEnd(p);
        float x[Curves::kMaxPoints], y[Curves::kMaxPoints];
        bool damaged = false;
        const int n = readNumberLine(p, x, Curves::kMaxPoints, damaged);
        if (!*p)
            return yellowBegun ? kOK : kFileError;
        skipLineEnd(p);
        const int m = readNumberLine(p, y, Curves::kMaxPoints, damaged);
        skipLineEnd(p);
        // Tested before anything is stored, so a damaged section leaves its own curve alone;
        // curves of earlier sections have already been changed.
        if (damaged)
            return kFileError;
        // curves or a single entry may be null: the section is then still read and checked, but
        // not stored.
        if (Curves* curve = curves ? curves[section] : nullptr) {
            curve->mNumPoints = short(n);
            for (int k = 0; k < n; ++k) {
                curve->mPointX[k] = x[k];
                if (k < m)
                    curve->mPointY[k] = y[k];
            }
            curve->mCompute();
        }
        done[section] = true;
    }
    return kOK;
}

short CollectTheLin(const char* path, Curves* curves[4], bool withBlack)
{
    std::vector<char> text;
    const short status = LoadMeasurementText(path, text, 0, false);
    if (status != kOK)
        return status;
    return LinearisationFromText(text.data(), curves, withBlack);
}
