/*
 * Converts batches of reflectance spectra to L*a*b* or XYZ, and supplies the observer files,
 * illuminant spectra and profile names around that work. Static calls on the interface pass
 * through tsk_SpectralCMM to the MAX class, whose factories hand out a module only if it reports
 * itself valid. The LCL module is not built by those factories: it is constructed directly, checks
 * a batch in match, and converts each spectrum with a lambda for the wanted colour type. The
 * profile folder is one static string shared by all path building, so it has to be set before any
 * path is asked for.
 */
#include "engine/cmm/tsk_SpectralCMM.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>

#include "engine/colour/ColourConversions.h"
#include "engine/data/CgatsReader.h"
#include "engine/spectral/SpectralFunctions.h"
#include "engine/spectral/tsk_CIEStandard.h"

using IF = tsk_SpectralCMMIF;
using MAX = tsk_SpectralCMM_MAX;
using LCL = tsk_SpectralCMM_LCL;

// ---------------------------------------------------------------- interface statics

IF* IF::createSpectralCMM(eObserver o, const QString& f, eIlluminant i, eRenderingIntent r)
{
    return tsk_SpectralCMM::createSpectralCMM(o, f, i, r);
}

IF* IF::createSpectralCMM(eObserver o, const QString& f, const QString& p, eRenderingIntent r)
{
    return tsk_SpectralCMM::createSpectralCMM(o, f, p, r);
}

QList<QFileInfo> IF::getSpectralObserverInfoList(const QDir& dir)
{
    return tsk_SpectralCMM::getSpectralObserverInfoList(dir);
}

QList<QFileInfo> IF::getSpectralIlluminantInfoList(const QDir& dir)
{
    return tsk_SpectralCMM::getSpectralIlluminantInfoList(dir);
}

QVector<double> IF::illuminantSpectrum(eIlluminant i, double* first, double* last)
{
    return tsk_SpectralCMM::illuminantSpectrum(i, first, last);
}

QVector<double> IF::illuminantSpectrum(const QString& p, double* first, double* last)
{
    return tsk_SpectralCMM::illuminantSpectrum(p, first, last);
}

void IF::setSpectralProfDirPath(const QString& path)
{
    tsk_SpectralCMM::setSpectralProfDirPath(path);
}

namespace {

// Gives the caller a module it then owns, or deletes a module that could not be set up and answers
// null. Callers of the factories therefore test the pointer and need not ask isValid again.
template <typename Module>
IF* keepIfValid(Module* m)
{
    if (m->isValid())
        return m;
    delete m;
    return nullptr;
}

}  // namespace

IF* tsk_SpectralCMM::createSpectralCMM(eObserver o, const QString& f, eIlluminant i, eRenderingIntent r)
{
    return keepIfValid(new MAX(o, f, i, r));
}

IF* tsk_SpectralCMM::createSpectralCMM(eObserver o, const QString& f, const QString& p, eRenderingIntent r)
{
    return keepIfValid(new MAX(o, f, p, r));
}

QList<QFileInfo> tsk_SpectralCMM::getSpectralObserverInfoList(const QDir& dir)
{
    return MAX::getSpectralObserverInfoList(dir);
}

QList<QFileInfo> tsk_SpectralCMM::getSpectralIlluminantInfoList(const QDir& dir)
{
    return MAX::getSpectralIlluminantInfoList(dir);
}

QVector<double> tsk_SpectralCMM::illuminantSpectrum(eIlluminant i, double* first, double* last)
{
    return MAX::illuminantSpectrum(i, first, last);
}

QVector<double> tsk_SpectralCMM::illuminantSpectrum(const QString& p, double* first, double* last)
{
    return MAX::illuminantSpectrum(p, first, last);
}

void tsk_SpectralCMM::setSpectralProfDirPath(const QString& path)
{
    MAX::setSpectralProfDirPath(path);
}

// ---------------------------------------------------------------- the iccMAX module

QString MAX::sSpectralProfDirPath;
// The first placeholder takes the white point, the second the observer angle.
const QString MAX::cSpectralProfTemplate = QStringLiteral("Spec400_10_700-%1_%2.icc");
const QString MAX::cSpectralLabProfTemplate = QStringLiteral("Lab-%1_%2.icc");

// The header only declares this type. It has to be complete before the destructor below deletes a
// pointer to it.
struct MAX::Module {};

// The illuminant comes from the enumeration here, so the profile file name is left empty. The
// other constructor does the reverse and passes illuminantNone with a file name.
MAX::tsk_SpectralCMM_MAX(eObserver observer, const QString& observerFile, eIlluminant illuminant,
                         eRenderingIntent intent)
    : mCmm(createSpectralCmm(observer, observerFile, illuminant, QString(), convertRenderingIntent(intent)))
{
}

MAX::tsk_SpectralCMM_MAX(eObserver observer, const QString& observerFile, const QString& profileFile,
                         eRenderingIntent intent)
    : mCmm(createSpectralCmm(observer, observerFile, tsk_ColorimetryIF::illuminantNone, profileFile,
                             convertRenderingIntent(intent)))
{
}

MAX::~tsk_SpectralCMM_MAX()
{
    // The module belongs to this object alone; deleting a null pointer, as left by a failed build,
    // does nothing.
    delete mCmm;
}

MAX::Module* MAX::createSpectralCmm(eObserver, const QString&, eIlluminant, const QString&, icRenderingIntent)
{
    // Building the spectral profile needs a profile engine for spectral viewing
    // conditions and multi-processing elements; without one there is no profile to
    // save into a temporary file (createTemporaryProfile) and load.
    return nullptr;
}

MAX::Module* MAX::createSpectralCmm(const QString& profileFile, icRenderingIntent)
{
    const QString lab = spectralLabProfPath(tsk_ColorimetryIF::observer2deg, tsk_ColorimetryIF::illuminantD50);
    if (!QFile::exists(profileFile) || !QFile::exists(lab))
        return nullptr;
    return nullptr;
}

std::unique_ptr<QTemporaryFile> MAX::createTemporaryProfile()
{
    // The empty path is tested on its own because QDir takes an empty path as the current
    // directory, which exists. Without the test the file would be placed at the root of the file
    // system.
    if (sSpectralProfDirPath.isEmpty() || !QDir(sSpectralProfDirPath).exists())
        return nullptr;
    // A unique name rather than a fixed one: two modules built at once, or another user
    // of the folder, can neither collide nor have a planted file or link overwritten.
    auto file = std::make_unique<QTemporaryFile>(sSpectralProfDirPath + QStringLiteral("/tmp-XXXXXX.icc"));
    // The file is created by open, which also replaces the XXXXXX in the template; before that the
    // object has no file on disk.
    if (!file->open())
        return nullptr;
    return file;
}

bool MAX::matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::LabColor* out, int count) const
{
    if (count <= 0 || out == nullptr || spectra == nullptr || mCmm == nullptr)
        return false;
    return false;
}

bool MAX::matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::xyzColor* out, int count) const
{
    if (count <= 0 || out == nullptr || spectra == nullptr)
        return false;
    // The colours go through a scratch L*a*b* array, so out is left untouched unless the whole
    // batch was matched.
    QVector<tsk_ColorimetryIF::LabColor> lab(count);
    if (!matchColors(spectra, lab.data(), count))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = lab[i].toxyz(tsk_ColorimetryIF::cD50xyz);
    return true;
}

// Maps the colour worlds' intents to the ICC numbers case by case, so the two enumerations need
// not share values. An intent outside the four is treated as relative colorimetric.
icRenderingIntent MAX::convertRenderingIntent(eRenderingIntent intent)
{
    switch (intent) {
    case intentPerceptual: return icPerceptual;
    case intentRelativeColorimetric: return icRelativeColorimetric;
    case intentSaturation: return icSaturation;
    case intentAbsoluteColorimetric: return icAbsoluteColorimetric;
    default: return icRelativeColorimetric;
    }
}

// The illuminant has no part in the name: the white is D50, marked as absolute for that intent
// only. Any observer other than the 10 degree one gets the 2 degree name. For example, the 10
// degree observer with the absolute intent gives "Spec400_10_700-D50-Abs_10deg.icc".
QString MAX::spectralProfName(eObserver observer, eIlluminant, icRenderingIntent intent)
{
    const QString white = intent == icAbsoluteColorimetric ? QStringLiteral("D50-Abs") : QStringLiteral("D50");
    const QString degrees = observer == tsk_ColorimetryIF::observer10deg ? QStringLiteral("10deg")
                                                                         : QStringLiteral("2deg");
    return cSpectralProfTemplate.arg(white, degrees);
}

// Both arguments are ignored, so the answer is the same for any pair: "Lab-D50_2deg.icc".
QString MAX::spectralLabProfName(eObserver, eIlluminant)
{
    return cSpectralLabProfTemplate.arg(QStringLiteral("D50"), QStringLiteral("2deg"));
}

QString MAX::spectralProfPath(eObserver observer, eIlluminant illuminant, icRenderingIntent intent)
{
    return sSpectralProfDirPath + QLatin1Char('/') + spectralProfName(observer, illuminant, intent);
}

QString MAX::spectralLabProfPath(eObserver observer, eIlluminant illuminant)
{
    return sSpectralProfDirPath + QLatin1Char('/') + spectralLabProfName(observer, illuminant);
}

namespace {

// Accepts a tag only if a matrix is its sole element, since with further elements the matrix would
// not describe the whole transform. The pointer leads into the tag and must not outlive it or a
// change to its element list.
const SpectralMpeElement* singleMatrix(const SpectralMpeTag& tag)
{
    if (tag.elements.size() != 1 || !tag.elements.first().isMatrix)
        return nullptr;
    return &tag.elements.first();
}

// Shared by the double and float overloads. A null matrix or null offsets leaves that part of the
// element as it was. The result tells whether the element has room for both parts, not whether
// both were passed.
template <typename T>
bool setMatrix(SpectralMpeTag& tag, const T matrix[3][3], const T* offsets)
{
    if (singleMatrix(tag) == nullptr)
        return false;
    // Non-const access detaches the Qt container, so other copies of the tag that share its data
    // keep their old values.
    SpectralMpeElement& e = tag.elements.first();
    // The flat index runs row by row: k = 5 is row 1, column 2. Values are narrowed to float, the
    // type the element stores.
    if (matrix && e.matrix.size() >= 9)
        for (int k = 0; k < 9; ++k)
            e.matrix[k] = static_cast<float>(matrix[k / 3][k % 3]);
    if (offsets && e.constants.size() >= 3)
        for (int k = 0; k < 3; ++k)
            e.constants[k] = static_cast<float>(offsets[k]);
    return e.matrix.size() >= 9 && e.constants.size() >= 3;
}

}  // namespace

bool MAX::setMatrixIntoMPE(SpectralMpeTag& tag, const double matrix[3][3], const double* offsets)
{
    return setMatrix(tag, matrix, offsets);
}

bool MAX::setMatrixIntoMPE(SpectralMpeTag& tag, const float matrix[3][3], const float* offsets)
{
    return setMatrix(tag, matrix, offsets);
}

bool MAX::getMatrixFromMPE(const SpectralMpeTag& tag, double matrix[3][3], double* offsets)
{
    const SpectralMpeElement* e = singleMatrix(tag);
    // Both sizes are checked before anything is copied, so on failure the caller's matrix and
    // offsets are unchanged.
    if (e == nullptr || e->matrix.size() < 9 || e->constants.size() < 3)
        return false;
    for (int k = 0; k < 9; ++k)
        matrix[k / 3][k % 3] = e->matrix[k];
    for (int k = 0; k < 3; ++k)
        offsets[k] = e->constants[k];
    return true;
}

bool MAX::getMatrixFromMPE(const SpectralMpeTag& tag, float matrix[3][3], float* offsets)
{
    const SpectralMpeElement* e = singleMatrix(tag);
    if (e == nullptr)
        return false;
    // Unlike the double overload, this one copies whichever part is present and then reports
    // whether both were. After a false result one of the two outputs may have been written.
    if (e->matrix.size() >= 9)
        for (int k = 0; k < 9; ++k)
            matrix[k / 3][k % 3] = e->matrix[k];
    if (e->constants.size() >= 3)
        for (int k = 0; k < 3; ++k)
            offsets[k] = e->constants[k];
    return e->matrix.size() >= 9 && e->constants.size() >= 3;
}

// Scalar product of two float arrays. Each product is widened to double before summing, which
// limits rounding over long arrays; an n of 0 gives 0.
double MAX::smult(const float* a, const float* b, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(a[i]) * b[i];
    return s;
}

QList<QFileInfo> MAX::getSpectralObserverInfoList(const QDir& dir)
{
    return dir.entryInfoList({QStringLiteral("*.cmf")}, QDir::Files | QDir::Readable, QDir::Name);
}

QList<QFileInfo> MAX::getSpectralIlluminantInfoList(const QDir&)
{
    // Only profiles that open with spectral viewing conditions qualify; without a
    // profile engine none can be opened.
    return {};
}

QVector<double> MAX::illuminantSpectrum(eIlluminant illuminant, double* first, double* last)
{
    // The unique_ptr frees the created illuminant on every return. When there is none, the list is
    // empty and first and last are not written.
    std::unique_ptr<tsk_ColorSpectrumIF> s(tsk_CIEStandardIF::createIlluminant(illuminant));
    if (!s)
        return {};
    if (first)
        *first = s->minLambda();
    if (last)
        *last = s->maxLambda();
    // The vector gets its full size first, because copyOut writes into the memory it is given.
    QVector<double> values(s->numSamples());
    s->copyOut(values.data(), values.size());
    return values;
}

QVector<double> MAX::illuminantSpectrum(const QString&, double*, double*)
{
    // Read from a profile's spectral viewing conditions, which needs a profile engine.
    return {};
}

void MAX::setSpectralProfDirPath(const QString& path)
{
    sSpectralProfDirPath = path;
}

namespace {

// Splits at single blanks, as the observer files are written.
QStringList fieldsOf(const QString& line)
{
    // Empty fields are kept, so two blanks in a row shift the later values by one place. An empty
    // line still yields one empty field, which is why callers may use first() without a check.
    return line.split(QLatin1Char(' '));
}

}  // namespace

// Reads an observer file in two passes: the first finds the wavelength range and the number of
// data lines, the second checks the even spacing and stores the values. The result has three
// entries on every path, and they are null pointers when the file is refused.
QVector<tsk_ColorSpectrumIF*> MAX::createSpectralObserver(const QString& path)
{
    QVector<tsk_ColorSpectrumIF*> result(3, nullptr);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return result;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Text mode leaves no carriage returns; a last line break leaves one empty entry.
    QStringList body = lines;
    if (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();

    int count = 0;
    double smallest = 0.0, largest = 0.0;
    for (const QString& line : body) {
        const QStringList f = fieldsOf(line);
        if (f.first() == QLatin1String("TITLE"))
            continue;
        bool ok = false;
        const double w = f.first().toDouble(&ok);
        // Nothing has been created yet in this pass, so a plain return is enough. A blank line
        // between data lines ends here too, as an empty field is not a number.
        if (!ok)
            return result;
        // The first data line sets both limits; starting from 0 would leave the smallest
        // wavelength at 0.
        smallest = count == 0 ? w : std::min(smallest, w);
        largest = count == 0 ? w : std::max(largest, w);
        ++count;
    }
    // At least two lines are needed because the spacing below divides by count - 1. The
    // comparisons are negated so that limits which are not a number are refused as well.
    if (count < 2 || !(smallest > 0.0) || !(smallest < largest))
        return result;
    // From here on the spectra exist, so each failure has to leave through refuse.
    for (auto& s : result)
        s = tsk_ColorSpectrumIF::createSpectrum(smallest, largest, count);

    // Frees the three spectra and puts null pointers in their place, so the caller never receives
    // a pointer to something already deleted.
    auto refuse = [&] {
        tsk_CIEStandardIF::deleteVector(result);
        result = QVector<tsk_ColorSpectrumIF*>(3, nullptr);
        return result;
    };
    int k = 0;
    for (const QString& line : body) {
        const QStringList f = fieldsOf(line);
        // A data line with too few fields was counted in the first pass but is skipped here. That
        // leaves k short of count, and the check after the loop refuses the file.
        if (f.size() < 4 || f.first() == QLatin1String("TITLE"))
            continue;
        if (k >= count)
            return refuse();
        bool ok = false;
        const double w = f[0].toDouble(&ok);
        // Wavelengths must ascend in equal steps and are compared exactly. With 31 lines from 400
        // to 700, the line at k = 1 must read 1 * 300 / 30 + 400 = 410.
        if (!ok || w != k * (largest - smallest) / (count - 1) + smallest)
            return refuse();
        // Fields 1 to 3 go to the three spectra in order; any further fields are ignored.
        for (int c = 0; c < 3; ++c) {
            const double v = f[c + 1].toDouble(&ok);
            if (!ok)
                return refuse();
            (*result[c])[k] = v;
        }
        ++k;
    }
    // Every counted line must have given its three values.
    if (k != count)
        return refuse();
    return result;
}

// ---------------------------------------------------------------- the local module

LCL::tsk_SpectralCMM_LCL(eObserver observer, eIlluminant illuminant)
    : mObserver(tsk_ColorimetryIF::observerID(observer)), mIlluminant(tsk_ColorimetryIF::spectralWeightID(illuminant))
{
}

// The observer and illuminant numbers keep their default of -1, which is what steers the
// conversions away from the built-in tables.
LCL::tsk_SpectralCMM_LCL(const QString& file)
{
    mSpectrum = CreateSpectrum(file.toUtf8().constData());
}

LCL::~tsk_SpectralCMM_LCL()
{
    // Owned by this object; copying is deleted in the header, so the spectrum cannot be freed
    // twice.
    delete mSpectrum;
}

bool LCL::isValid() const
{
    // Either both table numbers were found or a spectrum was loaded. One known number without the
    // other is not enough.
    return (mObserver >= 0 && mIlluminant >= 0) || mSpectrum != nullptr;
}

// Runs the checks and the scaling that both matchColors overloads need, then leaves the colour
// arithmetic to convert. One SPECTRUM is reused for the whole batch, so convert gets it by
// reference and should not alter its range.
template <typename Out, typename Convert>
bool LCL::match(const QVector<double>* spectra, Out* out, int count, Convert convert) const
{
    if (count <= 0 || out == nullptr || spectra == nullptr || !isValid())
        return false;
    // The first spectrum sets the length for the whole batch.
    const int n = spectra[0].size();
    // A SPECTRUM holds at most 120 values; longer spectra are refused.
    if (n > kSpectrumCapacity)
        return false;
    SPECTRUM s{};
    s.start = 400;
    s.end = 700;
    // The samples are taken to span 400 to 700: 31 values give a step of 10, 16 values a step of
    // 20. Fewer than two values have no step, and the test avoids dividing by zero.
    s.step = n >= 2 ? 300 / (n - 1) : 0;
    for (int i = 0; i < count; ++i) {
        // Entries of out before the odd one have already been written when this returns false.
        if (spectra[i].size() != n)
            return false;
        // Reflectances of 0 to 1 become percentages, so 0.5 is stored as 50.
        for (int k = 0; k < n; ++k)
            s.values[k] = spectra[i][k] * 100.0;
        out[i] = convert(s);
    }
    return true;
}

bool LCL::matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::LabColor* out, int count) const
{
    return match(spectra, out, count, [this](SPECTRUM& s) {
        XYZCol xyz{};
        LABCol lab{};
        // The tables take precedence. Their XYZ goes through XYZ2Lab, which refers it to the D50
        // white and clips the result, while the other branch gets its L*a*b* straight from
        // Spectral2XYZLAB.
        if (mObserver >= 0 && mIlluminant >= 0) {
            Spectral2XYZ(&s, &xyz, Illuminants, static_cast<short>(mIlluminant), Observers,
                         static_cast<short>(mObserver));
            XYZ2Lab(&xyz, &lab);
        } else {
            Spectral2XYZLAB(&s, &xyz, &lab, mSpectrum);
        }
        return tsk_ColorimetryIF::LabColor{lab.L, lab.a, lab.b};
    });
}

bool LCL::matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::xyzColor* out, int count) const
{
    return match(spectra, out, count, [this](SPECTRUM& s) {
        XYZCol xyz{};
        if (mObserver >= 0 && mIlluminant >= 0)
            Spectral2XYZ(&s, &xyz, Illuminants, static_cast<short>(mIlluminant), Observers,
                         static_cast<short>(mObserver));
        else if (mSpectrum)
            Spectral2XYZ(&s, &xyz, true);
        else
            Spectral2XYZ(&s, &xyz);
        // Goes back from the percentage scale to relative XYZ, so a Y of 50 becomes 0.5.
        return tsk_ColorimetryIF::xyzColor{xyz.X / 100.0, xyz.Y / 100.0, xyz.Z / 100.0};
    });
}

QList<QFileInfo> LCL::getSpectralIlluminantInfoList(const QDir& dir)
{
    // No name filter is applied here: each readable file in the folder is listed, sorted by name.
    return dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
}
