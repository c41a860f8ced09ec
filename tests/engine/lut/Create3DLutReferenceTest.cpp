// The tables the export writes, byte for byte, against tables kept from a known-good
// build: the faster paths (the direct one-colour conversions, the grid shared among
// threads) must not move a single digit. One case per path through the gamut mapping.

#include <cstdlib>
#include <string>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/lut/Create3DLut.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

using namespace enginetest;

namespace {

constexpr unsigned kVcgt = 0x76636774u;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first line where two tables part, for a readable failure.
std::string firstDifference(const QByteArray& a, const QByteArray& b) {
    const QList<QByteArray> x = a.split('\n'), y = b.split('\n');
    for (int i = 0; i < std::max(x.size(), y.size()); i++) {
        const QByteArray l = i < x.size() ? x[i] : "(none)", r = i < y.size() ? y[i] : "(none)";
        if (l != r)
            return "line " + std::to_string(i + 1) + ": " + l.toStdString() + " | expected " + r.toStdString();
    }
    return "none";
}

class TrelmoCreate3DLutReference : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        xyz = writeFile(dir, "Generic XYZ Profile.icc", builtin("Generic XYZ Profile.icc"));
    }
    // A display profile: a built-in one, with calibration curves added where given.
    enum class Curves { None, Ramps16, Inverted8 };
    QString display(const char* name, Curves curves) {
        const QString path = writeFile(dir, QStringLiteral("display-%1.icc").arg(int(curves)), builtin(name));
        if (curves == Curves::Ramps16) {
            EXPECT_TRUE(addTag(path, kVcgt, vcgtTable(256, 2, [](int c, int i) { return unsigned(i * (250 - c * 20)); })));
        } else if (curves == Curves::Inverted8) {
            EXPECT_TRUE(addTag(path, kVcgt, vcgtTable(256, 1, [](int, int i) { return unsigned(255 - i); })));
        }
        return path;
    }
    QByteArray table(const QString& displayPath, const char* target, int grid, int chroma, bool lightness,
                     bool skip, int workers) {
        const QString targetPath = writeFile(dir, "target.icc", builtin(target));
        const QString out = dir.filePath("out.cube");
        QFile::remove(out);
        EXPECT_EQ(trelmo::create3DLutOnWorkers(QFile::encodeName(displayPath).constData(),
                                               QFile::encodeName(targetPath).constData(),
                                               QFile::encodeName(xyz).constData(),
                                               QFile::encodeName(out).constData(), grid, chroma,
                                               lightness, skip, workers),
                  0);
        return readAll(out);
    }
    QTemporaryDir dir;
    QString xyz;
};

TEST_F(TrelmoCreate3DLutReference, TablesMatchTheKeptOnesByteForByte) {
    struct Case {
        const char* fixture;
        const char* display;
        Curves curves;
        const char* target;
        int chroma;
        bool lightness, skip;
    };
    const Case cases[] = {
        // The export's defaults.
        {"srgb-to-p3d65-defaults", "sRGB Profile.icc", Curves::None, "P3D65.icc", 10, true, false},
        // A much wider target and a stronger boost: long chroma reductions, lightness moved.
        {"srgb-to-rec2020-chroma25", "sRGB Profile.icc", Curves::None, "Rec2020-Rec1886.icc", 25, true, true},
        // Calibration curves folded into the grid before the conversions.
        {"calibrated-srgb-to-rec2020-chroma20", "sRGB Profile.icc", Curves::Ramps16, "Rec2020-Rec1886.icc", 20,
         true, false},
        // No boost, no lightness mapping.
        {"srgb-to-rec709-plain", "sRGB Profile.icc", Curves::None, "Rec709-Rec1886.icc", 0, false, false},
        // A display wider than the target: the perceptual match everywhere, chroma lowered.
        {"adobergb-to-smptec-less-chroma", "AdobeRGB1998.icc", Curves::None, "SMPTE-C.icc", -5, false, false},
        // A display whose primaries alone do not foretell its gamut checks: every check
        // goes to the checker itself.
        {"kalvex-to-p3d65-defaults", "KalvexRGB.icc", Curves::None, "P3D65.icc", 10, true, false},
        // 8-bit inverting curves, chroma reduced without moving lightness.
        {"inverted-srgb-to-p3dci", "sRGB Profile.icc", Curves::Inverted8, "P3DCI.icc", 10, false, false},
    };
    const std::string fixtures = std::string(std::getenv("QUELLO_SOURCE_DIR")) + "/tests/engine/lut/fixtures/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray expected = readAll(QString::fromStdString(fixtures + c.fixture + ".cube"));
        ASSERT_FALSE(expected.isEmpty()) << "fixture missing";
        for (int workers : {1, 3}) {
            const QByteArray written =
                table(display(c.display, c.curves), c.target, 17, c.chroma, c.lightness, c.skip, workers);
            EXPECT_TRUE(written == expected) << workers << " workers, first difference at "
                                             << firstDifference(written, expected);
        }
    }
}

// The large grids, where the target's colours are companded and the display's lightness
// worked out once per word rather than once per point (from the target's companded Y at
// the words where both conversions give the same Y, the display's own elsewhere: a display
// of 3D tables looks its Y up at words past the target's), and its rows are written by a
// few workers; and a display of 3D tables at 33 points, worked out point by point along
// its rows: the digests of tables kept from a known-good build (a table of 65 points a
// side is 7.4 MB, too large to keep).
TEST_F(TrelmoCreate3DLutReference, LargeTablesMatchTheKeptOnesDigests) {
    struct Case {
        const char* name;
        Curves curves;
        const char* target;
        int chroma;
        bool lightness, skip;
        const char* md5;
        int grid = 65;
        bool tables = false;
    };
    const Case cases[] = {
        {"the defaults", Curves::None, "P3D65.icc", 10, true, false, "e6aee0beee0417fa4879772dadc6209d"},
        {"no options", Curves::None, "P3D65.icc", 0, false, false, "326cae20156ec17e0dbf54ebe52ff3ed"},
        {"calibration curves, the defaults", Curves::Ramps16, "P3D65.icc", 10, true, false,
         "48209701902a899bb2be3bb0150e16bc"},
        {"to Rec. 2020, more chroma, curves skipped", Curves::None, "Rec2020-Rec1886.icc", 25, true, true,
         "a60089b79c699366dbb44e6703e556e6"},
        {"a display of 3D tables, the defaults, 33 points", Curves::None, "P3D65.icc", 10, true, false,
         "cf7bafe5dc10b3a00bb3b91c433466b8", 33, true},
        {"a display of 3D tables, the defaults", Curves::None, "P3D65.icc", 10, true, false,
         "8fc5a20e49e0e585e83316f2652d354c", 65, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = c.tables ? writeFile(dir, "tables.icc", exportprofiles::tableRgb(17))
                                       : display("sRGB Profile.icc", c.curves);
        const QByteArray written = table(shown, c.target, c.grid, c.chroma, c.lightness, c.skip, 4);
        ASSERT_EQ(written.count('\n'), 1 + c.grid * c.grid * c.grid);
        EXPECT_EQ(QCryptographicHash::hash(written, QCryptographicHash::Md5).toHex().toStdString(), c.md5);
    }
}

// Rows handed out among any number of threads join into the one-thread table, whichever
// way the display's gamut is known: from its primaries and curves, or (a display of 3D
// tables alone) only from its gamut checker, which every worker asks at once.
TEST_F(TrelmoCreate3DLutReference, ThreadsWriteTheSingleThreadTable) {
    struct Case {
        const char* name;
        QString display;
        int grid;
    };
    const Case cases[] = {
        {"calibrated sRGB", display("sRGB Profile.icc", Curves::Ramps16), 33},
        {"3D tables alone", writeFile(dir, "tables.icc", exportprofiles::tableRgb(17)), 17},
        {"tabulated curves", writeFile(dir, "tabulated.icc", exportprofiles::tabulatedRgb(1024)), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray single = table(c.display, "P3D65.icc", c.grid, 10, true, false, 1);
        ASSERT_EQ(single.count('\n'), 1 + c.grid * c.grid * c.grid);
        for (int workers : {2, 7, 64}) {
            const QByteArray shared = table(c.display, "P3D65.icc", c.grid, 10, true, false, workers);
            EXPECT_TRUE(shared == single) << workers << " workers, first difference at "
                                          << firstDifference(shared, single);
        }
    }
}

}   // namespace
