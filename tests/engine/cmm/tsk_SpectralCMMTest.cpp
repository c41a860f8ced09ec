/*
 * Tests the conversion of reflectance spectra to XYZ and Lab, both by the local module, which
 * integrates over tables, and by the factory for modules that depend on profile files. Those files
 * are looked up in a folder held as static state, so each test that sets the folder clears it
 * again at its end. Other tests cover the readers for observer and illuminant data and the helpers
 * that move a matrix in and out of a profile tag. Files are written to temporary folders that
 * vanish with the test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "engine/cmm/tsk_SpectralCMM.h"
#include "engine/spectral/tsk_CIEStandard.h"

namespace {

using C = tsk_ColorimetryIF;
using MAX = tsk_SpectralCMM_MAX;

// A failed ASSERT here leaves this helper but not the calling test, which goes on without the
// file. The file is closed on return, so its text is complete before anyone reads it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

TEST(TrelmoSpectralCMM, LocalModuleOnTheFunctionTables)
{
    tsk_SpectralCMM_LCL cmm(C::observer2deg, C::illuminantD50);
    ASSERT_TRUE(cmm.isValid());
    const QVector<double> white(31, 1.0), grey(31, 0.18);
    const QVector<double> spectra[2] = {white, grey};
    C::LabColor lab[2];
    ASSERT_TRUE(cmm.matchColors(spectra, lab, 2));
    // L* of a 0.18 grey is 116 x 0.18^(1/3) - 16, about 49.5.
    EXPECT_NEAR(lab[1].L, 49.5, 0.5);
    EXPECT_NEAR(lab[1].a, 0.0, 0.3);
    C::xyzColor xyz[2];
    ASSERT_TRUE(cmm.matchColors(spectra, xyz, 2));
    // The light-table form normalises by the observer alone: a perfect reflector over
    // 400..700 nm gives the ȳ-weighted mean of D50 / 100 there.
    EXPECT_NEAR(xyz[0].Y, 0.983, 0.002);
    EXPECT_NEAR(xyz[1].Y, 0.18 * xyz[0].Y, 1e-4);

    // Spectra of another length stop the run; colours before it are kept.
    const QVector<double> mixed[2] = {white, QVector<double>(30, 0.5)};
    // No conversion yields L = -1, so the value shows which entries were left untouched.
    C::LabColor partial[2] = {{-1, -1, -1}, {-1, -1, -1}};
    EXPECT_FALSE(cmm.matchColors(mixed, partial, 2));
    EXPECT_GT(partial[0].L, 0.0);
    EXPECT_EQ(partial[1].L, -1.0);

    // An empty run, a null input and a spectrum of 121 values are refused, and an illuminant the
    // module cannot use shows in isValid().
    EXPECT_FALSE(cmm.matchColors(spectra, lab, 0));
    EXPECT_FALSE(cmm.matchColors(nullptr, lab, 1));
    const QVector<double> tooLong[1] = {QVector<double>(121, 0.5)};
    EXPECT_FALSE(cmm.matchColors(tooLong, lab, 1));
    EXPECT_FALSE(tsk_SpectralCMM_LCL(C::observer2deg, C::illuminantE).isValid());
}

TEST(TrelmoSpectralCMM, LocalModuleStepFollowsTheSpectrumLength)
{
    // 31 values make a 10 nm grid; 7 make 50 nm and 8 the integer 42 nm, which the
    // function layer's tables cannot integrate: those colours come out black.
    tsk_SpectralCMM_LCL cmm(C::observer2deg, C::illuminantD65);
    // The step is 300 / (n - 1) nm in whole numbers: 61 values give 5 nm, and 8 give 300 / 7 = 42.
    struct Case {
        int n;
        bool integrated;
    } cases[] = {{31, true}, {61, true}, {7, false}, {8, false}};
    for (const auto& c : cases) {
        const QVector<double> spectra[1] = {QVector<double>(c.n, 0.5)};
        // Starting from -1 shows that a result is written even where the step cannot be
        // integrated. matchColors() then still returns true, so the caller gets black and no
        // error.
        C::xyzColor xyz{-1, -1, -1};
        ASSERT_TRUE(cmm.matchColors(spectra, &xyz, 1)) << c.n;
        EXPECT_EQ(xyz.Y > 0.0, c.integrated) << c.n;
        EXPECT_GE(xyz.Y, 0.0) << c.n;
    }
}

TEST(TrelmoSpectralCMM, UnreadableMeasurementFileGivesAnInvalidModule)
{
    tsk_SpectralCMM_LCL cmm(QStringLiteral("/nonexistent/light.txt"));
    EXPECT_FALSE(cmm.isValid());
}

TEST(TrelmoSpectralCMM, ProfileModulesAreUnavailableWithoutTheirProfiles)
{
    MAX::setSpectralProfDirPath(QString());
    // The unique_ptr frees the module should the factory return one after all.
    EXPECT_EQ(std::unique_ptr<tsk_SpectralCMMIF>(
                  tsk_SpectralCMMIF::createSpectralCMM(C::observer2deg, QString(), C::illuminantD65,
                                                       intentRelativeColorimetric)),
              nullptr);
    QTemporaryDir dir;
    MAX::setSpectralProfDirPath(dir.path());
    EXPECT_EQ(std::unique_ptr<tsk_SpectralCMMIF>(tsk_SpectralCMMIF::createSpectralCMM(
                  C::observer10deg, QString(), dir.filePath("x.icc"), intentPerceptual)),
              nullptr);
    MAX::setSpectralProfDirPath(QString());
}

TEST(TrelmoSpectralCMM, NamesAndIntents)
{
    // The folder need not exist, as these functions just build names.
    MAX::setSpectralProfDirPath(QStringLiteral("/profiles"));
    // Illuminant A still gives a D50 name, while the observer and the absolute intent do change
    // it.
    EXPECT_EQ(MAX::spectralProfName(C::observer2deg, C::illuminantA, icRelativeColorimetric),
              QStringLiteral("Spec400_10_700-D50_2deg.icc"));
    EXPECT_EQ(MAX::spectralProfName(C::observer10deg, C::illuminantA, icAbsoluteColorimetric),
              QStringLiteral("Spec400_10_700-D50-Abs_10deg.icc"));
    // An observer outside the enumeration falls back to 2 degrees, and the perceptual intent
    // shares the name of the relative one.
    EXPECT_EQ(MAX::spectralProfPath(static_cast<C::eObserver>(3), C::illuminantA, icPerceptual),
              QStringLiteral("/profiles/Spec400_10_700-D50_2deg.icc"));
    // The Lab profile keeps its 2 degree name even for the 10 degree observer.
    EXPECT_EQ(MAX::spectralLabProfPath(C::observer10deg, C::illuminantC), QStringLiteral("/profiles/Lab-D50_2deg.icc"));
    MAX::setSpectralProfDirPath(QString());
    EXPECT_EQ(MAX::convertRenderingIntent(intentSaturation), icSaturation);
    EXPECT_EQ(MAX::convertRenderingIntent(intentAbsoluteColorimetric), icAbsoluteColorimetric);
    // ICC has no separate intent for black point compensation, so this one becomes plain relative
    // colorimetric, as does an unknown value.
    EXPECT_EQ(MAX::convertRenderingIntent(intentRelativeColorimetricBPC), icRelativeColorimetric);
    EXPECT_EQ(MAX::convertRenderingIntent(static_cast<eRenderingIntent>(9)), icRelativeColorimetric);
}

TEST(TrelmoSpectralCMM, TemporaryProfilesHaveUniqueNamesInTheFolder)
{
    MAX::setSpectralProfDirPath(QString());
    // Without a folder there is nowhere to create the file, and the result is null.
    EXPECT_EQ(MAX::createTemporaryProfile(), nullptr);
    QTemporaryDir dir;
    MAX::setSpectralProfDirPath(dir.path());
    QString firstName;
    {
        // Both files are open at once, so the second cannot reuse the first one's name. Leaving
        // the block destroys the handles, which must delete the files; the name is copied out
        // beforehand to check that.
        auto a = MAX::createTemporaryProfile();
        auto b = MAX::createTemporaryProfile();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a->fileName(), b->fileName());
        EXPECT_TRUE(a->fileName().startsWith(dir.path() + "/"));
        EXPECT_NE(QFileInfo(a->fileName()).fileName(), QStringLiteral("tmp.icc"));
        firstName = a->fileName();
    }
    EXPECT_FALSE(QFile::exists(firstName));
    MAX::setSpectralProfDirPath(QString());
}

TEST(TrelmoSpectralCMM, ObserverFiles)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.cmf");
    // A title line before the numbers is accepted. Each row is a wavelength followed by one value
    // for each of the three functions.
    writeText(good, "TITLE my observer\n400 0.1 0.2 0.3\n500 0.4 0.5 0.6\n600 0.7 0.8 0.9\n");
    QVector<tsk_ColorSpectrumIF*> obs = MAX::createSpectralObserver(good);
    ASSERT_TRUE(tsk_CIEStandardIF::isValidVector(obs, 3));
    EXPECT_EQ(obs[0]->minLambda(), 400);
    EXPECT_EQ(obs[2]->maxLambda(), 600);
    // Third row, second function: the value at 600 nm.
    EXPECT_EQ(obs[1]->at(2), 0.8);
    // The spectra are raw pointers owned by the caller, so they have to be released here.
    tsk_CIEStandardIF::deleteVector(obs);

    // Each text breaks one rule: even wavelength steps, no blank line, numbers only, at least two
    // rows, spaces as separators, and three values in every row.
    struct Case {
        const char* name;
        const char* text;
    } refused[] = {
        {"offgrid.cmf", "400 0.1 0.2 0.3\n510 0.4 0.5 0.6\n600 0.7 0.8 0.9\n"},
        {"blank.cmf", "400 0.1 0.2 0.3\n\n500 0.4 0.5 0.6\n"},
        {"word.cmf", "400 0.1 0.2 0.3\nabc 0.4 0.5 0.6\n"},
        {"one.cmf", "400 0.1 0.2 0.3\n"},
        {"tabs.cmf", "400\t0.1\t0.2\t0.3\n500\t0.4\t0.5\t0.6\n"},
        {"shortvalue.cmf", "400 0.1 0.2 x\n500 0.4 0.5 0.6\n"},
        {"truncated.cmf", "400 0.1 0.2 0.3\n500 0.4\n"},
    };
    for (const auto& c : refused) {
        writeText(dir.filePath(c.name), c.text);
        QVector<tsk_ColorSpectrumIF*> v = MAX::createSpectralObserver(dir.filePath(c.name));
        // A refused file still gives three entries, with null pointers in them, so callers must
        // test the pointers and not the size. The ASSERT guards the indexing below.
        ASSERT_EQ(v.size(), 3);
        EXPECT_EQ(v[0], nullptr) << c.name;
        EXPECT_EQ(v[2], nullptr) << c.name;
    }
    EXPECT_EQ(MAX::createSpectralObserver(dir.filePath("missing.cmf"))[0], nullptr);

    writeText(dir.filePath("b.cmf"), "x");
    writeText(dir.filePath("a.cmf"), "x");
    writeText(dir.filePath("c.icc"), "x");
    const QList<QFileInfo> list = tsk_SpectralCMMIF::getSpectralObserverInfoList(QDir(dir.path()));
    // The folder also holds the files written above, hence at least 3 and not 2. Files are listed
    // by extension without a look at their content, as "x" is no observer, and a.cmf comes first
    // although b.cmf was written before it.
    ASSERT_GE(list.size(), 3);
    EXPECT_EQ(list[0].fileName(), QStringLiteral("a.cmf"));
    for (const QFileInfo& i : list)
        EXPECT_TRUE(i.fileName().endsWith(".cmf"));
    EXPECT_EQ(tsk_SpectralCMM_LCL::getSpectralIlluminantInfoList(QDir(dir.path())).size(), list.size() + 1);
}

TEST(TrelmoSpectralCMM, MatrixElements)
{
    SpectralMpeTag tag;
    const double m[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, off[3] = {0.5, 0, -0.5};
    EXPECT_FALSE(MAX::setMatrixIntoMPE(tag, m, off));   // no element
    SpectralMpeElement e;
    e.isMatrix = true;
    // The element must already have room for 9 matrix values and 3 constants, because setting
    // fills the arrays and does not resize them. Clearing the constants further down makes the
    // same call fail.
    e.matrix = QVector<float>(9, 0.0f);
    e.constants = QVector<float>(3, 0.0f);
    tag.elements.append(e);
    ASSERT_TRUE(MAX::setMatrixIntoMPE(tag, m, off));
    double back[3][3], backOff[3];
    ASSERT_TRUE(MAX::getMatrixFromMPE(tag, back, backOff));
    // Rows come first: index [2][1] is the eighth value.
    EXPECT_EQ(back[2][1], 8.0);
    EXPECT_EQ(backOff[2], -0.5);
    tag.elements.first().constants.clear();
    EXPECT_FALSE(MAX::setMatrixIntoMPE(tag, m, off));
    float fm[3][3] = {}, fo[3] = {9, 9, 9};
    // False does not mean untouched output: the matrix has been copied although the constants are
    // absent, so callers must check the result before they use the arrays.
    EXPECT_FALSE(MAX::getMatrixFromMPE(tag, fm, fo));
    EXPECT_EQ(fm[1][1], 5.0f);   // what exists is copied
    tag.elements.append(e);
    EXPECT_FALSE(MAX::getMatrixFromMPE(tag, back, backOff));   // two elements
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    // 1 x 4 + 2 x 5 + 3 x 6 = 32.
    EXPECT_EQ(MAX::smult(a, b, 3), 32.0);
    EXPECT_EQ(MAX::smult(a, b, 0), 0.0);
}

TEST(TrelmoSpectralCMM, IlluminantSpectra)
{
    double first = 0, last = 0;
    const QVector<double> a = tsk_SpectralCMMIF::illuminantSpectrum(C::illuminantA, &first, &last);
    // 300 to 830 nm in steps of 1 nm, both ends included, makes 531 values.
    EXPECT_EQ(a.size(), 531);
    EXPECT_EQ(first, 300);
    EXPECT_EQ(last, 830);
    // The -1 shows that an illuminant without a spectrum leaves the output alone. The last pointer
    // may be null.
    first = -1;
    EXPECT_TRUE(tsk_SpectralCMMIF::illuminantSpectrum(C::illuminantNone, &first, nullptr).isEmpty());
    EXPECT_EQ(first, -1);
    EXPECT_TRUE(tsk_SpectralCMMIF::illuminantSpectrum(QStringLiteral("/nonexistent.icc"), &first, &last).isEmpty());
}

}  // namespace
