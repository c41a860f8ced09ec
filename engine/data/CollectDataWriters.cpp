// The writers of CollectData: three reference files in the CGATS/IT8 layout that the
// reader accepts, a comma-separated list for the web colour tool and a named-colour
// list. Other tools read these files, so every width and separator is deliberate.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include <QFile>

#include "engine/colour/ColourConversions.h"
#include "engine/files/FileReplace.h"
#include "engine/data/CollectData.h"
#include "engine/text/FixedDecimal.h"

using namespace DataStatus;

namespace {

// A file written line by line. The text goes to the library's checked writer in
// pieces as it is made, and the file is put in place whole by close(): a writer that
// stops half-way, or a full disk, leaves the file that was there before.
class TextFile {
public:
    explicit TextFile(const char* path)
        : mFile(path && *path ? std::make_unique<trelmo::FileReplacement>(QFile::decodeName(path)) : nullptr)
    {
        mText.reserve(kPiece + kPiece / 4);
    }
    bool isOpen() const { return mFile != nullptr; }
    bool ok() const { return mOk && mFile && mFile->ok(); }

    // Integers and names only, as append() below.
    __attribute__((format(printf, 2, 3))) bool print(const char* format, ...)
    {
        if (!mOk)
            return false;
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        const int n = std::vsnprintf(nullptr, 0, format, args);
        if (n < 0) {
            mOk = false;
        } else {
            const std::size_t at = mText.size();
            mText.resize(at + std::size_t(n) + 1);
            std::vsnprintf(&mText[at], std::size_t(n) + 1, format, again);
            mText.resize(at + std::size_t(n));
        }
        va_end(again);
        va_end(args);
        lineDone();
        return mOk;
    }
    bool write(const std::string& text)
    {
        if (!mOk)
            return false;
        mText += text;
        lineDone();
        return mOk;
    }
    // The text not yet handed on, for writers that make a line in place at its end;
    // lineDone() after each line.
    std::string& text() { return mText; }
    void lineDone()
    {
        if (mText.size() >= kPiece)
            handOn();
    }
    // Puts the file in place; false when any step failed (the reason goes to
    // standard error, where the library's diagnostics go).
    bool close()
    {
        if (mClosed || !mOk || !mFile)
            return mOk && mClosed;
        mClosed = true;
        handOn();
        QString why;
        if (!mFile->commit(&why)) {
            const int reason = errno;
            std::fprintf(stderr, "%s\n", qPrintable(why));
            errno = reason;
            mOk = false;
        }
        return mOk;
    }

private:
    // A piece this long goes on to the file: the disk takes it while the rest is made.
    static constexpr std::size_t kPiece = 64 * 1024;

    void handOn()
    {
        if (mFile && !mText.empty())
            mFile->write(mText.data(), mText.size());
        mText.clear();
    }

    std::unique_ptr<trelmo::FileReplacement> mFile;
    std::string mText;
    bool mOk = true;
    bool mClosed = false;
};

// Integers and names only: numbers with decimals go through appendFixed, as printf's
// "%f" follows the caller's locale.
__attribute__((format(printf, 2, 3))) void append(std::string& line, const char* format, ...)
{
    char piece[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n > 0)
        line.append(piece, size_t(std::min(n, int(sizeof piece) - 1)));
}

// "%<width>.<precision>f" with a "." whatever the caller's locale.
using trelmo::appendFixed;

// "%0<digits>d" (digits 0: "%d") of v followed by a tab.
void appendInteger(std::string& line, long v, int digits)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, v < 0 ? -v : v);
    const int length = int(result.ptr - text);
    if (v < 0)
        line += '-';
    if (length < digits - (v < 0 ? 1 : 0))
        line.append(size_t(digits - (v < 0 ? 1 : 0) - length), '0');
    line.append(text, size_t(length));
    line += '\t';
}

// Values ("%<Width>.<Precision>f") each followed by `separator`: written in place while
// the quick writer takes them, and from the first it leaves to the exact conversion on
// through appendFixed. The long spectral lines are most of a measurement file.
template <int Width, int Precision, typename T>
void appendValues(std::string& line, const T* values, int n, char separator = '\t')
{
    // The quick writer's longest field, then the separator.
    constexpr std::size_t kRoom = std::size_t(std::max(Width, 15)) + 1;
    const std::size_t at = line.size();
    line.resize(at + std::size_t(std::max(n, 0)) * kRoom);
    char* const start = &line[at];
    char* p = start;
    int k = 0;
    for (; k < n; ++k) {
        const std::size_t length = trelmo::writeFixedQuick<Precision>(p, double(values[k]), Width);
        if (length == 0)
            break;
        p += length;
        *p++ = separator;
    }
    line.resize(at + std::size_t(p - start));
    for (; k < n; ++k) {
        appendFixed(line, double(values[k]), Width, Precision);
        line += separator;
    }
}

// The spectral values ("%7.4f"), each followed by a tab.
void appendSpectrum(std::string& line, const double* values, int n)
{
    appendValues<7, 4>(line, values, n);
}

// Values each followed by `separator`.
template <int Width, int Precision>
void appendFields(std::string& line, std::initializer_list<double> values, char separator = '\t')
{
    appendValues<Width, Precision>(line, values.begin(), int(values.size()), separator);
}

// A name or control code as one data field: in double quotes when it holds a blank or
// a tab, so that readers (ours included) keep it as one value and the later columns in
// place.
std::string fieldText(const char* text, int capacity)
{
    std::string t(text, strnlen(text, size_t(capacity - 1)));
    if (t.find_first_of(" \t") != std::string::npos)
        return '"' + t + '"';
    return t;
}

// Float to integer without undefined behaviour for values out of range.
long truncated(float v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647L;
    if (v <= -2147483648.0f)
        return -2147483647L - 1;
    return long(v);
}

// Values a writer prints for an entry's spectrum: (end - start) / step + 1, a step
// below 2 counting as 1, never more than the record holds.
int writtenValues(const SPECTRUM& s)
{
    const long step = s.step < 2 ? 1 : s.step;
    const long n = (long(s.end) - long(s.start)) / step + 1;
    return int(std::clamp<long>(n, 0, kSpectrumCapacity));
}

// Asks the processor for the parts of an entry a line is made of (its fields and the
// first `values` of its spectrum) ahead of time. An entry is over a kilobyte, most of
// it the spectrum's room, so the processor cannot guess where the next line's fields
// lie, and a long file would otherwise wait on memory at every entry.
void prefetchEntry(const G_COLOR& e, int values)
{
    const char* from = reinterpret_cast<const char*>(&e);
    const char* to = reinterpret_cast<const char*>(e.spectrum.values + std::clamp(values, 0, kSpectrumCapacity));
    for (const char* p = from; p < to; p += 64)
        __builtin_prefetch(p);
}

// Wavelength count of the first entry's frame, or -1 when the frame cannot be
// written (no positive step, or more values than `limit`).
// One file line holds at most 119 spectral values, for every writer.
constexpr int kMaxSpectralValuesPerLine = kSpectrumCapacity - 1;

int frameValues(const SPECTRUM& s, int limit)
{
    if (s.step <= 0 || s.end < s.start)
        return -1;
    const long n = (long(s.end) - long(s.start)) / s.step + 1;
    return n > limit ? -1 : int(n);
}

}  // namespace

int16_t CollectData::mSave(const char* path)
{
    if (mCount <= 0)
        return kNoData;
    TextFile file(path);
    if (!file.isOpen())
        return kFileError;
    file.print("Teskaro Reference File\n");
    const bool rgb = mDataSpace == kSigRGB;
    if (rgb) {
        file.print("NUMBER_OF_FIELDS\t4\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\rEND_DATA_FORMAT\n\n");
    } else if (hasSpace(kSigXYZ) || hasSpace(kSigLab)) {
        file.print("NUMBER_OF_FIELDS\t7\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\tLAB_A\tLAB_B\n"
                   "END_DATA_FORMAT\n\n");
    } else {
        // The file stops after its first line, as the format's readers know it.
        file.close();
        return kWrongSpace;
    }
    file.print("BEGIN_DATA\n");
    for (int i = 0; i < mCount; ++i) {
        const G_COLOR& e = mEntries[i];
        std::string line;
        append(line, "C%d\t", i);
        if (rgb) {
            appendFields<5, 2>(line, {e.device[0], e.device[1], e.device[2]});
        } else {
            XYZCol xyz;
            xyzOf(e, &xyz);
            LABCol lab;
            XYZ2Lab(&xyz, &lab);
            appendFields<5, 2>(line, {xyz.X, xyz.Y, xyz.Z, lab.L, lab.a, lab.b});
        }
        line.back() = '\n';
        file.write(line);
    }
    file.print("END_DATA\n");
    return file.close() ? kOK : kFileError;
}

int16_t CollectData::mSave(const char* path, bool /*flag*/)
{
    if (mCount <= 0)
        return kNoData;
    const SPECTRUM& frame = mEntries[0].spectrum;
    const bool spectral = frame.end > 0;
    // Refused before the file is created, so no half-written file is left.
    const int spectralValues = spectral ? frameValues(frame, kMaxSpectralValuesPerLine) : 0;
    if (spectralValues < 0)
        return kUnsupported;
    TextFile file(path);
    if (!file.isOpen())
        return kFileError;
    file.print("Teskaro Reference File\n\nKEYWORD\tSAMPLE_LOC\nKEYWORD\tCONTROL\n");
    file.print("PATCHES %d\n\n", mCount);
    if (spectral) {
        std::string line = "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_LOC\tCONTROL\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t";
        for (int k = 0; k < spectralValues; ++k)
            append(line, "R_%d\t", frame.start + k * frame.step);
        line += "XYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n\n";
        file.write(line);
    } else {
        file.print("NUMBER_OF_FIELDS\t13\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_LOC\tCONTROL\tCMYK_C\tCMYK_M\t"
                   "CMYK_Y\tCMYK_K\tXYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n\n");
    }
    file.print("BEGIN_DATA\n");
    for (int i = 0; i < mCount && file.ok(); ++i) {
        G_COLOR& e = mEntries[i];
        const float* d = e.device;
        std::string line;
        if (!spectral) {
            // An empty control code would leave an empty field between two tabs, which
            // readers that split on white space do not see: every later column would
            // move one place left. "N" is what the other writers put there.
            const std::string control = e.control[0] ? fieldText(e.control, kControlSize) : "N";
            std::string prefix;
            if (e.name[0])
                append(prefix, "%d\t%s\t%s", i + 1, fieldText(e.name, kNameSize).c_str(), control.c_str());
            else
                append(prefix, "%04X\t%d\t%s", unsigned(i), i, control.c_str());
            line = prefix + '\t';
            appendFields<3, 0>(line, {d[0], d[1], d[2], d[3]});
            appendFields<5, 2>(line, {e.xyz.X, e.xyz.Y, e.xyz.Z, e.lab.L, e.lab.a, e.lab.b});
            line.back() = '\n';
        } else {
            if (!e.control[0])
                CopyField(e.control, kControlSize, "N");
            const std::string control = fieldText(e.control, kControlSize);
            if (e.name[0])
                append(line, "%d\t%s\t%s\t", i + 1, fieldText(e.name, kNameSize).c_str(), control.c_str());
            else
                append(line, "%04X\t%d\t%s\t", unsigned(i), i, control.c_str());
            appendFields<3, 0>(line, {d[0], d[1], d[2], d[3]});
            const int n = writtenValues(e.spectrum);
            appendSpectrum(line, e.spectrum.values, n);
            appendFields<5, 2>(line, {e.xyz.X, e.xyz.Y, e.xyz.Z, e.lab.L, e.lab.a, e.lab.b});
            line.back() = '\n';
        }
        file.write(line);
    }
    file.print("END_DATA\n");
    return file.close() ? kOK : kFileError;
}

int16_t CollectData::mSave(const char* path, int flags, int commentNumber, const char* text)
{
    if (mCount <= 0)
        return kNoData;
    const SPECTRUM& frame = mEntries[0].spectrum;
    const bool spectral = (flags & 0x0004) && frame.end > 0;
    const int spectralValues = spectral ? frameValues(frame, kMaxSpectralValuesPerLine) : 0;
    if (spectralValues < 0)
        return kUnsupported;
    TextFile file(path);
    if (!file.isOpen())
        return kFileError;
    const int nch = std::clamp<int>(mNumChannels, 0, kDeviceChannels);
    const int firstKeyword = std::max(0, nch - std::clamp<int>(mNumKeywords, 0, kDeviceChannels));
    file.print("Teskaro Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\n");
    if (flags & 0x4000) {
        for (int c = firstKeyword; c < nch; ++c) {
            file.print("KEYWORD\t");
            file.print("%.63s\n", mChannelNames[c]);
        }
        file.print("\n");
    }
    file.print("PATCHES %d\n\n", mCount);
    if (commentNumber > 0) {
        file.print("\nBEGIN_COMMENT\n");
        file.print("%d\n", commentNumber);
        file.print("END_COMMENT\n");
    }
    if (text)
        file.print("\n%s\n", text);
    file.print("\nBEGIN_DATA_FORMAT\n");

    const bool threeColourDevice = (flags & 0x0200) || (flags & 0x0080);
    const int extraFrom = threeColourDevice ? 3 : 4;

    std::string names;
    if (flags & 0x0002)
        names += "SAMPLE_ID\t";
    if (flags & 0x0001)
        names += "SAMPLE_LOC\t";
    if (flags & 0x1000)
        names += "CONTROL\t";
    if (flags & 0x0100)
        names += "CMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t";
    if (flags & 0x0200)
        names += "CMY_C\tCMY_M\tCMY_Y\t";
    if (flags & 0x0080)
        names += "RGB_R\tRGB_G\tRGB_B\t";
    if ((flags & 0x0400) && nch > 3) {
        if (threeColourDevice)
            names += "MCH0\t";
        for (int c = 4; c < nch; ++c)
            append(names, "MCH%d\t", c - 3);
    }
    if (flags & 0x2000)
        names += "DE2000\t";
    if (flags & 0x4000)
        for (int c = firstKeyword; c < nch; ++c)
            append(names, "%.63s\t", mChannelNames[c]);
    file.write(names);
    if (spectral) {
        std::string wavelengths;
        for (int k = 0; k < spectralValues; ++k)
            append(wavelengths, "R_%d\t", frame.start + k * frame.step);
        file.write(wavelengths);
    }
    names.clear();
    if (flags & 0x0008)
        names += "XYZ_X\tXYZ_Y\tXYZ_Z\t";
    if (flags & 0x0010)
        names += "XYY_X\tXYY_Y\tXYY_CAPY\t";
    if (flags & 0x0020)
        names += "UVY_U\tUVY_V\tUVY_Y\t";
    if (flags & 0x0040)
        names += "LAB_L\tLAB_A\tLAB_B\t";
    if (flags & 0x0800)
        names += "LCH_L\tLCH_C\tLCH_H\t";
    names += "\nEND_DATA_FORMAT\n\n";
    file.write(names);
    file.print("BEGIN_DATA\n");

    // Each line is made in place at the end of the file's text.
    std::string& line = file.text();
    constexpr int kAhead = 4;
    for (int i = 0; i < mCount && file.ok(); ++i) {
        if (i + kAhead < mCount)
            prefetchEntry(mEntries[i + kAhead], spectral ? spectralValues : 0);
        const G_COLOR& e = mEntries[i];
        if ((flags & 0x8000) && ControlStarts(e, "I"))
            continue;
        const float* d = e.device;
        if (flags & 0x0002)
            appendInteger(line, e.sampleNumber, 4);
        if (flags & 0x0001) {
            if (e.name[0])
                line.append(fieldText(e.name, kNameSize)) += '\t';
            else
                appendInteger(line, i + 1, 0);
        }
        if (flags & 0x1000) {
            if (e.control[0])
                line.append(fieldText(e.control, kControlSize)) += '\t';
            else
                line += "N\t";
        }
        if (flags & 0x0100)
            appendFields<5, 2>(line, {d[0], d[1], d[2], d[3]});
        if (flags & 0x0200)
            appendFields<5, 2>(line, {d[0], d[1], d[2]});
        if (flags & 0x0080)
            appendFields<5, 2>(line, {d[0], d[1], d[2]});
        if ((flags & 0x0400) && nch > 3)
            appendValues<5, 2>(line, d + extraFrom, nch - extraFrom);
        if (flags & 0x2000)
            appendFields<5, 2>(line, {e.dE2000});
        if (flags & 0x4000)
            appendValues<5, 2>(line, d + firstKeyword, nch - firstKeyword);
        if (spectral) {
            const int n = writtenValues(e.spectrum);
            appendSpectrum(line, e.spectrum.values, n);
        }
        if (flags & 0x0008)
            appendFields<6, 3>(line, {e.xyz.X, e.xyz.Y, e.xyz.Z});
        if (flags & 0x0010) {
            float x, y, Y;
            XYZ2xyY(e.xyz.X, e.xyz.Y, e.xyz.Z, &x, &y, &Y);
            appendFields<6, 4>(line, {x, y});
            appendFields<6, 3>(line, {Y});
        }
        if (flags & 0x0020) {
            float u, v;
            XYZ2u1v1(e.xyz.X, e.xyz.Y, e.xyz.Z, &u, &v);
            appendFields<6, 4>(line, {u, v});
            appendFields<6, 3>(line, {e.xyz.Y});
        }
        if (flags & 0x0040)
            appendFields<6, 3>(line, {e.lab.L, e.lab.a, e.lab.b});
        if (flags & 0x0800)
            appendFields<6, 3>(line, {e.lch[0], e.lch[1], e.lch[2]});
        line += '\n';
        file.lineDone();
    }
    file.print("END_DATA\n");
    return file.close() ? kOK : kFileError;
}

int16_t CollectData::mSaveForZudazColorWeb(const char* path)
{
    if (mCount <= 0)
        return kNoData;
    TextFile file(path);
    if (!file.isOpen())
        return kFileError;
    file.print("%d\n", mCount);
    for (int i = 0; i < mCount; ++i) {
        const G_COLOR& e = mEntries[i];
        const unsigned long r = truncated(e.device[0]), g = truncated(e.device[1]), b = truncated(e.device[2]);
        float C, h;
        ab2ch_360(e.lab.a, e.lab.b, &C, &h);
        std::string line;
        append(line, "%lX,%ld,%ld,%ld,", ((r << 16) | (g << 8) | b) & 0xFFFFFFFFul, truncated(e.device[0] * 257),
               truncated(e.device[1] * 257), truncated(e.device[2] * 257));
        appendFields<5, 2>(line, {e.lab.L, e.lab.a, e.lab.b, C, h}, ',');
        line.back() = '\n';
        file.write(line);
    }
    return file.close() ? kOK : kFileError;
}

int16_t CollectData::mSaveNamedColorsForGS(const char* path)
{
    if (mCount <= 0)
        return kNoData;
    TextFile file(path);
    if (!file.isOpen())
        return kFileError;
    file.print("%d;\n", mCount);
    for (int i = 0; i < mCount && file.ok(); ++i) {
        G_COLOR& e = mEntries[i];
        for (char* p = e.name; *p && p < e.name + kNameSize; ++p)
            if (*p == '^')
                *p = ' ';
        std::string line;
        append(line, "%.31s,", e.name);
        appendFields<5, 2>(line, {e.lab.L, e.lab.a, e.lab.b}, ',');
        line.back() = ';';
        file.write(line + '\n');
    }
    return file.close() ? kOK : kFileError;
}
