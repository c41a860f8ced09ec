/*
 * Builds CIE lights and colour-matching functions from stored tables or from the daylight and
 * Planck formulas, and integrates them to tristimulus values. The overloads without a grid build
 * the spectrum on its native grid; those with a grid mostly pass that result to resampledFrom,
 * which frees it after interpolating. Failure travels as a null pointer through the whole chain,
 * so an unknown selector or a refused grid ends in null. Observers travel as vectors of three
 * spectra, which are checked by validVector before anything is indexed and freed by deleteVector.
 */
#include "engine/spectral/tsk_CIEStandard.h"

#include <cmath>
#include <memory>

#include "engine/colour/ColourTemperature.h"
#include "engine/spectral/tables/CIEStandardTables.h"

using S = tsk_CIEStandardIF;

namespace {

// Negative samples are clipped to zero unless keepNegative is set, which the daylight components
// need.
tsk_ColorSpectrumIF* fromTable(double first, double last, int count, const double* values,
                               bool keepNegative = false)
{
    return tsk_ColorSpectrumIF::createSpectrum(first, last, count, values, keepNegative);
}

// Builds on the table's own grid, then resamples onto the caller's.
tsk_ColorSpectrumIF* resampledFrom(tsk_ColorSpectrumIF* base, double first, double last, int count)
{
    // Takes ownership of base, so the intermediate spectrum is freed on every path. A null base
    // passes through as null, which lets callers nest a create call without checking it.
    std::unique_ptr<tsk_ColorSpectrumIF> owned(base);
    return owned ? owned->createResampled(first, last, count) : nullptr;
}

const double* observerTable(int observer, int component)
{
    static const double* const tables[2][3] = {
        {cCIEStandard_Obs_2deg_X, cCIEStandard_Obs_2deg_Y, cCIEStandard_Obs_2deg_Z},
        {cCIEStandard_Obs_10deg_X, cCIEStandard_Obs_10deg_Y, cCIEStandard_Obs_10deg_Z},
    };
    // Only the observer index is checked; component must be 0, 1 or 2, as the callers here pass
    // it.
    if (observer < 0 || observer > 1)
        return nullptr;
    return tables[observer][component];
}

tsk_ColorSpectrumIF* observerComponent(int observer, int component)
{
    const double* t = observerTable(observer, component);
    // 401 samples from 380 to 780 nm put one sample on each nanometre: 400 nm over 400 steps.
    return t ? fromTable(380.0, 780.0, 401, t) : nullptr;
}

template <typename Vector>
bool validVector(const Vector& vector, double count)
{
    // Size is compared first, so after a true result the caller can index up to count - 1 and
    // dereference each entry.
    if (static_cast<double>(vector.size()) != count)
        return false;
    for (const auto* s : vector)
        if (s == nullptr || !s->isValid())
            return false;
    return true;
}

// Sums light times object times each matching function and scales by 100 / k, where k is the
// light's own sum with the Y function. A light without an object therefore gets Y = 100, and an
// object of 0.5 throughout, sampled on the light's grid, gets Y = 50. Object values are thus
// fractions, not percent. Unusable input gives all zeros.
template <typename Vector>
tsk_ColorimetryIF::XYZColor tristimulus(const Vector& observer, const tsk_ColorSpectrumIF& light,
                                        const tsk_ColorSpectrumIF* object)
{
    const tsk_ColorimetryIF::XYZColor zero{0.0, 0.0, 0.0};
    if (!validVector(observer, 3))
        return zero;
    // Within this function S is the light and hides the file-wide alias of the same name.
    const auto* S = dynamic_cast<const tsk_ColorSpectrum*>(&light);
    if (S == nullptr)
        return zero;
    const double k = S->sumProd(*observer[1]);
    // Written as a negated comparison so that a NaN sum is refused along with zero and negative
    // ones, before k is used as a divisor.
    if (!(k > 0.0))
        return zero;
    const auto* R = dynamic_cast<const tsk_ColorSpectrum*>(object);
    // Without an object the light is integrated as it stands, which equals a perfect reflector.
    const tsk_ColorSpectrum SR = R ? (*S) * (*R) : *S;
    return {100.0 * SR.sumProd(*observer[0]) / k, 100.0 * SR.sumProd(*observer[1]) / k,
            100.0 * SR.sumProd(*observer[2]) / k};
}

}  // namespace

tsk_ColorSpectrumIF* S::createIlluminantA()
{
    // 531 samples over 530 nm make a 1 nm step. B and C below are stored at 5 nm, for example 460
    // / 5 + 1 = 93 samples for B. Count and range must change together with the table.
    return fromTable(300.0, 830.0, 531, cCIEStandard_A);
}

tsk_ColorSpectrumIF* S::createIlluminantB()
{
    return fromTable(320.0, 780.0, 93, cCIEStandard_B);
}

tsk_ColorSpectrumIF* S::createIlluminantC()
{
    return fromTable(320.0, 830.0, 103, cCIEStandard_C);
}

tsk_ColorSpectrumIF* S::createIlluminantA(double first, double last, int count)
{
    return resampledFrom(createIlluminantA(), first, last, count);
}

tsk_ColorSpectrumIF* S::createIlluminantB(double first, double last, int count)
{
    return resampledFrom(createIlluminantB(), first, last, count);
}

tsk_ColorSpectrumIF* S::createIlluminantC(double first, double last, int count)
{
    return resampledFrom(createIlluminantC(), first, last, count);
}

tsk_ColorSpectrumIF* S::createDaylightComponent(int k)
{
    if (k < 0 || k > 2)
        return nullptr;
    // Keeps negative samples: the second and third components are signed corrections to the mean
    // daylight curve, and clipping them would distort every mixture.
    return fromTable(380.0, 780.0, 401, cCIEStandard_S012[k], true);
}

S::SpectrumVector S::createDaylightComponents()
{
    return {createDaylightComponent(0), createDaylightComponent(1), createDaylightComponent(2)};
}

// Mixes the three daylight components with weights that follow from the chromaticity (xD, yD) of
// daylight at T kelvin. For T = 6500, xD is about 0.3128 and yD about 0.3292, which gives M1 near
// -0.296 and M2 near -0.688. Returns null when T is 0, since T is a divisor.
tsk_ColorSpectrumIF* S::createDaylight(double T)
{
    SpectrumVector c = createDaylightComponents();
    tsk_ColorSpectrumIF* result = nullptr;
    if (validVector(c, 3) && T != 0.0) {
        double xD;
        // Two polynomials cover the temperature range; exactly 7000 K falls to the second.
        if (T < 7000.0)
            xD = -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 99.11 / T + 0.244063;
        else
            xD = -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 247.48 / T + 0.23704;
        const double yD = -3.0 * xD * xD + 2.87 * xD - 0.275;
        const double M = 0.0241 + 0.2562 * xD - 0.7341 * yD;
        const double M1 = (-1.3515 - 1.7703 * xD + 5.9114 * yD) / M;
        const double M2 = (0.0300 - 31.4424 * xD + 30.0717 * yD) / M;
        // The static casts hold because the components come from createSpectrum, which builds
        // tsk_ColorSpectrum objects.
        const auto& s0 = static_cast<const tsk_ColorSpectrum&>(*c[0]);
        const auto& s1 = static_cast<const tsk_ColorSpectrum&>(*c[1]);
        const auto& s2 = static_cast<const tsk_ColorSpectrum&>(*c[2]);
        const tsk_ColorSpectrum sum = s0 + s1 * M1 + s2 * M2;
        result = new tsk_ColorSpectrum(sum);
    }
    // Runs on the failure path too, because some components may exist even when another is null.
    deleteVector(c);
    return result;
}

tsk_ColorSpectrumIF* S::createDaylight(double T, double first, double last, int count)
{
    return resampledFrom(createDaylight(T), first, last, count);
}

tsk_ColorSpectrumIF* S::createFluorescent(int k)
{
    if (k < 1 || k > 12)
        return nullptr;
    // k counts from 1 and the table from 0.
    return fromTable(380.0, 780.0, 401, cCIEStandard_F[k - 1]);
}

tsk_ColorSpectrumIF* S::createFluorescent(int k, double first, double last, int count)
{
    return resampledFrom(createFluorescent(k), first, last, count);
}

tsk_ColorSpectrumIF* S::createEqualEnergy(double first, double last, int count)
{
    tsk_ColorSpectrumIF* s = tsk_ColorSpectrumIF::createSpectrum(first, last, count);
    if (s)
        s->fill(1.0);
    return s;
}

tsk_ColorSpectrumIF* S::createPlanck(double T, double first, double last, int count)
{
    tsk_ColorSpectrumIF* s = tsk_ColorSpectrumIF::createSpectrum(first, last, count);
    if (s == nullptr)
        return nullptr;
    // Planck's law with the wavelength in metres and 0.014388 m K as second radiation constant.
    // The constant factor in front is left out because the scaling below would cancel it.
    for (int i = 0; i < count; ++i) {
        const double lambda = s->lambda(i) * 1e-9;
        (*s)[i] = 1.0 / (std::pow(lambda, 5.0) * (std::exp(0.014388 / (lambda * T)) - 1.0));
    }
    // Read before the scaling loop, which overwrites the samples it is interpolated from. On a
    // grid that does not reach 560 nm this is the nearest end sample, so that end becomes 1.
    const double at560 = (*s)(560.0);
    for (int i = 0; i < count; ++i)
        (*s)[i] /= at560;
    return s;
}

tsk_ColorSpectrumIF* S::createIlluminant(eIlluminant illuminant)
{
    const int v = static_cast<int>(illuminant);
    // Values 4 to 15 map to fluorescent lamps 1 to 12, so 4 gives lamp 1 and 15 gives lamp 12.
    if (v >= 4 && v <= 15)
        return createFluorescent(v - 3);
    switch (v) {
    case 1: return createDaylight(5000.0);
    case 2: return createIlluminantA();
    case 3: return createDaylight(6500.0);
    // Two samples are enough for a constant: interpolating between 1 and 1 gives 1 on any finer
    // grid.
    case 16: return createEqualEnergy(380.0, 780.0, 2);
    case 17: return createDaylight(5500.0);
    case 18: return createDaylight(7500.0);
    case 19: return createIlluminantB();
    case 20: return createIlluminantC();
    default: return nullptr;
    }
}

tsk_ColorSpectrumIF* S::createIlluminant(eIlluminant illuminant, double first, double last, int count)
{
    return resampledFrom(createIlluminant(illuminant), first, last, count);
}

tsk_ColorSpectrumIF* S::createObserverX(eObserver observer)
{
    return observerComponent(observer, 0);
}

tsk_ColorSpectrumIF* S::createObserverY(eObserver observer)
{
    return observerComponent(observer, 1);
}

tsk_ColorSpectrumIF* S::createObserverZ(eObserver observer)
{
    return observerComponent(observer, 2);
}

tsk_ColorSpectrumIF* S::createObserverX(eObserver observer, double first, double last, int count)
{
    return resampledFrom(createObserverX(observer), first, last, count);
}

tsk_ColorSpectrumIF* S::createObserverY(eObserver observer, double first, double last, int count)
{
    return resampledFrom(createObserverY(observer), first, last, count);
}

tsk_ColorSpectrumIF* S::createObserverZ(eObserver observer, double first, double last, int count)
{
    return resampledFrom(createObserverZ(observer), first, last, count);
}

S::SpectrumVector S::createObserver(eObserver observer)
{
    // An unknown observer yields three null entries rather than an empty vector, so check with
    // isValidVector before use.
    return {createObserverX(observer), createObserverY(observer), createObserverZ(observer)};
}

S::SpectrumVector S::createObserver(eObserver observer, double first, double last, int count)
{
    return {createObserverX(observer, first, last, count), createObserverY(observer, first, last, count),
            createObserverZ(observer, first, last, count)};
}

bool S::isValidVector(const SpectrumVector& vector, double count)
{
    return validVector(vector, count);
}

bool S::isValidVector(const ConstSpectrumVector& vector, double count)
{
    return validVector(vector, count);
}

void S::deleteVector(SpectrumVector& vector)
{
    for (auto* s : vector)
        delete s;
    // Clearing leaves no dangling pointers behind, so a second call on the same vector does
    // nothing.
    vector.clear();
}

void S::deleteVector(ConstSpectrumVector& vector)
{
    for (const auto* s : vector)
        delete s;
    vector.clear();
}

// Copies pointers only. Both vectors then refer to the same spectra, and just one of them may be
// passed to deleteVector.
S::ConstSpectrumVector S::constVector(const SpectrumVector& vector)
{
    ConstSpectrumVector out;
    out.reserve(vector.size());
    for (auto* s : vector)
        out.append(s);
    return out;
}

S::ConstSpectrumVector S::constVector(const ConstSpectrumVector& vector)
{
    return vector;
}

tsk_ColorimetryIF::XYZColor S::XYZ(const SpectrumVector& observer, const tsk_ColorSpectrumIF& light,
                                   const tsk_ColorSpectrumIF* object)
{
    return tristimulus(observer, light, object);
}

tsk_ColorimetryIF::XYZColor S::XYZ(const ConstSpectrumVector& observer, const tsk_ColorSpectrumIF& light,
                                   const tsk_ColorSpectrumIF* object)
{
    return tristimulus(observer, light, object);
}

// Integrates the light alone with the 2° observer and converts the result. The temperature is
// taken over only when the conversion returns 0; otherwise the initial 0.0 stands.
double S::correlatedColorTemperature(const tsk_ColorSpectrumIF& light)
{
    SpectrumVector observer = createObserver(tsk_ColorimetryIF::observer2deg);
    double temperature = 0.0;
    if (validVector(observer, 3)) {
        const tsk_ColorimetryIF::XYZColor xyz = XYZ(observer, light, nullptr);
        const double v[3] = {xyz.X, xyz.Y, xyz.Z};
        double t = 0.0;
        if (XYZtoCorColorTemp(v, &t) == 0)
            temperature = t;
    }
    deleteVector(observer);
    return temperature;
}
