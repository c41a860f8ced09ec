/*
 * Scores how a light renders colours against a reference light of the same correlated colour
 * temperature. Setting a spectrum resamples the evaluation samples and both observers onto that
 * spectrum's wavelength grid, so it must come before colorRendition. That method scales the light,
 * builds the reference, converts each sample under both lights to CAM02-UCS, and derives Rf from
 * the mean difference and Rg from the areas spanned by 16 hue-bin averages. The 2° observer serves
 * for scaling, the 10° observer for the sample colours.
 */
#include "engine/rendition/tsk_ColorRendition_TM3015.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/appearance/tsk_CIECAM02.h"
#include "engine/spectral/tsk_CIEStandard.h"
#include "engine/spectral/tables/TM3015Samples.h"

namespace {

// The cases mirror the values of eResult and have to change with them; an unlisted code gives an
// empty string.
const char* resultText(int code)
{
    switch (code) {
    case 0: return "SUCCESS";
    case 1: return "ERROR -- Invalid Observer 2 deg";
    case 2: return "ERROR -- Invalid Observer 10 deg";
    case 3: return "ERROR -- Invalid Test SPD";
    case 4: return "ERROR -- Invalid Reference SPD";
    case 5: return "ERROR -- No Color Evaluation Samples";
    case 6: return "ERROR -- Reference Area is Zero";
    }
    return "";
}

constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// Holds running sums of the a and b coordinates while samples are sorted, and their means once
// colorRendition has divided by count.
struct Bin {
    double a = 0.0, b = 0.0;
    int count = 0;
};

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

}  // namespace

tsk_ColorRendition_TM3015::tsk_ColorRendition_TM3015(const tsk_ColorSpectrum& spectrum)
{
    setTestSPD(spectrum);
}

tsk_ColorRendition_TM3015::~tsk_ColorRendition_TM3015()
{
    clearCES();
    clearObs();
}

void tsk_ColorRendition_TM3015::clearCES()
{
    tsk_CIEStandardIF::deleteVector(mCES);
}

void tsk_ColorRendition_TM3015::clearObs()
{
    tsk_CIEStandardIF::deleteVector(mObserver2);
    tsk_CIEStandardIF::deleteVector(mObserver10);
}

// Replaces the light and what was derived from it. mTest is stored before the fills because they
// read its range and sample count. An invalid spectrum is stored as well, but no samples or
// observers are made for it.
bool tsk_ColorRendition_TM3015::setTestSPD(const tsk_ColorSpectrum& spectrum)
{
    clearCES();
    clearObs();
    mTest = spectrum;
    if (!mTest.isValid())
        return false;
    fillCES();
    fillObs();
    return true;
}

bool tsk_ColorRendition_TM3015::setSpectrum(const tsk_ColorSpectrumIF& spectrum)
{
    // Another implementation of the interface is refused, and the previous light stays in place.
    const auto* s = dynamic_cast<const tsk_ColorSpectrum*>(&spectrum);
    return s ? setTestSPD(*s) : false;
}

bool tsk_ColorRendition_TM3015::setSpectrum(double first, double last, const QVector<double>& values)
{
    return setTestSPD(tsk_ColorSpectrum(first, last, values.size(), values.constData(), false));
}

bool tsk_ColorRendition_TM3015::setSpectrum(double first, double last, int count, const double* values)
{
    return setTestSPD(tsk_ColorSpectrum(first, last, count, values, false));
}

bool tsk_ColorRendition_TM3015::setSpectrum(double first, double last, int count, const float* values)
{
    return setTestSPD(tsk_ColorSpectrum(first, last, count, values, false));
}

void tsk_ColorRendition_TM3015::fillCES()
{
    clearCES();
    for (int i = 0; i < cCES_count; ++i) {
        const tsk_ColorSpectrum sample(cCES_minLambda, cCES_maxLambda, cCES_numSamples, cCES[i], false);
        tsk_ColorSpectrumIF* r = sample.createResampled(mTest.minLambda(), mTest.maxLambda(), mTest.numSamples());
        // A sample that cannot be resampled is left out, so mCES can be shorter than cCES_count;
        // colorRendition averages over the size it finds.
        if (r)
            mCES.append(r);
    }
}

void tsk_ColorRendition_TM3015::fillObs()
{
    clearObs();
    const double first = mTest.minLambda(), last = mTest.maxLambda();
    const int count = mTest.numSamples();
    mObserver2 = tsk_CIEStandardIF::constVector(
        tsk_CIEStandardIF::createObserver(tsk_ColorimetryIF::observer2deg, first, last, count));
    mObserver10 = tsk_CIEStandardIF::constVector(
        tsk_CIEStandardIF::createObserver(tsk_ColorimetryIF::observer10deg, first, last, count));
}

tsk_ColorSpectrum tsk_ColorRendition_TM3015::referenceSPD(double T) const
{
    if (T <= 0.0)
        return tsk_ColorSpectrum();
    std::unique_ptr<tsk_ColorSpectrumIF> D(tsk_CIEStandardIF::createDaylight(T));
    std::unique_ptr<tsk_ColorSpectrumIF> P(
        tsk_CIEStandardIF::createPlanck(T, mTest.minLambda(), mTest.maxLambda(), mTest.numSamples()));
    if (!D || !P)
        return tsk_ColorSpectrum();
    // Both sources are brought to a sum of 100 against the second 2° observer function, so the
    // blend weights below act on equally bright lights. Without a valid observer they are used
    // unscaled.
    const bool normalise = tsk_CIEStandardIF::isValidVector(mObserver2, 3);
    auto normalised = [&](const tsk_ColorSpectrumIF& X) {
        const auto& s = static_cast<const tsk_ColorSpectrum&>(X);
        if (!normalise)
            return s;
        return s * (100.0 / s.sumProd(*mObserver2[1]));
    };
    if (T <= 4500.0)
        return normalised(*P);
    if (T < 5500.0) {
        // The Planckian share falls linearly from 1 at 4500 K to 0 at 5500 K, so the mix meets the
        // pure sources at both ends: 4750 K gives 0.75 Planckian and 0.25 daylight.
        const double w = (5500.0 - T) / 1000.0;
        return normalised(*P) * w + normalised(*D) * (1.0 - w);
    }
    return normalised(*D);
}

// Null output pointers are skipped. Rf is written before the area test, so a
// resultReferenceAreaZero return leaves Rf and the polygons filled and Rg untouched. Points are
// appended to the polygons without clearing them, so pass empty ones.
int tsk_ColorRendition_TM3015::colorRendition(double* Rf, double* Rg, QPolygonF* referencePolygon,
                                              QPolygonF* testPolygon) const
{
    const auto finish = [&](int code) {
        if (mVerbose)
            std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition    -->    %s\n", resultText(code));
        return code;
    };
    // These checks come first because the code below indexes mObserver2[1] and divides by the
    // sample count.
    if (!tsk_CIEStandardIF::isValidVector(mObserver2, 3))
        return finish(resultInvalidObserver2);
    if (!tsk_CIEStandardIF::isValidVector(mObserver10, 3))
        return finish(resultInvalidObserver10);
    if (mCES.isEmpty())
        return finish(resultNoSamples);
    if (!mTest.isValid())
        return finish(resultInvalidTestSPD);

    // The test light gets the same scale of 100 that referenceSPD gives the reference, so the two
    // are compared at equal brightness.
    const tsk_ColorSpectrum S = mTest * (100.0 / mTest.sumProd(*mObserver2[1]));
    const double T = tsk_CIEStandardIF::correlatedColorTemperature(mTest);
    const tsk_ColorSpectrum R = referenceSPD(T);
    if (!R.isValid())
        return finish(resultInvalidReferenceSPD);

    // With no sample passed, the result is the colour of the light itself, used below as the white
    // point for the samples under that light.
    const auto whiteR = tsk_CIEStandardIF::XYZ(mObserver10, R, nullptr);
    const auto whiteT = tsk_CIEStandardIF::XYZ(mObserver10, S, nullptr);
    if (mVerbose)
        std::fprintf(stderr,
                     "tsk_ColorRendition_TM3015::colorRendition                      refXYZw = %10.5lf %10.5lf %10.5lf   "
                     "tstXYZw = %10.5lf %10.5lf %10.5lf\n",
                     whiteR.X, whiteR.Y, whiteR.Z, whiteT.X, whiteT.Y, whiteT.Z);

    const tsk_CIECAM02_alt cam;
    Bin refBins[16], tstBins[16];
    const double wr[3] = {whiteR.X, whiteR.Y, whiteR.Z};
    const double wt[3] = {whiteT.X, whiteT.Y, whiteT.Z};
    double sum = 0.0;
    const int n = mCES.size();
    for (int i = 0; i < n; ++i) {
        const auto xr = tsk_CIEStandardIF::XYZ(mObserver10, R, mCES[i]);
        const auto xt = tsk_CIEStandardIF::XYZ(mObserver10, S, mCES[i]);
        const double sr[3] = {xr.X, xr.Y, xr.Z};
        const double st[3] = {xt.X, xt.Y, xt.Z};
        double jr[3], jt[3];
        cam.XYZ2JabUCS(sr, wr, jr);
        cam.XYZ2JabUCS(st, wt, jt);
        const double dE = tsk_CIECAM02_alt::deltaE(jr, jt);
        sum += dE;
        // The reference colour alone chooses the hue bin and the test colour follows it, so bins
        // with the same index have equal counts and average the same samples.
        double h = std::atan2(jr[2], jr[1]);
        while (h < 0.0)
            h += kTwoPi;
        // Adding a full turn to a tiny negative angle can round to exactly one turn, which has to
        // wrap to 0.
        while (h >= kTwoPi)
            h -= kTwoPi;
        // Each bin spans 22.5°: an angle of -90° has become 270° by now, and 270 * 16 / 360 = 12.
        // The cap keeps a quotient rounded up to 16 inside the arrays.
        const int bin = std::min(15, static_cast<int>(h * 16.0 / kTwoPi));
        refBins[bin].a += jr[1];
        refBins[bin].b += jr[2];
        ++refBins[bin].count;
        tstBins[bin].a += jt[1];
        tstBins[bin].b += jt[2];
        ++tstBins[bin].count;
        if (mVerbose)
            std::fprintf(stderr,
                         "tsk_ColorRendition_TM3015::colorRendition CES[%2d]   bin = %2d   refJab  = %10.5lf %10.5lf "
                         "%10.5lf   tstJab  = %10.5lf %10.5lf %10.5lf   dE = %10.5lf\n",
                         i + 1, bin + 1, jr[0], jr[1], jr[2], jt[0], jt[1], jt[2], dE);
    }

    if (Rf) {
        const double mean = sum / n;
        // A mean difference of 2 gives rf1 = 84.92, which the logarithm below hardly changes. A
        // mean of 15 gives rf1 = -13.1 but an Rf of about 2.39, so poor lights do not score below
        // zero.
        const double rf1 = 100.0 - 7.54 * mean;
        *Rf = 10.0 * std::log(std::exp(rf1 / 10.0) + 1.0);
        if (mVerbose) {
            std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           avg_dE  = %10.5lf\n", mean);
            std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           Rf1     = %10.5lf\n", rf1);
            std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           Rf      = %4d\n", roundHalfUp(rf1));
        }
    }
    if (!Rg && !referencePolygon && !testPolygon)
        return finish(resultSuccess);

    for (int k = 0; k < 16; ++k) {
        for (Bin* b : {&refBins[k], &tstBins[k]}) {
            // An empty bin is not divided and stays at the origin, where it adds no area to the
            // two triangles it belongs to.
            if (b->count > 0) {
                b->a /= b->count;
                b->b /= b->count;
            }
        }
        if (mVerbose)
            std::fprintf(stderr,
                         "tsk_ColorRendition_TM3015::colorRendition bin[%2d]   refSize  = %2d   refAvg  = %10.5lf %10.5lf   "
                         "tstSize  = %2d   tstAvg  = %10.5lf %10.5lf\n",
                         k + 1, refBins[k].count, refBins[k].a, refBins[k].b, tstBins[k].count, tstBins[k].a,
                         tstBins[k].b);
    }
    double Ar = 0.0, At = 0.0;
    for (int k = 1; k <= 16; ++k) {
        const int m = k == 16 ? 0 : k;
        // Half the absolute cross product is the area of the triangle between the origin and two
        // neighbouring averages: (10, 0) and (0, 10) give 50. The step k = 16 joins the last bin
        // to the first.
        Ar += std::fabs(refBins[k - 1].a * refBins[m].b - refBins[m].a * refBins[k - 1].b) / 2.0;
        At += std::fabs(tstBins[k - 1].a * tstBins[m].b - tstBins[m].a * tstBins[k - 1].b) / 2.0;
    }
    // Seventeen points are appended, with bin 0 repeated at the end to close the outline.
    for (int k = 0; k <= 16; ++k) {
        const int m = k == 16 ? 0 : k;
        if (referencePolygon)
            referencePolygon->append(QPointF(refBins[m].a, refBins[m].b));
        if (testPolygon)
            testPolygon->append(QPointF(tstBins[m].a, tstBins[m].b));
    }
    // Guards the division below. The area is zero when, for instance, the samples all fall into
    // one bin.
    if (Ar <= 0.0)
        return finish(resultReferenceAreaZero);
    // A percentage: a test area of 95 against a reference area of 100 gives 95, and a value above
    // 100 means the test light spreads the averages further.
    const double rg1 = 100.0 * At / Ar;
    if (mVerbose) {
        std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           Ar      = %10.5lf\n", Ar);
        std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           At      = %10.5lf\n", At);
        std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           Rg1     = %10.5lf\n", rg1);
        std::fprintf(stderr, "tsk_ColorRendition_TM3015::colorRendition           Rg      = %4d\n", roundHalfUp(rg1));
    }
    if (Rg)
        *Rg = rg1;
    return finish(resultSuccess);
}

double tsk_ColorRendition_TM3015::triangleArea(const QPointF& p1, const QPointF& p2, const QPointF& p3)
{
    // Half the cross product of the edges from p3; (0, 0), (4, 0) and (0, 3) give 6. The absolute
    // value makes the order of the points irrelevant, and collinear points give 0.
    return std::fabs((p2.y() - p3.y()) * (p1.x() - p3.x()) - (p2.x() - p3.x()) * (p1.y() - p3.y())) / 2.0;
}

// ---------------------------------------------------------------- factories

tsk_ColorRendition_TM3015IF* tsk_ColorRendition_TM3015IF::createTM_30_15()
{
    return new tsk_ColorRendition_TM3015();
}

tsk_ColorRendition_TM3015IF* tsk_ColorRendition_TM3015IF::createTM_30_15(const tsk_ColorSpectrumIF& spectrum)
{
    const auto* s = dynamic_cast<const tsk_ColorSpectrum*>(&spectrum);
    return s ? new tsk_ColorRendition_TM3015(*s) : nullptr;
}

tsk_ColorRendition_TM3015IF* tsk_ColorRendition_TM3015IF::createTM_30_15(double first, double last,
                                                                         const QVector<double>& values)
{
    auto* r = new tsk_ColorRendition_TM3015();
    // The return value is not passed on: a rejected spectrum still yields an object, whose
    // colorRendition then returns an error code.
    r->setSpectrum(first, last, values);
    return r;
}

tsk_ColorRendition_TM3015IF* tsk_ColorRendition_TM3015IF::createTM_30_15(double first, double last, int count,
                                                                         const double* values)
{
    // Written as a negation so that a NaN bound, which makes its comparisons false, is refused
    // too.
    if (!(first > 0.0 && first < last && count > 0))
        return nullptr;
    auto* r = new tsk_ColorRendition_TM3015();
    r->setSpectrum(first, last, count, values);
    return r;
}

tsk_ColorRendition_TM3015IF* tsk_ColorRendition_TM3015IF::createTM_30_15(double first, double last, int count,
                                                                         const float* values)
{
    if (!(first > 0.0 && first < last && count > 0))
        return nullptr;
    auto* r = new tsk_ColorRendition_TM3015();
    r->setSpectrum(first, last, count, values);
    return r;
}

bool tsk_ColorRendition_TM3015IF::convertExcelToHeader(const QString& folder)
{
    return tsk_ColorRendition_TM3015::convertExcelToHeader(folder);
}
