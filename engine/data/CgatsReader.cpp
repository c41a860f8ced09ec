/*
 * Turns the text of a measurement file into the patches of a CollectData. The text is loaded or
 * copied into a NUL-terminated buffer, and a Parser works through it in a fixed order: the header
 * scan gathers field names, keywords and the offsets of the data lines, each field gets one
 * action, the entries are allocated and filled row by row, and a closing pass settles colour
 * spaces, scale and numbering. That pass uses state gathered over the rows, so it can run only
 * after the last one. Failures come back as status codes or a null pointer.
 */
#include "engine/data/CgatsReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/colour/ColourConversions.h"
#include "engine/data/CgatsTokenizer.h"
#include "engine/data/CollectData.h"
#include "engine/spectral/SpectralFunctions.h"
#include "engine/text/AsciiCase.h"

using namespace DataStatus;

namespace {

constexpr int kTableSize = 120;      // field names and keyword names
constexpr int kNameLength = 63;      // longest name or token kept
constexpr size_t kWindow = 100;      // characters looked at per value
constexpr int kD50Index = 4;         // of the function layer's illuminant table

// The terminating NUL counts as a separator, so a loop that runs up to a separator also stops at
// the end of the text. A loop that skips separators has to test for NUL itself.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0;
}

// A name or token of at most kNameLength characters starting at p.
std::string wordAt(const char* p)
{
    const char* e = p;
    while (!isSeparator(*e) && e - p < kNameLength)
        ++e;
    return std::string(p, size_t(e - p));
}

// The closing quote of a data value that opens with a double quote, looked for on the
// same line; null when the value is not quoted or the quote is not closed.
const char* closingQuote(const char* p)
{
    if (*p != '"')
        return nullptr;
    // Stopping at the line end makes a lone opening quote ordinary text, which cannot swallow the
    // rows after it.
    for (const char* q = p + 1; *q != 0 && *q != '\n' && *q != '\r'; ++q)
        if (*q == '"')
            return q;
    return nullptr;
}

// The "%s" token of a data field: white space (line ends included) skipped, then up to
// kNameLength characters inside the value window. A quoted value is one token, blanks
// included, and the quotes are not part of it: files write names such as "Paper white".
void tokenAt(const char* p, char* out)
{
    // The buffer out must hold kNameLength + 1 characters. strnlen stops at the NUL, so near the
    // end of the text the window shrinks and nothing behind the terminator is read.
    const char* limit = p + strnlen(p, kWindow);
    while (p < limit && (isSeparator(*p) || *p == '\v' || *p == '\f') && *p != 0)
        ++p;
    int n = 0;
    if (const char* close = closingQuote(p)) {
        for (++p; p < close && p < limit && n < kNameLength; ++p)
            out[n++] = *p;
        out[n] = 0;
        return;
    }
    while (p < limit && !isSeparator(*p) && *p != '\v' && *p != '\f' && n < kNameLength)
        out[n++] = *p++;
    out[n] = 0;
}

// EqualString compares only over the shorter string, so R_380 matches "R_" and nm380 matches "nm".
bool isSpectralName(const std::string& name)
{
    const char* n = name.c_str();
    return EqualString(n, "R_") || EqualString(n, "nm") || StartsWith(n, "NM_") ||
           StartsWith(n, "SPECTRAL_NM_") || StartsWith(n, "SPECTRAL_NM") ||
           StartsWith(n, "SPECTRAL_");
}

// Wavelength after the first matching prefix; false when there is no number after it.
bool wavelengthOf(const std::string& name, int* nm)
{
    // The longer SPECTRAL_ forms must come before the shorter ones: SPECTRAL_NM380 tried against
    // "SPECTRAL_" first would leave "NM380", which is no number, and the search would end with
    // false.
    static const char* const prefixes[] = {"R_", "NM_", "SPECTRAL_NM_", "SPECTRAL_NM", "SPECTRAL_", "nm"};
    for (const char* prefix : prefixes) {
        if (!StartsWith(name.c_str(), prefix))
            continue;
        const char* digits = name.c_str() + std::strlen(prefix);
        char* end = nullptr;
        long v = std::strtol(digits, &end, 10);
        // The range test also catches the extreme values strtol returns on overflow, so the cast
        // to int keeps the number intact.
        if (end == digits || v < 0 || v > 100000)
            return false;
        *nm = int(v);
        return true;
    }
    return false;
}

enum class Kind {
    None,
    Spectral,       // rule 5: named wavelength
    Device,         // rule 6: a device channel
    SingleK,        // "K": channel names CMYK_C..CMYK_K
    X, Y, Z,
    SmallX, SmallY, BigY,   // xyY
    DE2000,
    LabL, LabA, LabB,
    LchL, LchC, LchH,
    Other,          // rule 7
};

// The plan for one column, made once in classifyFields and applied by fillEntry to that column in
// each row.
struct FieldAction {
    bool toName = false;        // rules 1, 3 and 4
    bool toControl = false;     // rule 1
    bool sampleNumber = false;  // rule 2
    bool stop = false;          // rules 2 and 3: nothing else is done with the field
    Kind kind = Kind::None;
    int wavelength = -1;
    int device = -1;            // device index for Kind::Device
    const char* channelName = nullptr;
    uint32_t deviceSpace = 0;   // set by the field, 0 when none
    int colourCount = 0;        // CLR/MCH fields
    bool measurementXYZ = false, measurementLab = false, measurementLch = false;
};

// A space or colours value of 0 means that the field leaves untouched what other fields have
// decided.
struct NamedField {
    const char* name;
    Kind kind;
    int device;
    const char* channelName;
    uint32_t space;
    int colours;
};

// Searched from the top, and the first match wins. Each CLR or MCH row carries its own number as
// the colour count, so the last such column of a data row decides: CLR_1 to CLR_6 end with a count
// of 6. MCH6 fills the sixth channel and names it CLR6.
const NamedField kNamedFields[] = {
    {"RGB_R", Kind::Device, 0, "RGB_R", kSigRGB, 0},
    {"RGB_G", Kind::Device, 1, "RGB_G", 0, 0},
    {"RGB_B", Kind::Device, 2, "RGB_B", 0, 0},
    {"CMYK_C", Kind::Device, 0, "CMYK_C", kSigCMYK, 0},
    {"CMYK_M", Kind::Device, 1, "CMYK_M", 0, 0},
    {"CMYK_Y", Kind::Device, 2, "CMYK_Y", 0, 0},
    {"CMYK_K", Kind::Device, 3, "CMYK_K", 0, 0},
    {"CLR_1", Kind::Device, 0, "CLR1", 0, 1},
    {"CLR_2", Kind::Device, 1, "CLR2", 0, 2},
    {"CLR_3", Kind::Device, 2, "CLR3", 0, 3},
    {"CLR_4", Kind::Device, 3, "CLR4", 0, 4},
    {"MCH4", Kind::Device, 3, "CLR4", 0, 4},
    {"CLR_5", Kind::Device, 4, "CLR5", 0, 5},
    {"MCH5", Kind::Device, 4, "CLR5", 0, 5},
    {"CLR_6", Kind::Device, 5, "CLR6", 0, 6},
    {"MCH6", Kind::Device, 5, "CLR6", 0, 6},
    {"CLR_7", Kind::Device, 6, "CLR7", 0, 7},
    {"MCH7", Kind::Device, 6, "CLR7", 0, 7},
    {"CLR_8", Kind::Device, 7, "CLR8", 0, 8},
    {"MCH8", Kind::Device, 7, "CLR8", 0, 8},
    {"CMY_C", Kind::Device, 0, "CMY_C", kSigCMY, 0},
    {"CMY_M", Kind::Device, 1, "CMY_M", kSigCMY, 0},
    {"CMY_Y", Kind::Device, 2, "CMY_Y", kSigCMY, 0},
    {"XYZ_X", Kind::X, -1, nullptr, 0, 0},
    {"XYZ_Y", Kind::Y, -1, nullptr, 0, 0},
    {"XYZ_Z", Kind::Z, -1, nullptr, 0, 0},
    {"xyY_x", Kind::SmallX, -1, nullptr, 0, 0},
    {"xyY_y", Kind::SmallY, -1, nullptr, 0, 0},
    {"xyY_Y", Kind::BigY, -1, nullptr, 0, 0},
    {"DE2000", Kind::DE2000, -1, nullptr, 0, 0},
    {"LAB_L", Kind::LabL, -1, nullptr, 0, 0},
    {"Lab_L", Kind::LabL, -1, nullptr, 0, 0},
    {"LAB_A", Kind::LabA, -1, nullptr, 0, 0},
    {"Lab_a", Kind::LabA, -1, nullptr, 0, 0},
    {"LAB_B", Kind::LabB, -1, nullptr, 0, 0},
    {"Lab_b", Kind::LabB, -1, nullptr, 0, 0},
    {"LCH_L", Kind::LchL, -1, nullptr, 0, 0},
    {"LCH_C", Kind::LchC, -1, nullptr, 0, 0},
    {"LCH_H", Kind::LchH, -1, nullptr, 0, 0},
};

// Refers to the text and the set without owning them, so both must outlive it. What a run gathers
// is not reset, so each text needs its own Parser, as parseText arranges.
class Parser {
public:
    Parser(std::vector<char>& text, CollectData* set) : mText(text), mSet(set) {}
    short run(bool requireData);

private:
    short scanHeader();
    // The NUL that ends the text (an earlier NUL inside the text ends it too).
    const char* textEnd() const { return mTextEnd; }
    void classifyFields();
    void fillEntry(G_COLOR& e, char* line);
    void finish();

    std::vector<char>& mText;
    const char* mTextEnd = nullptr;
    CollectData* mSet;
    std::vector<std::string> mFields;
    std::vector<std::string> mKeywords{"SAMPLE_NAME"};
    std::vector<FieldAction> mActions;
    // Offsets into mText of the first non-blank character of each data row.
    std::vector<long> mDataLines;

    bool mSpectrumBlock = false;
    // -1 stands for a value the block did not give.
    int mBlockStart = -1, mBlockEnd = -1, mBlockStep = -1;
    int mSpectralMin = 0, mSpectralMax = 0, mSpectralNames = 0;
    SPECTRUM mFrame{};          // spectral frame from the data format, start -1 when none

    bool mFromZero = false;
    bool mFractions = true;     // spectra as reflectance factors until a value above 2
    // The last device field that names a space wins, so column order matters.
    uint32_t mDeviceSpace = 0;
    uint32_t mMeasureSpace = 0;
    int mColourCount = 0;
    int mRowChannels = 0;
    float mValue = 0;           // last number read; kept when a token is not a number
};

// Walks the text once, line by line. GetNextLine skips leading blanks, so indented keywords are
// recognised too. The scan ends at END_DATA or at the end of the text; a missing END_DATA is
// accepted.
short Parser::scanHeader()
{
    char* cur = mText.data();
    long left = long(std::strlen(cur));
    mTextEnd = cur + left;
    SkipWhiteSpace(&cur, &left);
    bool inData = false;
    while (left > 0) {
        char* line = cur;
        if (inData) {
            // A file may hold further tables of other formats after this one; the
            // measurement set is the first table.
            if (IsEndData(line))
                break;
            // Lines holding only blanks are not patches.
            if (*line != '#' && *line != '\n' && *line != '\r')
                mDataLines.push_back(long(line - mText.data()));
        } else if (StartsWith(line, "BEGIN_DATA_FORMAT")) {
            // Field names may be spread over several lines, so the loop below treats line ends
            // like blanks. It leaves cur on the END_DATA_FORMAT line, and the GetNextLine at the
            // bottom of the outer loop moves past it.
            if (GetNextLine(&cur, &left))
                return kFileError;
            for (;;) {
                while (left > 0 && isSeparator(*cur) && *cur != 0) {
                    ++cur;
                    --left;
                }
                if (left <= 0 || *cur == 0)
                    return kFileError;   // the text ends inside the data format
                if (StartsWith(cur, "END_DATA_FORMAT"))
                    break;
                std::string name = wordAt(cur);
                // Names past the table size are dropped, and their wavelengths stay out of the
                // minimum, maximum and count, so the frame that run derives agrees with the fields
                // kept.
                if (int(mFields.size()) < kTableSize) {
                    int nm;
                    if (isSpectralName(name) && wavelengthOf(name, &nm)) {
                        if (mSpectralNames == 0 || nm < mSpectralMin)
                            mSpectralMin = nm;
                        if (mSpectralNames == 0 || nm > mSpectralMax)
                            mSpectralMax = nm;
                        ++mSpectralNames;
                    }
                    mFields.push_back(std::move(name));
                }
                // wordAt cuts a name at 63 characters. The rest is skipped here, otherwise it
                // would count as another field and shift the columns after it.
                while (left > 0 && !isSeparator(*cur)) {
                    ++cur;
                    --left;
                }
            }
        } else if (StartsWith(line, "BEGIN_SPECTRUM")) {
            mSpectrumBlock = true;
            const char* keys[3] = {"SPECTRUM_START", "SPECTRUM_END", "SPECTRUM_INC"};
            int* targets[3] = {&mBlockStart, &mBlockEnd, &mBlockStep};
            // The three lines are expected in the order start, end, increment. A line with another
            // keyword is consumed and its target stays -1, which makes the block's frame unusable.
            for (int k = 0; k < 3; ++k) {
                if (GetNextLine(&cur, &left))
                    break;
                if (StartsWith(cur, keys[k])) {
                    float v;
                    if (ReadNumber(cur + std::strlen(keys[k]), kWindow, &v) && v > -1e6f && v < 1e6f)
                        *targets[k] = int(v);
                }
            }
        } else if (StartsWith(line, "SAMPLE_ID")) {
            // Old-style field-name line: every name on it, SAMPLE_ID included.
            char* p = line;
            // Only p moves along the line; cur stays at its start, so the GetNextLine below still
            // finds the following line. These names do not feed the wavelength range, so without a
            // data format fillEntry takes wavelengths from the columns themselves or from the
            // spectrum block.
            for (;;) {
                while (*p == ' ' || *p == '\t')
                    ++p;
                if (*p == 0)
                    return kFileError;   // the text ends inside a field-name line
                if (*p == '\n' || *p == '\r')
                    break;
                std::string name = wordAt(p);
                if (int(mFields.size()) < kTableSize)
                    mFields.push_back(std::move(name));
                while (!isSeparator(*p))
                    ++p;
            }
        } else if (StartsWith(line, "KEYWORD")) {
            unsigned char value[kNameLength + 1];
            GetThisString(line, reinterpret_cast<const unsigned char*>("KEYWORD"), value, sizeof value);
            std::string name(reinterpret_cast<char*>(value));
            // When the list is full, the newest keyword replaces the last one instead of growing
            // the list.
            if (int(mKeywords.size()) < kTableSize)
                mKeywords.push_back(name);
            else
                mKeywords.back() = name;
            // finish later lowers this count to the number of channels if it is higher.
            if (!EqualString(name.c_str(), "SAMPLE_LOC") && !EqualString(name.c_str(), "CONTROL") &&
                mSet->mNumKeywords < kChannelNameCount)
                ++mSet->mNumKeywords;
        } else if (IsBeginData(line)) {
            inData = true;
        }
        if (GetNextLine(&cur, &left))
            break;
    }
    return kOK;
}

// Decides once what each column is for, so the rows need no name lookup. The tests go by
// precedence: the SAMPLE_ID and SAMPLE_LOC pair, sample and control keywords, a lone SAMPLE_ID,
// spectral names, single ink letters, then the table. A field that matches none of them becomes
// Kind::Other.
void Parser::classifyFields()
{
    const int n = int(mFields.size());
    mActions.assign(size_t(n), FieldAction{});
    for (int f = 0; f < n; ++f) {
        const char* name = mFields[size_t(f)].c_str();
        FieldAction& a = mActions[size_t(f)];
        bool consumed = false;
        for (const std::string& keyword : mKeywords) {
            if (!EqualString(name, keyword.c_str()))
                continue;
            // The preset keyword SAMPLE_NAME passes this test because only the six characters of
            // "SAMPLE" are compared. A SAMPLE_NAME column therefore supplies the patch name
            // without any KEYWORD line.
            if (EqualString(keyword.c_str(), "SAMPLE") || EqualString(keyword.c_str(), "Sample")) {
                a.toName = true;
                consumed = true;
                break;
            }
            if (EqualString(keyword.c_str(), "CONTROL")) {
                a.toControl = true;
                consumed = true;
            }
        }
        const bool isId = EqualString(name, "SAMPLE_ID");
        const bool isLoc = EqualString(name, "SAMPLE_LOC");
        // Side by side, the id gives the patch number and the location gives the name. An id
        // without a location after it gives the name instead, and no number is read from the file.
        if (isId && f + 1 < n && EqualString(mFields[size_t(f + 1)].c_str(), "SAMPLE_LOC")) {
            a.sampleNumber = true;
            a.stop = true;
            continue;
        }
        if (isLoc && f > 0 && EqualString(mFields[size_t(f - 1)].c_str(), "SAMPLE_ID")) {
            a.toName = true;
            a.stop = true;
            continue;
        }
        // Other declared keywords do not end the search; their fields are still classified by name
        // below.
        if (consumed)
            continue;
        if (isId) {
            a.toName = true;
            continue;
        }
        if (isSpectralName(mFields[size_t(f)])) {
            a.kind = Kind::Spectral;
            if (!wavelengthOf(mFields[size_t(f)], &a.wavelength))
                a.kind = Kind::None;   // a spectral name without a wavelength is not stored
            continue;
        }
        // The test for an empty name is needed because strchr also finds the terminating NUL.
        if (name[0] != 0 && name[1] == 0 && std::strchr("CMYK", name[0])) {
            a.kind = Kind::Device;
            // C, M and Y each announce CMY and K announces CMYK. As the last one in the row wins,
            // columns C M Y K end as CMYK and C M Y as CMY.
            a.deviceSpace = kSigCMY;
            switch (name[0]) {
            case 'C': a.device = 0; a.channelName = "CMY_C"; break;
            case 'M': a.device = 1; a.channelName = "CMY_M"; break;
            case 'Y': a.device = 2; a.channelName = "CMY_Y"; break;
            default: a.kind = Kind::SingleK; a.device = 3; a.deviceSpace = kSigCMYK; break;
            }
            continue;
        }
        a.kind = Kind::Other;
        for (const NamedField& nf : kNamedFields) {
            if (!EqualString(name, nf.name))
                continue;
            a.kind = nf.kind;
            a.device = nf.device;
            a.channelName = nf.channelName;
            a.deviceSpace = nf.space;
            a.colourCount = nf.colours;
            a.measurementXYZ = nf.kind == Kind::X || nf.kind == Kind::SmallX;
            a.measurementLab = nf.kind == Kind::LabL;
            a.measurementLch = nf.kind == Kind::LchL;
            break;
        }
    }
}

// A frame is usable when it has a positive step and fits the record; its end is cut
// back to the last wavelength the record can hold.
bool settleFrame(SPECTRUM& s)
{
    if (s.start < 0 || s.step <= 0 || s.end < s.start)
        return false;
    const long last = long(s.start) + long(kSpectrumCapacity - 1) * s.step;
    if (s.end > last)
        s.end = int(last);
    // Puts the end on the grid: start 380, step 10 and end 735 hold 35 whole steps, so the end
    // becomes 730.
    s.end = s.start + (s.end - s.start) / s.step * s.step;
    return true;
}

// Walks the tokens of a row and the field actions side by side. Measurements and device values go
// straight into the entry, while spectral values collect in a local record that is attached only
// when its frame proves usable. Channel names and colour spaces are noted on the way for finish
// and the set.
void Parser::fillEntry(G_COLOR& e, char* line)
{
    ClearEntry(e);

    SPECTRUM spectrum = mFrame;
    const bool formatFrame = mFrame.start >= 0;
    int firstNm = -1, spectralIndex = 0;
    // The wavelengths of the data format take precedence over the BEGIN_SPECTRUM block. With
    // neither, start stays -1 until the first spectral column sets it.
    if (!formatFrame && mSpectrumBlock) {
        spectrum.start = mBlockStart;
        spectrum.end = mBlockEnd;
        spectrum.step = mBlockStep;
    }
    float heldX = 0, heldY = 0;
    // Counted afresh for each row, so finish sees the count of the last row.
    mRowChannels = 0;

    char* cur = line;
    long left = long(textEnd() - line);
    char token[kNameLength + 1];
    const int fields = int(mActions.size());
    for (int f = 0; f < fields && left > 0; ++f) {
        const FieldAction& a = mActions[size_t(f)];
        SkipWhiteSpace(&cur, &left);
        ReadNumber(cur, kWindow, &mValue);
        const float v = mValue;
        if (a.toName || a.toControl) {
            tokenAt(cur, token);
            if (a.toControl)
                CopyField(e.control, kControlSize, token);
            if (a.toName)
                CopyField(e.name, kNameSize, token);
        }
        if (a.sampleNumber) {
            // The bounds keep the conversion to int defined; a number outside them becomes the -1
            // that run replaces with the row index.
            e.sampleNumber = (v > -2e9f && v < 2e9f) ? int(v) : -1;
            // A single 0 shows that the file counts from zero, and finish then leaves the numbers
            // of the whole set as they are.
            if (v == 0)
                mFromZero = true;
        }
        if (!a.stop) {
            // One value above 2 in any patch marks the whole set as percentages: 0.85 leaves the
            // flag alone, 85 clears it. A value whose index falls outside the record is not stored
            // but still takes part in this test.
            auto storeSpectral = [&](int index) {
                if (v > 2)
                    mFractions = false;
                if (index >= 0 && index < kSpectrumCapacity)
                    spectrum.values[index] = v;
            };
            switch (a.kind) {
            case Kind::None:
                break;
            case Kind::Spectral:
                if (formatFrame) {
                    // Placed by wavelength, not by column position: with a frame from 380 in steps
                    // of 10, R_400 goes to index (400 - 380) / 10 = 2 wherever its column stands.
                    storeSpectral((a.wavelength - mFrame.start) / mFrame.step);
                } else {
                    // The first two spectral columns define start and step, and each one moves the
                    // end: 380, 390, 400 give step 10 and end 400. Values are stored in column
                    // order, so the wavelengths have to ascend evenly. A descending first pair
                    // gives a negative step, which settleFrame rejects.
                    if (spectralIndex == 0)
                        spectrum.start = firstNm = a.wavelength;
                    else if (spectralIndex == 1)
                        spectrum.step = a.wavelength - firstNm;
                    spectrum.end = a.wavelength;
                    storeSpectral(spectralIndex++);
                }
                break;
            case Kind::Device:
            case Kind::SingleK:
                e.device[a.device] = v;
                if (a.kind == Kind::SingleK) {
                    static const char* const names[4] = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
                    // Columns C, M and Y before this one have named their channels CMY_C to CMY_Y;
                    // the K column renames all four to the CMYK names.
                    for (int c = 0; c < 4; ++c)
                        CopyField(mSet->mChannelNames[c], kChannelNameSize, names[c]);
                } else {
                    CopyField(mSet->mChannelNames[a.device], kChannelNameSize, a.channelName);
                }
                if (a.deviceSpace)
                    mDeviceSpace = a.deviceSpace;
                if (a.colourCount)
                    mColourCount = a.colourCount;
                if (mRowChannels < kDeviceChannels)
                    ++mRowChannels;
                break;
            case Kind::X: e.xyz.X = v; mMeasureSpace = kSigXYZ; break;
            case Kind::Y: e.xyz.Y = v; break;
            case Kind::Z: e.xyz.Z = v; break;
            case Kind::SmallX: heldX = v; mMeasureSpace = kSigXYZ; break;
            case Kind::SmallY: heldY = v; break;
            case Kind::BigY:
                // A chromaticity y of 0 has no XYZ; the entry keeps its absent markers.
                if (heldY != 0)
                    xyY2XYZ(heldX, heldY, v, &e.xyz.X, &e.xyz.Y, &e.xyz.Z);
                break;
            case Kind::DE2000: e.dE2000 = v; break;
            case Kind::LabL: e.lab.L = v; mMeasureSpace = kSigLab; break;
            case Kind::LabA: e.lab.a = v; break;
            case Kind::LabB: e.lab.b = v; break;
            case Kind::LchL: e.lch[0] = v; mMeasureSpace = kSigLch; break;
            case Kind::LchC: e.lch[1] = v; break;
            case Kind::LchH: e.lch[2] = v; break;
            case Kind::Other:
                // After a BEGIN_SPECTRUM block, columns with unknown names are the spectral values
                // in order. Otherwise such a column becomes a device channel under its own name,
                // in the next slot of the row.
                if (mSpectrumBlock) {
                    storeSpectral(spectralIndex++);
                } else {
                    const char* name = mFields[size_t(f)].c_str();
                    if (mRowChannels < kChannelNameCount)
                        CopyField(mSet->mChannelNames[mRowChannels], kChannelNameSize, name);
                    // A column with CONTROL in its name takes no device slot. The count stays as
                    // it is, so the next unnamed channel overwrites the name just written.
                    if (!std::strstr(name, "CONTROL") && mRowChannels < kDeviceChannels)
                        e.device[mRowChannels++] = v;
                }
                break;
            }
        }
        // Moves behind the closing quote first, because GetNextToken stops at blanks: "Paper
        // white" would otherwise count as two tokens and shift the columns after it.
        if (const char* close = closingQuote(cur)) {
            left -= long(close + 1 - cur);
            cur += close + 1 - cur;
        }
        GetNextToken(&cur, &left);
    }

    // Frames from the block or the columns have not been checked before this point. XYZ computed
    // from the spectrum replaces any XYZ read from the row.
    if (spectrum.start >= 0 && settleFrame(spectrum)) {
        e.spectrum = spectrum;
        mSet->mHasSpectrum = true;
        Spectral2XYZ(&e.spectrum, &e.xyz, Illuminants, kD50Index, Observers, 0);
    } else {
        e.spectrum.start = e.spectrum.end = e.spectrum.step = -1;
    }
}

// Settles what only the whole set can tell. Spectral entries must get their Lab before the
// set-wide conversions, because a spectral set without a device space counts as Lab data and has
// its XYZ derived from that Lab.
void Parser::finish()
{
    CollectData& s = *mSet;
    uint32_t measure = s.mHasSpectrum ? kSigLab : mMeasureSpace;
    if (!mDeviceSpace && mColourCount >= 2)
        mDeviceSpace = SigNColour(mColourCount);   // an n-colour set keeps its measurements' space
    // Without a device space the measurements themselves are the data. With one, the device values
    // are the data and the measurement space becomes the PCS.
    if (!mDeviceSpace) {
        s.mDataSpace = measure ? measure : kSigNone;
    } else {
        s.mDataSpace = mDeviceSpace;
        if (measure)
            s.mPCS = measure;
    }
    s.mNumChannels = int16_t(mRowChannels);
    s.mNumPCSChannels = s.mPCS != kSigNone ? 3 : 0;
    if (s.mNumKeywords > s.mNumChannels)
        s.mNumKeywords = s.mNumChannels;

    if (s.mHasSpectrum) {
        for (int i = 0; i < s.mCount; ++i) {
            G_COLOR& e = s.mEntries[i];
            const int n = SpectralCount(e.spectrum);
            if (n == 0)
                continue;
            // Spectra given as factors and the XYZ computed from them are brought to the percent
            // scale together, 0.85 becoming 85. This has to precede the Lab conversion, which
            // reads the scaled XYZ.
            if (mFractions) {
                e.xyz.X *= 100;
                e.xyz.Y *= 100;
                e.xyz.Z *= 100;
                for (int k = 0; k < n; ++k)
                    e.spectrum.values[k] *= 100;
            }
            XYZ2Lab(&e.xyz, &e.lab);
            // Halving the step turns n values into 2n - 1: 16 values from 400 to 700 become 31,
            // which must fit the record. XYZ and Lab are then computed again from the new record,
            // which is already in percent and so is not multiplied a second time.
            if (e.spectrum.step == 20 && 2 * n - 1 <= kSpectrumCapacity) {
                Spectral20toSpectral10(&e.spectrum);
                Spectral2XYZ(&e.spectrum, &e.xyz, Illuminants, kD50Index, Observers, 0);
                XYZ2Lab(&e.xyz, &e.lab);
            }
        }
    }
    // Reached only for XYZ sets without a device space or spectra. The brightest patch, the first
    // one on a tie, serves as white when its Y is above 100, for example 112; otherwise XYZ2Lab
    // uses its own default white.
    if (s.mDataSpace == kSigXYZ && s.mCount > 0) {
        int brightest = 0;
        for (int i = 1; i < s.mCount; ++i)
            if (s.mEntries[i].xyz.Y > s.mEntries[brightest].xyz.Y)
                brightest = i;
        XYZCol white = s.mEntries[brightest].xyz;
        for (int i = 0; i < s.mCount; ++i) {
            if (white.Y > 100)
                XYZ2Lab(&s.mEntries[i].xyz, &s.mEntries[i].lab, &white);
            else
                XYZ2Lab(&s.mEntries[i].xyz, &s.mEntries[i].lab);
        }
    }
    if (s.mDataSpace == kSigLab)
        for (int i = 0; i < s.mCount; ++i)
            Lab2XYZ(&s.mEntries[i].lab, &s.mEntries[i].xyz);
    // Shifts files that count from 1, so 1, 2, 3 become 0, 1, 2.
    if (!mFromZero)
        for (int i = 0; i < s.mCount; ++i)
            --s.mEntries[i].sampleNumber;
    // Overrides a space named by other columns: CMYK_C to CMYK_K together with CLR_5 and CLR_6
    // make a six-colour set, not a CMYK one.
    if (mColourCount >= 2 && mColourCount <= 8)
        s.mDataSpace = SigNColour(mColourCount);
}

short Parser::run(bool requireData)
{
    short status = scanHeader();
    if (status != kOK)
        return status;
    classifyFields();

    mFrame.start = mFrame.end = mFrame.step = -1;
    // At least two names are needed, or the division below would be by zero. 36 names from 380 to
    // 730 give a step of 350 / 35 = 10. Many repeated names can bring the step down to 0;
    // settleFrame then refuses it and mFrame stays unset.
    if (mSpectralNames >= 2 && mSpectralMax > mSpectralMin) {
        SPECTRUM f{};
        f.start = mSpectralMin;
        f.end = mSpectralMax;
        f.step = (mSpectralMax - mSpectralMin) / (mSpectralNames - 1);
        if (settleFrame(f))
            mFrame = f;
    }

    // A file without rows succeeds with an empty set; only the buffer form insists on data.
    if (mDataLines.empty() && requireData)
        return kFileError;
    const int count = int(std::min<size_t>(mDataLines.size(), size_t(INT32_MAX / 2)));
    if (mSet->mAllocate(count) != kOK)
        return kNoMemory;
    for (int i = 0; i < count; ++i) {
        G_COLOR& e = mSet->mEntries[i];
        fillEntry(e, mText.data() + mDataLines[size_t(i)]);
        // No usable number was read, so the row index stands in. Indexes count from 0, hence the
        // flag that keeps finish from lowering them.
        if (e.sampleNumber == -1) {
            e.sampleNumber = i;
            mFromZero = true;
        }
    }
    finish();
    return kOK;
}

// At least one character must precede the extension: a.ciex qualifies, a path of just .ciex does
// not.
bool endsWithCiex(const char* path)
{
    const size_t n = std::strlen(path);
    if (n <= 5)
        return false;
    const char* tail = path + n - 5;
    return tail[0] == '.' && trelmo::asciiUpper(tail[1]) == 'C' && trelmo::asciiUpper(tail[2]) == 'I' &&
           trelmo::asciiUpper(tail[3]) == 'E' && trelmo::asciiUpper(tail[4]) == 'X';
}

}  // namespace

short LoadMeasurementText(const char* path, std::vector<char>& text, size_t limit, bool invertCiex)
{
    if (!path)
        return kFileError;
    // Measurement files come from folders anyone may write to: open without
    // blocking so that a FIFO or device named like one never hangs the reader,
    // and read regular files only.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return kFileError;
    // Closes the descriptor on each return path below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Tested on the open descriptor, so the answer concerns the very file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return kFileError;
    size_t size = size_t(st.st_size);
    if (limit > 0 && size > limit)
        size = limit;
    try {
        // The extra zero byte terminates the text. The inversion below stops short of it, so it
        // stays NUL.
        text.assign(size + 1, 0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    size_t got = 0;
    // read may deliver less than asked or be interrupted by a signal, so it is repeated until the
    // size from fstat is reached. A file that shrinks meanwhile is reported as an error; bytes
    // appended meanwhile are ignored.
    while (got < size) {
        const ssize_t n = ::read(fd, text.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (got != size)
        return kFileError;
    if (invertCiex && endsWithCiex(path))
        for (size_t i = 0; i < size; ++i)
            text[i] = char(~uint8_t(text[i]));
    // A NUL inside the text ends it, as for any C text.
    return kOK;
}

// Turns allocation exceptions of the parser's strings and vectors into a status. After an error
// the set may already be altered, its keyword count for instance, so its contents should not be
// used.
static short parseText(std::vector<char>& text, CollectData** set, bool requireData)
{
    if (!set || !*set)
        return kFileError;
    try {
        Parser parser(text, *set);
        return parser.run(requireData);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

short CollectTheData(const char* path, CollectData** set)
{
    std::vector<char> text;
    short status = LoadMeasurementText(path, text, 0, true);
    if (status != kOK)
        return status;
    return parseText(text, set, false);
}

short CollectTheDataBuffer(const void* text, int length, CollectData** set)
{
    if (!text || length < 0)
        return kFileError;
    std::vector<char> copy;
    try {
        // The copy exists to append the NUL that the parser relies on; the caller's buffer needs
        // none.
        copy.assign(static_cast<const char*>(text), static_cast<const char*>(text) + length);
        copy.push_back(0);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return parseText(copy, set, true);
}

SPECTRUM* CreateSpectrum(const char* path)
{
    auto* set = new (std::nothrow) CollectData;
    if (!set)
        return nullptr;
    SPECTRUM* result = nullptr;
    // Copied so that the result does not depend on the set, which is deleted whether or not
    // reading succeeds. A first patch without spectral data gives a record with start, end and
    // step of -1, not null.
    if (CollectTheData(path, &set) == kOK && set->mCount > 0)
        result = new (std::nothrow) SPECTRUM(set->mEntries[0].spectrum);
    delete set;
    return result;
}
