#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>

#include "engine/lut/Create3DLut.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"
#include "tests/support/CallerLocale.h"

using namespace enginetest;

namespace {

class TrelmoCreate3DLut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        srgb = writeFile(dir, "display.icc", builtin("sRGB Profile.icc"));
        target = writeFile(dir, "target.icc", builtin("sRGB Profile.icc"));
        xyz = writeFile(dir, "Generic XYZ Profile.icc", builtin("Generic XYZ Profile.icc"));
        lut = dir.filePath("out.cube");
    }
    int run(const QString& display, const QString& targetPath, int grid, int chroma = 10,
            bool lightness = true, bool skip = false, const QString& out = QString()) {
        return create3DLut(QFile::encodeName(display).constData(),
                           QFile::encodeName(targetPath).constData(),
                           QFile::encodeName(xyz).constData(),
                           QFile::encodeName(out.isEmpty() ? lut : out).constData(), grid, chroma,
                           lightness, skip);
    }
    QStringList lines(const QString& path = QString()) {
        QFile f(path.isEmpty() ? lut : path);
        f.open(QIODevice::ReadOnly);
        QByteArray all = f.readAll();
        EXPECT_TRUE(all.endsWith('\n'));
        return QString::fromLatin1(all).split('\n', Qt::SkipEmptyParts);
    }
    enum Role { Display, Target, Xyz };
    // The export with the profile at path in the role is refused with -1 and "Error,
    // <path> cannot be the <why>" on standard output, the same words from
    // create3DLutRefusal, and no file made or changed: with no table at the file's place,
    // with a table there, and with a link there to a table, which stays a link.
    void expectRefused(const char* name, const QString& path, Role role, const std::string& why) {
        const QString d = role == Display ? path : srgb, t = role == Target ? path : target;
        const QString goodXyz = xyz;
        if (role == Xyz)
            xyz = path;
        const QByteArray old = "LUT_3D_SIZE 2\nkept\n";
        const QString linked = dir.filePath("linked.cube");
        enum { Nothing, Table, Link };
        for (int existing : {Nothing, Table, Link}) {
            QFile::remove(lut);
            QFile::remove(linked);
            if (existing != Nothing)
                writeFile(dir, existing == Link ? "linked.cube" : "out.cube", old);
            if (existing == Link) {
                ASSERT_TRUE(QFile::link(linked, lut));
            }
            const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden);
            testing::internal::CaptureStdout();
            EXPECT_EQ(run(d, t, 17), -1) << name;
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      "Error, " + path.toStdString() + " cannot be the " + why + "\n")
                << name;
            EXPECT_EQ(create3DLutRefusal(), path.toStdString() + " cannot be the " + why) << name;
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), before) << name;
            if (existing == Nothing) {
                EXPECT_FALSE(QFileInfo::exists(lut)) << name;
                continue;
            }
            EXPECT_EQ(QFileInfo(lut).isSymLink(), existing == Link) << name;
            QFile kept(lut);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name;
            EXPECT_EQ(kept.readAll(), old) << name;
        }
        QFile::remove(lut);
        QFile::remove(linked);
        xyz = goodXyz;
    }
    // A profile of the name and bytes, refused in the role with "<why>".
    struct Refused {
        const char* name;
        QByteArray bytes;
        Role role;
        std::string why;
    };
    void expectRefused(std::initializer_list<Refused> cases) {
        for (const Refused& c : cases) {
            ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
            expectRefused(c.name, writeFile(dir, c.name, c.bytes), c.role, c.why);
        }
    }
    QTemporaryDir dir;
    QString srgb, target, xyz, lut;
};

// The same profile as display and target: every grid colour maps to itself.
TEST_F(TrelmoCreate3DLut, SameProfileGivesTheIdentityTableInFileOrder) {
    ASSERT_EQ(run(srgb, target, 17), 0);
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1 + 17 * 17 * 17);
    EXPECT_EQ(l[0], "LUT_3D_SIZE 17");
    EXPECT_EQ(l[1], "0.000000 0.000000 0.000000");
    EXPECT_EQ(l.last(), "1.000000 1.000000 1.000000");
    auto rgb = [&](int line) {
        const QStringList v = l[line].split(' ');
        return std::array<double, 3>{v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
    };
    // (1/16, 0, 0) second, (1, 0, 0) 17th, (0, 1/16, 0) 18th: red runs fastest.
    const struct { int line; double r, g, b; } cases[] = {
        {2, 1 / 16.0, 0, 0}, {17, 1, 0, 0}, {18, 0, 1 / 16.0, 0}, {17 * 17 + 1, 0, 0, 1 / 16.0},
        {1 + 5 + 17 * 9 + 289 * 12, 5 / 16.0, 9 / 16.0, 12 / 16.0}};
    for (const auto& c : cases) {
        auto v = rgb(c.line);
        EXPECT_NEAR(v[0], c.r, 2e-3) << c.line;
        EXPECT_NEAR(v[1], c.g, 2e-3) << c.line;
        EXPECT_NEAR(v[2], c.b, 2e-3) << c.line;
    }
}

TEST_F(TrelmoCreate3DLut, UnsupportedGridSizesFallBackTo33) {
    for (int grid : {0, 16}) {
        ASSERT_EQ(run(srgb, target, grid), 0);
        const QStringList l = lines();
        EXPECT_EQ(l[0], "LUT_3D_SIZE 33");
        EXPECT_EQ(l.size(), 1 + 35937) << grid;
    }
}

// A 'vcgt' that inverts every channel folds into the table: black maps to white.
TEST_F(TrelmoCreate3DLut, InvertingCalibrationCurvesInvertTheTable) {
    for (int entrySize : {2, 1}) {
        const int n = 256;
        ASSERT_TRUE(addTag(srgb, 0x76636774u, vcgtTable(n, entrySize, [&](int, int i) {
            return entrySize == 2 ? unsigned((n - 1 - i) * 257) : unsigned(n - 1 - i);
        })));
        ASSERT_EQ(run(srgb, target, 17), 0);
        const QStringList l = lines();
        EXPECT_EQ(l[1], "1.000000 1.000000 1.000000") << entrySize;
        EXPECT_EQ(l.last(), "0.000000 0.000000 0.000000") << entrySize;
        // Skipping the curves gives the plain table again.
        ASSERT_EQ(run(srgb, target, 17, 10, true, true), 0);
        EXPECT_EQ(lines()[1], "0.000000 0.000000 0.000000");
    }
}

TEST_F(TrelmoCreate3DLut, WithoutVcgtSkippingTheCurvesChangesNothing) {
    const QString p3 = writeFile(dir, "p3.icc", builtin("P3D65.icc"));
    const QString other = dir.filePath("skip.cube");
    ASSERT_EQ(run(srgb, p3, 17, 10, true, false), 0);
    ASSERT_EQ(run(srgb, p3, 17, 10, true, true, other), 0);
    QFile a(lut), b(other);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    EXPECT_EQ(a.readAll(), b.readAll());
}

// A wide target on a small display: colours are pulled into the display's gamut, and the
// file stays well formed.
TEST_F(TrelmoCreate3DLut, WideTargetOnSmallDisplayStaysInRange) {
    const QString rec2020 = writeFile(dir, "rec2020.icc", builtin("Rec2020-Rec1886.icc"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(run(srgb, rec2020, 17, 20, true), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "a library writes nothing to the terminal";
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 1 + 4913);
    const QRegularExpression format("^[01]\\.\\d{6} [01]\\.\\d{6} [01]\\.\\d{6}$");
    for (int i = 1; i < l.size(); i++)
        ASSERT_TRUE(format.match(l[i]).hasMatch()) << l[i].toStdString();
    // Pure target red lies outside sRGB: it is reduced to a display red of the target's
    // lightness, not clipped to the display's primary.
    const QStringList red = l[17].split(' ');
    EXPECT_GT(red[0].toDouble(), 0.9);
    EXPECT_LT(red[0].toDouble(), 1.0);
    EXPECT_GT(red[1].toDouble(), red[2].toDouble());
}

TEST_F(TrelmoCreate3DLut, MissingProfilesAndBadArgumentsAnswerMinusOneAndWriteNothing) {
    const QString missing = dir.filePath("missing.icc");
    struct Case {
        QString display, target;
        int chroma;
        std::string message;
    };
    const Case cases[] = {
        {missing, target, 10, "Error, " + missing.toStdString() + " not found\n\t"},
        {srgb, missing, 10, "Error, " + missing.toStdString() + " not found\n"},
        {srgb, target, -100, ""},
        {srgb, target, -150, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.display, c.target, 17, c.chroma), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_STREQ(create3DLutRefusal(), "") << "no profile was refused";
        EXPECT_FALSE(QFile::exists(lut));
    }
    const QString badXyz = xyz;
    xyz = missing;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(srgb, target, 17), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error, " + missing.toStdString() + " not found\n");
    xyz = badXyz;
    EXPECT_EQ(create3DLut(nullptr, nullptr, nullptr, nullptr, 17, 0, false, false), -1);
    EXPECT_EQ(run(srgb, target, 17, 10, true, false, dir.filePath("no/such/dir/x.cube")), -1);
}

// Profiles the export cannot make an RGB table with, each in the role it was given: each
// refused with -1 and the reason, no table made, and a table already at the file's place
// left as it was (a link there stays a link).
TEST_F(TrelmoCreate3DLut, ProfilesOfOtherKindsAreRefusedAndNoFileIsTouched) {
    expectRefused({
        {"cmyk.icc", exportprofiles::cmyk(), Display, "display profile: its colour space is CMYK, not RGB"},
        {"grey.icc", exportprofiles::grey(), Display, "display profile: its colour space is GRAY, not RGB"},
        {"named.icc", exportprofiles::namedRgb(), Display, "display profile: it is a named-colour profile"},
        {"link.icc", exportprofiles::rgbLink(), Display, "display profile: it is a device link"},
        {"lab.icc", exportprofiles::labDisplay(), Display, "display profile: its colour space is Lab, not RGB"},
        {"lab-space.icc", builtin("Generic Lab Profile.icc"), Display,
         "display profile: its colour space is Lab, not RGB"},
        {"cmyk.icc", exportprofiles::cmyk(), Target, "target profile: its colour space is CMYK, not RGB"},
        {"grey.icc", exportprofiles::grey(), Target, "target profile: its colour space is GRAY, not RGB"},
        {"named.icc", exportprofiles::namedRgb(), Target, "target profile: it is a named-colour profile"},
        {"srgb-as-xyz.icc", builtin("sRGB Profile.icc"), Xyz, "XYZ profile: its colour space is RGB, not XYZ"},
        {"lab-as-xyz.icc", builtin("Generic Lab Profile.icc"), Xyz, "XYZ profile: its colour space is Lab, not XYZ"},
    });
}

// RGB profiles whose header passes but from which a conversion the export runs cannot
// be built, or is built and gives no colours: Little CMS builds nothing from a display
// without colorants, from a tone curve a reader refuses or from a table missing for the
// way asked, and the table was all zeros. Each is refused in its role, naming the way
// that fails; a good profile's table is unchanged (the tests above).
TEST_F(TrelmoCreate3DLut, ProfilesWhoseConversionsCannotBeBuiltAreRefused) {
    using namespace exportprofiles;
    const std::string unusable = " (neither its colorants and tone curves nor a table for that way can be used)";
    const std::string toColours = "its RGB values cannot be converted to colours" + unusable;
    const std::string fromColours = "colours cannot be converted to its RGB values" + unusable;
    const QByteArray input = withoutTags(tableRgb(), {}, cmsSigInputClass);
    expectRefused({
        {"no-colorants.icc",
         withoutTags(tabulatedRgb(256, 2), {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}),
         Display, "display profile: " + toColours},
        {"no-blue-colorant.icc", withoutTags(gammaRgb(), {cmsSigBlueColorantTag}), Display,
         "display profile: " + toColours},
        {"no-green-curve.icc", withoutTags(gammaRgb(), {cmsSigGreenTRCTag}), Display, "display profile: " + toColours},
        {"short-curve.icc", withTag(tabulatedRgb(256, 2), cmsSigRedTRCTag, shortCurve()), Display,
         "display profile: " + toColours},
        {"unknown-para.icc", withTag(gammaRgb(), cmsSigGreenTRCTag, unknownParametricCurve()), Display,
         "display profile: " + toColours},
        {"zero-colorants.icc", zeroColorantsRgb(), Display,
         "display profile: its conversion from RGB values to colours makes white no brighter than black"},
        {"input-a2b0-only.icc", withoutTags(input, {cmsSigBToA0Tag}), Display, "display profile: " + fromColours},
        {"input-bad-a2b0.icc", withTag(input, cmsSigAToB0Tag, truncatedTable()), Display,
         "display profile: " + toColours},
        {"colorimetric-only.icc", colorimetricOnlyTableRgb(), Display,
         "display profile: colours cannot be converted to its RGB values for the perceptual rendering" + unusable},
        {"no-colorants.icc", withoutTags(gammaRgb(), {cmsSigRedColorantTag}), Target, "target profile: " + toColours},
        {"input-a2b0-only.icc", withoutTags(input, {cmsSigBToA0Tag}), Target, "target profile: " + fromColours},
        {"xyz-without-a2b0.icc", withoutTags(builtin("Generic XYZ Profile.icc"), {cmsSigAToB0Tag}), Xyz,
         "XYZ profile: its XYZ values cannot be converted to colours (no table for that way can be used)"},
    });
    // The next call's answer has a refusal of its own or none.
    EXPECT_EQ(run(srgb, target, 17), 0);
    EXPECT_STREQ(create3DLutRefusal(), "");
}

// Tone curves given as tables of any length, past the 32,767 entries Little CMS reads
// and the 32,768 its 16-bit evaluation holds: the export reads them, inverts them once
// and evaluates them within their tables. Against a target of the same primaries whose
// curves are the gammas themselves, the table without boost is the identity to within
// 0.01: the inverse of any tabulated curve is a table of 4,096 words, which near black,
// where the inverse of a gamma of 2.4 climbs steepest, is 0.007 off (a short table as
// much). With the export's defaults the table is that of the same curves tabulated at
// 1,024 entries, to within 0.0015.
TEST_F(TrelmoCreate3DLut, LongCurveTablesAreInvertedToTheGammasTheyTabulate) {
    const QString gammas = writeFile(dir, "gammas.icc", exportprofiles::gammaRgb());
    const QString shortTable = writeFile(dir, "short.icc", exportprofiles::tabulatedRgb(1024));
    const QString reference = dir.filePath("reference.cube");
    ASSERT_EQ(run(shortTable, gammas, 17, 10, true, false, reference), 0);
    const QStringList expected = lines(reference);
    ASSERT_EQ(expected.size(), 1 + 4913);
    auto values = [](const QString& line) {
        const QStringList v = line.split(' ');
        return std::array<double, 3>{v[0].toDouble(), v[1].toDouble(), v[2].toDouble()};
    };
    for (unsigned entries : {1024u, 32768u, 40000u, 65535u}) {
        SCOPED_TRACE(entries);
        const QString display = writeFile(dir, "long.icc", exportprofiles::tabulatedRgb(entries));
        ASSERT_EQ(run(display, gammas, 17, 0, false), 0);
        QStringList l = lines();
        ASSERT_EQ(l.size(), 1 + 4913);
        double worst = 0;
        for (int i = 1; i < l.size(); i++) {
            const int p = i - 1;
            const double grid[3] = {(p % 17) / 16.0, (p / 17 % 17) / 16.0, (p / 289) / 16.0};
            const auto v = values(l[i]);
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::fabs(v[size_t(c)] - grid[c]));
        }
        EXPECT_LT(worst, 0.01);
        ASSERT_EQ(run(display, gammas, 17), 0);
        l = lines();
        ASSERT_EQ(l.size(), expected.size());
        worst = 0;
        for (int i = 1; i < l.size(); i++) {
            const auto v = values(l[i]), e = values(expected[i]);
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::fabs(v[size_t(c)] - e[size_t(c)]));
        }
        EXPECT_LT(worst, 1.5e-3);
    }
}

// Where the display holds every colour of the target, each grid point is the target's
// colour through the perceptual conversion: Little CMS's own transform of the same two
// files, in doubles, gives the same numbers. A version-4 table's connection space has
// the perceptual reference medium's black: a display of such tables (made so, or a
// version-2 profile's 'mft2' tables rewritten as version 4) takes the target's black to
// it, and a target of such tables gives it up to the display's.
TEST_F(TrelmoCreate3DLut, HeldColoursAreLittleCmsPerceptualTransformOfTheTwoProfiles) {
    const QByteArray rec2020 = builtin("Rec2020-Rec1886.icc");
    const QByteArray v2Tables = exportprofiles::tableRgb(17, rec2020, 2.1);
    const struct {
        const char* name;
        QByteArray display, target;
    } cases[] = {
        {"version-2 tables to P3", v2Tables, builtin("P3D65.icc")},
        {"version-2 tables to Rec. 709", v2Tables, builtin("Rec709-Rec1886.icc")},
        {"the same tables as version 4, to P3", exportprofiles::asVersion(v2Tables, 4.3), builtin("P3D65.icc")},
        {"the same tables as version 4, to Rec. 709", exportprofiles::asVersion(v2Tables, 4.3),
         builtin("Rec709-Rec1886.icc")},
        {"version-4 tables to sRGB", exportprofiles::tableRgb(17, rec2020), builtin("sRGB Profile.icc")},
        {"a target of version-4 tables", rec2020, exportprofiles::tableRgb(17)},
    };
    constexpr int n = 17;
    // The grid's values as the export sums them.
    std::array<float, n> axis;
    float v = 0;
    for (int i = 0; i < n; i++, v += float(1.0 / (n - 1)))
        axis[size_t(i)] = v;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString display = writeFile(dir, "display.icc", c.display);
        const QString targetPath = writeFile(dir, "target.icc", c.target);
        ASSERT_EQ(run(display, targetPath, n), 0);
        const QStringList l = lines();
        ASSERT_EQ(l.size(), 1 + n * n * n);
        cmsHPROFILE in = cmsOpenProfileFromMem(c.target.constData(), cmsUInt32Number(c.target.size()));
        cmsHPROFILE out = cmsOpenProfileFromMem(c.display.constData(), cmsUInt32Number(c.display.size()));
        cmsHTRANSFORM perceptual = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        ASSERT_TRUE(perceptual);
        double worst = 0;
        for (int p = 0; p < n * n * n; p++) {
            const double rgb[3] = {axis[size_t(p % n)], axis[size_t(p / n % n)], axis[size_t(p / (n * n))]};
            double expected[3];
            cmsDoTransform(perceptual, rgb, expected, 1);
            const QStringList got = l[p + 1].split(' ');
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::fabs(got[k].toDouble() - std::clamp(expected[k], 0.0, 1.0)));
        }
        cmsDeleteTransform(perceptual);
        // The file's six decimals.
        EXPECT_LE(worst, 5.1e-7);
    }
}

// What an export makes of its profiles is kept for the next export of the same profiles:
// the same table again; a file rewritten in place with other bytes gives that profile's
// own table, never the one kept for the old bytes; and exports from several threads at
// once, of more pairs of profiles than are kept, each write the table an export alone
// writes.
TEST_F(TrelmoCreate3DLut, ExportsOfTheSameProfilesAgainGiveTheTablesOfTheirBytes) {
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString p3 = writeFile(dir, "p3.icc", builtin("P3D65.icc"));
    const QString adobe = writeFile(dir, "adobe.icc", builtin("AdobeRGB1998.icc"));
    const QString tables = writeFile(dir, "tables.icc", exportprofiles::tableRgb(9));
    const QString fromAdobe = dir.filePath("from-adobe.cube");
    ASSERT_EQ(run(adobe, p3, 17, 10, true, false, fromAdobe), 0);
    ASSERT_EQ(run(srgb, p3, 17), 0);
    const QByteArray first = bytesOf(lut);
    ASSERT_EQ(run(srgb, p3, 17), 0);
    EXPECT_EQ(bytesOf(lut), first);
    const QString display = writeFile(dir, "display.icc", builtin("AdobeRGB1998.icc"));
    ASSERT_EQ(display, srgb);
    ASSERT_EQ(run(display, p3, 17), 0);
    EXPECT_EQ(bytesOf(lut), bytesOf(fromAdobe));
    EXPECT_NE(bytesOf(lut), first);

    struct Pair {
        QString display, target;
        int grid;
        QByteArray alone;
    };
    std::vector<Pair> pairs = {{adobe, p3, 17, {}}, {tables, p3, 17, {}}, {p3, adobe, 17, {}}, {tables, adobe, 33, {}}};
    for (size_t i = 0; i < pairs.size(); i++) {
        const QString out = dir.filePath(QStringLiteral("alone%1.cube").arg(i));
        ASSERT_EQ(run(pairs[i].display, pairs[i].target, pairs[i].grid, 10, true, false, out), 0);
        pairs[i].alone = bytesOf(out);
    }
    constexpr int kThreads = 4, kRounds = 3;
    std::vector<std::thread> threads;
    std::atomic<int> differ{0}, failed{0};
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; r++) {
                const Pair& pair = pairs[size_t(t + r) % pairs.size()];
                const QString out = dir.filePath(QStringLiteral("thread%1-%2.cube").arg(t).arg(r));
                failed += run(pair.display, pair.target, pair.grid, 10, true, false, out) != 0 ? 1 : 0;
                differ += bytesOf(out) != pair.alone ? 1 : 0;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(differ.load(), 0);
}

// The table opens in a colour-management tool that reads .cube files.
TEST_F(TrelmoCreate3DLut, TableOpensInOpenColorIO) {
    const QString tool = QStandardPaths::findExecutable("ociobakelut");
    if (tool.isEmpty())
        GTEST_SKIP() << "ociobakelut is not installed";
    ASSERT_EQ(run(srgb, target, 17), 0);
    QProcess p;
    const QString baked = dir.filePath("baked.cube");
    p.start(tool, {"--lut", lut, "--format", "resolve_cube", "--cubesize", "17", baked});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(baked);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("LUT_3D_SIZE 17"));
}

// A program in a German or Turkish session calls the library with its C locale set
// from LANG: the table must be the bytes an English caller gets ("0.023884", never
// "0,023884"), on a wide target that exercises the gamut mapping and with calibration
// curves folded in.
class TrelmoCreate3DLutInCallersLocale : public TrelmoCreate3DLut,
                                         public ::testing::WithParamInterface<const char*> {};

TEST_P(TrelmoCreate3DLutInCallersLocale, WritesTheBytesOfTheEnglishCaller) {
    const QString rec2020 = writeFile(dir, "rec2020.icc", builtin("Rec2020-Rec1886.icc"));
    ASSERT_TRUE(addTag(srgb, 0x76636774u, vcgtTable(256, 2, [](int c, int i) { return unsigned(i * (250 - c * 20)); })));
    ASSERT_EQ(run(srgb, rec2020, 17, 20, true), 0);
    QFile english(lut);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray expected = english.readAll();
    ASSERT_TRUE(expected.contains("\n0.") && !expected.contains(','));

    const QString local = dir.filePath("local.cube");
    {
        testsupport::CallerLocale locale(GetParam());
        ASSERT_TRUE(locale.ok()) << locale.why();
        ASSERT_EQ(run(srgb, rec2020, 17, 20, true, false, local), 0);
    }
    QFile written(local);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected) << "the table written under " << GetParam()
                                               << " differs from the English caller's";
}

INSTANTIATE_TEST_SUITE_P(Sessions, TrelmoCreate3DLutInCallersLocale,
                         ::testing::Values("de_DE.UTF-8", "tr_TR.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "German" : "Turkish");
                         });

}   // namespace
