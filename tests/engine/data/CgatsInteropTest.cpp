// Measurement files in the layouts instruments and profiling tools write, read by our
// reader and by an independent IT8 parser (Little CMS 2); and our writers' output read
// back by that parser. The two must agree on ids, names, device values, XYZ, L*a*b* and
// spectra wherever our reader keeps the file's values.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/colour/ColourConversions.h"
#include "engine/data/CgatsHeaderReaders.h"
#include "engine/data/CgatsReader.h"
#include "engine/data/CollectData.h"
#include "tests/engine/data/DataTestSupport.h"

using namespace datatest;

namespace {

// The same text as the independent parser sees it.
class It8Table {
public:
    explicit It8Table(const std::string& text)
        : handle_(cmsIT8LoadFromMem(nullptr, text.data(), cmsUInt32Number(text.size())), &cmsIT8Free)
    {
    }
    bool loaded() const { return handle_ != nullptr; }
    cmsHANDLE get() const { return handle_.get(); }
    int sets() const { return int(cmsIT8GetPropertyDbl(get(), "NUMBER_OF_SETS")); }
    int column(const std::string& field) const { return cmsIT8FindDataFormat(get(), field.c_str()); }
    double number(int row, const std::string& field) const
    {
        return cmsIT8GetDataRowColDbl(get(), row, column(field));
    }
    std::string text(int row, const std::string& field) const
    {
        const char* t = cmsIT8GetDataRowCol(get(), row, column(field));
        return t ? t : "";
    }
    std::string property(const char* key) const
    {
        const char* t = cmsIT8GetProperty(get(), key);
        return t ? t : "";
    }
    std::vector<std::string> fields() const
    {
        char** names = nullptr;
        const int n = cmsIT8EnumDataFormat(get(), &names);
        return std::vector<std::string>(names, names + std::max(n, 0));
    }

private:
    std::unique_ptr<void, decltype(&cmsIT8Free)> handle_;
};

std::unique_ptr<CollectData> ReadSet(const std::string& path, short* status)
{
    auto set = std::make_unique<CollectData>();
    CollectData* p = set.get();
    *status = CollectTheData(path.c_str(), &p);
    return set;
}

// --- Fixtures ------------------------------------------------------------------------

// Reflectance of one patch at a wavelength, as a fraction: paper, a cyan and a near black
// with a slightly negative reading in the blue, as instruments report for dark patches.
double Reflectance(int patch, int nm)
{
    const double t = (nm - 380) / 350.0;
    switch (patch) {
    case 0: return 0.80 + 0.08 * t;
    case 1: return 0.05 + 0.55 * std::exp(-std::pow((nm - 480) / 60.0, 2));
    default: return nm < 400 ? -0.0012 : 0.021 + 0.004 * t;
    }
}

// A spectrophotometer file: ids, names (one quoted with a blank), CMYK, XYZ, L*a*b* and
// 36 spectral bands, in fractions or in percent.
std::string SpectroFile(bool percent, const std::string& eol, char separator)
{
    const char* names[3] = {"Paper", "\"Cyan 100\"", "Black"};
    const char* cmyk[3] = {"0 0 0 0", "100 0 0 0", "100 100 100 100"};
    const char* colour[3] = {"81.02 84.11 69.70 93.45 -0.35 2.81", "17.50 24.71 53.22 56.80 -28.41 -48.73",
                             "2.05 2.14 1.95 16.30 0.20 -1.05"};
    std::string format = "SAMPLE_ID SAMPLE_NAME CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B";
    for (int nm = 380; nm <= 730; nm += 10)
        format += " SPECTRAL_" + std::to_string(nm);
    std::string t = "CGATS.17" + eol + "ORIGINATOR\t\"Quello instrument test\"" + eol +
                    "CREATED \"2024-03-05T10:12:00\"" + eol + "# measured on a white backing" + eol +
                    "NUMBER_OF_FIELDS 48" + eol + "BEGIN_DATA_FORMAT" + eol + format + eol + "END_DATA_FORMAT" +
                    eol + eol + "NUMBER_OF_SETS 3" + eol + "BEGIN_DATA" + eol;
    for (int p = 0; p < 3; ++p) {
        std::string line = std::to_string(p + 1) + " " + names[p] + " " + cmyk[p] + " " + colour[p];
        for (int nm = 380; nm <= 730; nm += 10) {
            char v[32];
            std::snprintf(v, sizeof v, percent ? "%.2f" : "%.4f", Reflectance(p, nm) * (percent ? 100 : 1));
            line += std::string(" ") + v;
        }
        bool quoted = false;
        for (char& c : line) {
            quoted ^= c == '"';
            if (c == ' ' && !quoted)
                c = separator;
        }
        t += line + eol;
    }
    return t + "END_DATA" + eol;
}

// A scanner target reference: letter-and-number ids and a gray scale, XYZ and L*a*b*
// that agree under D50, a comment line and a line holding only a blank inside the data.
const char* kScannerReference =
    "IT8.7/2\n"
    "ORIGINATOR\t\"Quello Imaging\"\n"
    "DESCRIPTOR\t\"Scanner target, batch 2024:03\"\n"
    "CREATED\t\"March 2024\"\n"
    "MANUFACTURER\t\"Quello\"\n"
    "PROD_DATE\t\"2024:03\"\n"
    "SERIAL\t\"R240301\"\n"
    "MATERIAL\t\"Photographic paper\"\n"
    "KEYWORD\t\"LGOROWLENGTH\"\n"
    "LGOROWLENGTH\t22\n"
    "NUMBER_OF_FIELDS\t7\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID\tXYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\tLAB_A\tLAB_B\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS\t4\n"
    "BEGIN_DATA\n"
    "A01\t31.08\t20.47\t20.55\t52.37\t48.12\t-7.95\n"
    "# the gray scale follows\n"
    "L22\t2.49\t2.53\t2.47\t18.04\t1.12\t-3.40\n"
    " \n"
    "GS0\t84.69\t88.12\t70.12\t95.21\t-0.52\t2.31\n"
    "GS23\t0.34\t0.35\t0.31\t3.15\t0.22\t-0.47\n"
    "END_DATA\n";

// CMYK characterisation data with exponent notation and negative values.
const char* kCmykCharacterisation =
    "IT8.7/4\n"
    "ORIGINATOR \"Quello Print Lab\"\n"
    "DESCRIPTOR \"Characterisation data, coated stock\"\n"
    "NUMBER_OF_FIELDS 11\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\n"
    "BEGIN_DATA\n"
    "1 0 0 0 0 8.469E+01 8.812E+01 7.012E+01 9.521E+01 -5.2E-01 2.31E+00\n"
    "2 1.0e2 40 0 0 1.234e1 1.801E1 4.1E1 4.955E1 -3.02e1 -4.77E1\n"
    "3 70 70 70 100 3.4e-01 3.5E-01 3.1e-1 3.15 2.2e-1 -4.7E-01\n"
    "END_DATA\n";

// An RGB printer target measured in L*a*b* only, quoted names with blanks and a
// custom column declared by a KEYWORD line.
const char* kRgbPrinterTarget =
    "CGATS.17\n"
    "ORIGINATOR \"Quello\"\n"
    "KEYWORD \"MEAN_DE\"\n"
    "NUMBER_OF_FIELDS 9\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID SAMPLE_NAME RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B MEAN_DE\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\n"
    "BEGIN_DATA\n"
    "1 \"Paper white\" 255 255 255 95.10 -0.45 2.20 0.12\n"
    "2 \"Red 100%\" 255 0 0 47.20 68.50 48.90 0.80\n"
    "3 Blue 0 0 255 24.70 18.30 -52.10 1.05\n"
    "END_DATA\n";

// A measurement table followed by a second table of another format.
const char* kTwoTables =
    "CGATS.17\n"
    "NUMBER_OF_FIELDS 8\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID SAMPLE_NAME CMY_C CMY_M CMY_Y LAB_L LAB_A LAB_B\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 2\n"
    "BEGIN_DATA\n"
    "1 W 0 0 0 95.00 0.10 1.20\n"
    "2 C 100 0 0 55.00 -37.00 -50.00\n"
    "END_DATA\n"
    "CAL\n"
    "NUMBER_OF_FIELDS 4\n"
    "BEGIN_DATA_FORMAT\n"
    "RGB_I RGB_R RGB_G RGB_B\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\n"
    "BEGIN_DATA\n"
    "0.0 0.0 0.0 0.0\n"
    "0.5 0.45 0.5 0.55\n"
    "1.0 1.0 1.0 1.0\n"
    "END_DATA\n";

struct Layout {
    const char* label;
    std::string text;
    uint32_t dataSpace;
    uint32_t pcs;
    const char* nameField;                  // column the names come from
    std::vector<const char*> deviceFields;  // in channel order, custom columns last
    bool keepsLab;                          // L*a*b* as read (no spectra)
    bool keepsXYZ;                          // XYZ as read (device set without spectra)
    double spectralScale;                   // file value to our percent; 0 without spectra
};

std::vector<Layout> Layouts()
{
    const std::vector<const char*> cmyk = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    return {
        {"spectro, fractions, LF, blanks", SpectroFile(false, "\n", ' '), kSigCMYK, kSigLab, "SAMPLE_NAME", cmyk,
         false, false, 100},
        {"spectro, percent, CRLF, tabs", SpectroFile(true, "\r\n", '\t'), kSigCMYK, kSigLab, "SAMPLE_NAME", cmyk,
         false, false, 1},
        {"scanner reference", kScannerReference, kSigLab, kSigNone, "SAMPLE_ID", {}, true, false, 0},
        {"CMYK characterisation", kCmykCharacterisation, kSigCMYK, kSigLab, "SAMPLE_ID", cmyk, true, true, 0},
        {"RGB printer target", kRgbPrinterTarget, kSigRGB, kSigLab, "SAMPLE_NAME",
         {"RGB_R", "RGB_G", "RGB_B", "MEAN_DE"}, true, false, 0},
        {"two tables", kTwoTables, kSigCMY, kSigLab, "SAMPLE_NAME", {"CMY_C", "CMY_M", "CMY_Y"}, true, false, 0},
    };
}

bool IsBand(const std::string& field)
{
    return field.rfind("R_", 0) == 0;
}

bool Near(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance + 1e-6 * std::fabs(b);
}

}  // namespace

TEST(TrelmoCgatsInterop, RealWorldLayoutsReadAsTheIndependentParserReadsThem)
{
    TempFolder folder;
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.label);
        It8Table other(layout.text);
        ASSERT_TRUE(other.loaded());
        const std::string path = folder.file("layout.txt");
        WriteFile(path, layout.text);
        short status = 0;
        auto set = ReadSet(path, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(set->mCount, other.sets());
        EXPECT_EQ(set->mDataSpace, layout.dataSpace);
        EXPECT_EQ(set->mPCS, layout.pcs);
        EXPECT_EQ(set->mNumChannels, int(layout.deviceFields.size()));
        EXPECT_EQ(set->mHasSpectrum, layout.spectralScale > 0);
        EXPECT_EQ(hasSpectrum(path.c_str()), layout.spectralScale > 0);

        for (int i = 0; i < set->mCount; ++i) {
            SCOPED_TRACE(i);
            const G_COLOR& e = set->mEntries[i];
            EXPECT_EQ(e.name, other.text(i, layout.nameField));
            EXPECT_EQ(e.sampleNumber, i);
            for (size_t c = 0; c < layout.deviceFields.size(); ++c)
                EXPECT_TRUE(Near(e.device[c], other.number(i, layout.deviceFields[c]), 1e-4))
                    << layout.deviceFields[c];
            if (layout.keepsLab) {
                EXPECT_TRUE(Near(e.lab.L, other.number(i, "LAB_L"), 1e-4));
                EXPECT_TRUE(Near(e.lab.a, other.number(i, "LAB_A"), 1e-4));
                EXPECT_TRUE(Near(e.lab.b, other.number(i, "LAB_B"), 1e-4));
            }
            if (other.column("XYZ_X") >= 0 && layout.spectralScale == 0) {
                // Kept as read beside device values; in an L*a*b* set derived from L*a*b*,
                // which in these files agrees with the XYZ columns to print precision. With
                // spectra XYZ is always computed from the spectrum (D50, 2 degrees).
                const double tolerance = layout.keepsXYZ ? 1e-4 : 0.03;
                EXPECT_TRUE(Near(e.xyz.X, other.number(i, "XYZ_X"), tolerance)) << e.xyz.X;
                EXPECT_TRUE(Near(e.xyz.Y, other.number(i, "XYZ_Y"), tolerance)) << e.xyz.Y;
                EXPECT_TRUE(Near(e.xyz.Z, other.number(i, "XYZ_Z"), tolerance)) << e.xyz.Z;
            }
            if (layout.spectralScale > 0) {
                ASSERT_EQ(e.spectrum.start, 380);
                ASSERT_EQ(e.spectrum.end, 730);
                ASSERT_EQ(e.spectrum.step, 10);
                for (int k = 0; k < 36; ++k) {
                    const double expected =
                        other.number(i, "SPECTRAL_" + std::to_string(380 + 10 * k)) * layout.spectralScale;
                    EXPECT_TRUE(Near(e.spectrum.values[k], expected, 1e-4)) << 380 + 10 * k;
                }
            }
        }
    }
}

TEST(TrelmoCgatsInterop, CustomColumnAndSecondTable)
{
    CollectData rgb;
    CollectData* p = &rgb;
    ASSERT_EQ(CollectTheDataBuffer(kRgbPrinterTarget, int(std::strlen(kRgbPrinterTarget)), &p), 0);
    EXPECT_STREQ(rgb.mChannelNames[3], "MEAN_DE");
    EXPECT_EQ(rgb.mNumKeywords, 1);

    // Only the first table is the measurement set; the second one's rows and fields
    // must not leak into it.
    It8Table other(kTwoTables);
    ASSERT_TRUE(other.loaded());
    EXPECT_EQ(cmsIT8TableCount(other.get()), 2u);
    CollectData two;
    p = &two;
    ASSERT_EQ(CollectTheDataBuffer(kTwoTables, int(std::strlen(kTwoTables)), &p), 0);
    EXPECT_EQ(two.mCount, 2);
    EXPECT_FLOAT_EQ(two.mEntries[1].lab.b, -50.0f);
}

TEST(TrelmoCgatsInterop, HeaderReadersAgreeWithTheIndependentParser)
{
    TempFolder folder;
    const std::string path = folder.file("it8.txt");
    WriteFile(path, kScannerReference);
    It8Table other(kScannerReference);
    ASSERT_TRUE(other.loaded());
    CD_refHdr header;
    ASSERT_EQ(CollectTheHeader(path.c_str(), &header), 0);
    EXPECT_STREQ(header.fileId, "IT8.7/2");
    EXPECT_EQ(header.originator, other.property("ORIGINATOR"));
    EXPECT_EQ(header.descriptor, other.property("DESCRIPTOR"));
    EXPECT_EQ(header.created, other.property("CREATED"));
    EXPECT_EQ(header.manufacturer, other.property("MANUFACTURER"));
    EXPECT_EQ(header.prodDate, other.property("PROD_DATE"));
    EXPECT_EQ(header.serial, other.property("SERIAL"));
    EXPECT_EQ(header.material, other.property("MATERIAL"));
}

// --- Our writers read by the independent parser --------------------------------------

namespace {

// The independent parser takes the first line for the file type only when it has at
// most two words, and wants the field and set counts declared; our files open with a
// three-word identification and carry neither count. Those header lines are supplied
// here; every format and data line is passed as written.
std::string WithIndependentHeader(std::string text)
{
    text.replace(0, text.find('\n'), "CGATS.17");
    const size_t format = text.find("BEGIN_DATA_FORMAT");
    const size_t formatEnd = text.find("END_DATA_FORMAT", format + 1);
    int fields = 0;
    bool inWord = false;
    for (size_t k = text.find_first_of("\r\n", format); k < formatEnd; ++k) {
        const bool word = text[k] != ' ' && text[k] != '\t' && text[k] != '\n' && text[k] != '\r';
        fields += word && !inWord;
        inWord = word;
    }
    const size_t data = text.find("BEGIN_DATA\n");
    const size_t dataEnd = text.find("END_DATA\n", data);
    int sets = 0;
    for (size_t k = data + 11; k < dataEnd; ++k)
        sets += text[k] == '\n';
    std::string counts = "NUMBER_OF_SETS\t" + std::to_string(sets) + "\n";
    if (text.find("NUMBER_OF_FIELDS") == std::string::npos)
        counts += "NUMBER_OF_FIELDS\t" + std::to_string(fields) + "\n";
    text.insert(text.rfind('\n', format) + 1, counts);
    return text;
}

// Value of a written column taken from the set, false for columns not compared.
bool Expected(const CollectData& set, int i, const std::string& field, double* v)
{
    const G_COLOR& e = set.mEntries[i];
    static const char* const device[] = {"RGB_R", "RGB_G", "RGB_B", nullptr, "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    for (int k = 0; k < 8; ++k)
        if (device[k] && field == device[k]) {
            *v = e.device[k % 4];
            return true;
        }
    const std::pair<const char*, double> colour[] = {{"XYZ_X", e.xyz.X}, {"XYZ_Y", e.xyz.Y}, {"XYZ_Z", e.xyz.Z},
                                                     {"LAB_L", e.lab.L}, {"LAB_A", e.lab.a}, {"LAB_B", e.lab.b}};
    for (const auto& [name, value] : colour)
        if (field == name) {
            *v = value;
            return true;
        }
    if (IsBand(field)) {
        *v = e.spectrum.values[(std::stoi(field.substr(2)) - e.spectrum.start) / e.spectrum.step];
        return true;
    }
    for (int c = 0; c < set.mNumChannels; ++c)
        if (field == set.mChannelNames[c]) {
            *v = e.device[c];
            return true;
        }
    return false;
}

// Loads a written file in the independent parser and compares every known column with
// the set, each within half a unit of the precision it is printed with.
void ExpectReadBack(const std::string& written, const CollectData& set, const std::vector<int>& rows,
                    const std::function<double(const std::string&)>& tolerance,
                    const std::function<std::string(int)>& name)
{
    It8Table other(WithIndependentHeader(written));
    ASSERT_TRUE(other.loaded()) << written;
    ASSERT_EQ(other.sets(), int(rows.size()));
    int compared = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int i = rows[r];
        SCOPED_TRACE(i);
        if (other.column("SAMPLE_LOC") >= 0) {
            EXPECT_EQ(other.text(int(r), "SAMPLE_LOC"), name(i));
        }
        for (const std::string& field : other.fields()) {
            double v;
            if (!Expected(set, i, field, &v))
                continue;
            EXPECT_TRUE(Near(other.number(int(r), field), v, tolerance(field))) << field;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

std::vector<int> AllRows(const CollectData& set)
{
    std::vector<int> rows;
    for (int i = 0; i < set.mCount; ++i)
        rows.push_back(i);
    return rows;
}

std::unique_ptr<CollectData> ReadText(const std::string& text)
{
    auto set = std::make_unique<CollectData>();
    CollectData* p = set.get();
    EXPECT_EQ(CollectTheDataBuffer(text.data(), int(text.size()), &p), 0);
    return set;
}

}  // namespace

TEST(TrelmoCgatsInterop, WrittenFilesLoadInTheIndependentParser)
{
    TempFolder folder;
    const std::string path = folder.file("written.txt");
    const auto names = [](const CollectData& set) {
        return [&set](int i) {
            return set.mEntries[i].name[0] ? std::string(set.mEntries[i].name) : std::to_string(i + 1);
        };
    };
    const auto hundredths = [](const std::string& f) { return IsBand(f) ? 5e-5 : 0.005; };

    {
        SCOPED_TRACE("minimal RGB");
        auto set = ReadText(kRgbPrinterTarget);
        ASSERT_EQ(set->mSave(path.c_str()), 0);
        ExpectReadBack(ReadFile(path), *set, AllRows(*set), hundredths, names(*set));
    }
    {
        SCOPED_TRACE("minimal XYZ and L*a*b*");
        auto set = ReadText(kScannerReference);
        ASSERT_EQ(set->mSave(path.c_str()), 0);
        // L*a*b* is recomputed from XYZ on writing.
        ExpectReadBack(ReadFile(path), *set, AllRows(*set), [](const std::string&) { return 0.02; },
                       names(*set));
    }
    {
        SCOPED_TRACE("CMYK");
        auto set = ReadText(kCmykCharacterisation);
        ASSERT_EQ(set->mSave(path.c_str(), true), 0);
        ExpectReadBack(ReadFile(path), *set, AllRows(*set),
                       [](const std::string& f) { return f.rfind("CMYK_", 0) == 0 ? 0.5 : 0.005; }, names(*set));
    }
    {
        SCOPED_TRACE("CMYK with spectra and a name with a blank");
        auto set = ReadText(SpectroFile(false, "\n", ' '));
        ASSERT_EQ(set->mSave(path.c_str(), true), 0);
        ExpectReadBack(ReadFile(path), *set, AllRows(*set),
                       [](const std::string& f) { return f.rfind("CMYK_", 0) == 0 ? 0.5 : IsBand(f) ? 5e-5 : 0.005; },
                       names(*set));
        auto back = ReadText(ReadFile(path));
        ASSERT_EQ(back->mCount, 3);
        EXPECT_STREQ(back->mEntries[1].name, "Cyan 100");
        EXPECT_NEAR(back->mEntries[1].device[0], 100, 1e-6);
    }
    {
        SCOPED_TRACE("chosen columns with spectra, skipping ignored patches");
        auto set = ReadText(SpectroFile(true, "\r\n", '\t'));
        CopyField(set->mEntries[1].control, kControlSize, "I");
        ASSERT_EQ(set->mSave(path.c_str(), 0x8000 | 0x1000 | 0x0002 | 0x0001 | 0x0100 | 0x0004 | 0x0008 | 0x0040,
                             0, nullptr),
                  0);
        ExpectReadBack(ReadFile(path), *set, {0, 2},
                       [](const std::string& f) { return IsBand(f) ? 5e-5 : f[0] == 'C' ? 0.005 : 5e-4; },
                       names(*set));
    }
    {
        SCOPED_TRACE("chosen columns with a custom keyword column");
        auto set = ReadText(kRgbPrinterTarget);
        ASSERT_EQ(set->mSave(path.c_str(), 0x0002 | 0x0001 | 0x0080 | 0x4000 | 0x0040, 0, nullptr), 0);
        ExpectReadBack(ReadFile(path), *set, AllRows(*set),
                       [](const std::string& f) { return f.rfind("LAB_", 0) == 0 ? 5e-4 : 0.005; }, names(*set));
        auto back = ReadText(ReadFile(path));
        ASSERT_EQ(back->mCount, 3);
        EXPECT_STREQ(back->mEntries[0].name, "Paper white");
        EXPECT_NEAR(back->mEntries[0].lab.L, 95.10, 1e-4);
        EXPECT_STREQ(back->mChannelNames[3], "MEAN_DE");
        EXPECT_NEAR(back->mEntries[2].device[3], 1.05, 1e-4);
    }
}
