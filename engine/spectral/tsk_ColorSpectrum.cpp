/*
 * Holds evenly spaced samples between two wavelengths and provides interpolation, arithmetic and
 * sums over them. Work on several spectra goes through doAlgebra, which finds a common grid,
 * resamples the operands that differ from it and combines them sample by sample; sumProd and dot
 * then add up that result. The createSpectrum factories refuse a bad grid with null, whereas the
 * constructors accept it and leave isValid to tell. Resampling requires a valid source and an
 * accepted target grid, and doAlgebra turns a failure there into zeros.
 */
#include "engine/spectral/tsk_ColorSpectrum.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Even a single sample needs last above first, so a range of zero width is refused.
bool gridAccepted(double first, double last, int count)
{
    return first > 0.0 && last > first && count > 0;
}

// The caller must have sized dst to at least count. A null values pointer writes zeros, and
// negative input becomes 0 unless keepNegative is set.
template <typename T>
void fillFrom(QVector<double>& dst, const T* values, int count, bool keepNegative)
{
    for (int i = 0; i < count; ++i) {
        const double v = values ? static_cast<double>(values[i]) : 0.0;
        dst[i] = (!keepNegative && v < 0.0) ? 0.0 : v;
    }
}

double apply(tsk_ColorSpectrum::eAlgebraicOperation op, double a, double b)
{
    switch (op) {
    case tsk_ColorSpectrum::opAdd: return a + b;
    case tsk_ColorSpectrum::opSubtract: return a - b;
    case tsk_ColorSpectrum::opMultiply: return a * b;
    case tsk_ColorSpectrum::opDivide: return a / b;
    }
    return 0.0;
}

// The range and sample count shared by all operands of one operation.
struct Grid {
    double min, max;
    int count;
    bool matches(const tsk_ColorSpectrum& s) const
    {
        // Exact comparison of doubles: a limit that differs only by rounding counts as another
        // grid and costs a resampling, not a wrong result.
        return s.minLambda() == min && s.maxLambda() == max && s.numSamples() == count;
    }
};

// An operand on the common grid: the spectrum itself when its grid already matches, a
// resampled copy otherwise, or nothing when it cannot be resampled (an invalid
// spectrum), in which case the operation yields zeros rather than reading past it.
class OnGrid {
public:
    // In the matching case only a pointer is kept, so the operand must outlive this object.
    OnGrid(const tsk_ColorSpectrum& s, const Grid& g)
    {
        if (g.matches(s)) {
            mView = &s;
        } else {
            mOwned.reset(static_cast<tsk_ColorSpectrum*>(s.createResampled(g.min, g.max, g.count)));
            mView = mOwned.get();
        }
    }
    const tsk_ColorSpectrum* get() const { return mView; }

private:
    std::unique_ptr<tsk_ColorSpectrum> mOwned;
    const tsk_ColorSpectrum* mView = nullptr;
};

}  // namespace

tsk_ColorSpectrum::tsk_ColorSpectrum(double first, double last, int count) : mMax(last), mMin(first)
{
    // A count of zero or less leaves the samples empty, which isValid reports as false.
    if (count > 0)
        mValues.fill(0.0, count);
}

tsk_ColorSpectrum::tsk_ColorSpectrum(double first, double last, int count, const double* values, bool keepNegative)
    : mMax(last), mMin(first)
{
    if (count > 0) {
        mValues.resize(count);
        fillFrom(mValues, values, count, keepNegative);
    }
}

tsk_ColorSpectrum::tsk_ColorSpectrum(double first, double last, int count, const float* values, bool keepNegative)
    : mMax(last), mMin(first)
{
    if (count > 0) {
        mValues.resize(count);
        fillFrom(mValues, values, count, keepNegative);
    }
}

bool tsk_ColorSpectrum::isValid() const
{
    return mMin > 0.0 && mMax > mMin && !mValues.isEmpty();
}

void tsk_ColorSpectrum::clear()
{
    mMin = mMax = 0.0;
    mValues.clear();
}

// Overwrites at most the samples that exist and never resizes. With a smaller count the tail keeps
// its old values; negative input is always clipped here.
void tsk_ColorSpectrum::copyIn(const double* values, int count)
{
    const int n = std::min(numSamples(), count);
    if (n > 0)
        fillFrom(mValues, values, n, false);
}

void tsk_ColorSpectrum::copyIn(const float* values, int count)
{
    const int n = std::min(numSamples(), count);
    if (n > 0)
        fillFrom(mValues, values, n, false);
}

void tsk_ColorSpectrum::copyOut(double* dst, int count) const
{
    // The smaller of the two sizes bounds the loop, so dst beyond the sample count stays
    // untouched.
    const int n = std::min(numSamples(), count);
    for (int i = 0; i < n; ++i)
        dst[i] = mValues[i];
}

void tsk_ColorSpectrum::copyOut(float* dst, int count) const
{
    const int n = std::min(numSamples(), count);
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<float>(mValues[i]);
}

void tsk_ColorSpectrum::fill(double value)
{
    mValues.fill(value);
}

double tsk_ColorSpectrum::deltaLambda() const
{
    const int n = numSamples();
    // n samples span n - 1 steps: 401 samples from 380 to 780 nm are 1 nm apart. A single sample
    // has no step, and 0 avoids the division by zero.
    return n >= 2 ? (mMax - mMin) / (n - 1) : 0.0;
}

double tsk_ColorSpectrum::lambda(int i) const
{
    return mMin + i * deltaLambda();
}

// Linear interpolation by wavelength. Outside the range the nearest end sample is held rather than
// dropping to zero, which also decides how doAlgebra fills the part of the common range that an
// operand does not cover.
double tsk_ColorSpectrum::operator()(double lambda) const
{
    const int n = numSamples();
    if (n == 0)
        return 0.0;
    if (lambda < mMin)
        return mValues.first();
    if (lambda > mMax)
        return mValues.last();
    if (n == 1 || mMax == mMin)
        return mValues.first();
    // Fractional sample index. With 401 samples from 380 to 780 nm, 560.5 nm gives t = 180.5, so i
    // = 180, f = 0.5 and the result is the mean of samples 180 and 181.
    const double t = (n - 1) * (lambda - mMin) / (mMax - mMin);
    const int i = static_cast<int>(t);
    // At lambda equal to mMax, i is already the last index; j stays there too instead of reading
    // one past the end.
    const int j = i >= n - 1 ? n - 1 : i + 1;
    const double f = t - i;
    return (1.0 - f) * mValues[i] + f * mValues[j];
}

// Point sampling without averaging: going from 401 to 41 samples on 380 to 780 nm picks each tenth
// value and ignores those between. Returns a new object owned by the caller, or null for a refused
// grid or an invalid source.
tsk_ColorSpectrumIF* tsk_ColorSpectrum::createResampled(double first, double last, int count) const
{
    if (!gridAccepted(first, last, count) || !isValid())
        return nullptr;
    auto* out = new tsk_ColorSpectrum(first, last, count);
    // Handled apart because the general formula divides by count - 1.
    if (count == 1) {
        (*out)[0] = mValues.first();
        return out;
    }
    for (int i = 0; i < count; ++i)
        (*out)[i] = (*this)(first + (last - first) * i / (count - 1));
    return out;
}

// By-value form of createResampled; a failure shows as a default-constructed spectrum instead of
// null.
tsk_ColorSpectrum tsk_ColorSpectrum::resampled(double first, double last, int count) const
{
    std::unique_ptr<tsk_ColorSpectrumIF> r(createResampled(first, last, count));
    return r ? *static_cast<tsk_ColorSpectrum*>(r.get()) : tsk_ColorSpectrum();
}

tsk_ColorSpectrum tsk_ColorSpectrum::doAlgebra(eAlgebraicOperation op, const tsk_ColorSpectrum* other) const
{
    // A missing operand gives zeros on this spectrum's own grid.
    if (other == nullptr)
        return tsk_ColorSpectrum(mMin, mMax, numSamples());
    QVector<const tsk_ColorSpectrum*> operands{other};
    return doAlgebra(op, operands);
}

// Folds the operation from left to right, starting with this spectrum, so subtracting b and c
// gives (a - b) - c. The common grid spans the lowest to the highest wavelength and takes the
// largest sample count: 380 to 780 nm with 401 samples and 300 to 830 nm with 531 give the latter.
// Results are not clipped, so a difference can be negative.
tsk_ColorSpectrum tsk_ColorSpectrum::doAlgebra(eAlgebraicOperation op,
                                               const QVector<const tsk_ColorSpectrum*>& operands) const
{
    Grid g{mMin, mMax, numSamples()};
    for (const tsk_ColorSpectrum* s : operands) {
        // Nulls are skipped only while the grid is worked out; the loop further down returns zeros
        // for them.
        if (s == nullptr)
            continue;
        g.min = std::min(g.min, s->minLambda());
        g.max = std::max(g.max, s->maxLambda());
        g.count = std::max(g.count, s->numSamples());
    }
    tsk_ColorSpectrum result(g.min, g.max, g.count);
    // Nothing to combine with, so the spectrum comes back unchanged.
    if (operands.isEmpty())
        return *this;
    OnGrid self(*this, g);
    // Each operand is put on the grid once, before the sample loop, and owned here until the
    // result is complete.
    std::vector<std::unique_ptr<OnGrid>> others;
    for (const tsk_ColorSpectrum* s : operands) {
        if (s == nullptr)
            return result;
        others.push_back(std::make_unique<OnGrid>(*s, g));
        if (others.back()->get() == nullptr)
            return result;
    }
    if (self.get() == nullptr)
        return result;
    for (int i = 0; i < g.count; ++i) {
        double v = (*self.get())[i];
        for (const auto& o : others)
            v = apply(op, v, (*o->get())[i]);
        result[i] = v;
    }
    return result;
}

// Keeps the own grid, so no resampling takes place.
tsk_ColorSpectrum tsk_ColorSpectrum::doAlgebra(eAlgebraicOperation op, double scalar) const
{
    tsk_ColorSpectrum result(mMin, mMax, numSamples());
    for (int i = 0; i < numSamples(); ++i)
        result[i] = apply(op, mValues[i], scalar);
    return result;
}

tsk_ColorSpectrum& tsk_ColorSpectrum::operator*=(double s)
{
    for (double& v : mValues)
        v *= s;
    return *this;
}

tsk_ColorSpectrum& tsk_ColorSpectrum::operator/=(double s)
{
    for (double& v : mValues)
        v /= s;
    return *this;
}

double tsk_ColorSpectrum::sum() const
{
    double s = 0.0;
    for (double v : mValues)
        s += v;
    return s;
}

double tsk_ColorSpectrum::integrate() const
{
    // Each sample, both ends included, counts for a full step: three samples of 1 at 10 nm spacing
    // give 30.
    return sum() * deltaLambda();
}

// Plain sum of products without the step width, so the value grows with the sample count; dot
// multiplies by the step. It suits ratios of sums taken on one grid, where the step cancels.
double tsk_ColorSpectrum::sumProd(const tsk_ColorSpectrumIF& other) const
{
    const auto* o = dynamic_cast<const tsk_ColorSpectrum*>(&other);
    if (o == nullptr)
        return 0.0;
    return doAlgebra(opMultiply, o).sum();
}

double tsk_ColorSpectrum::dot(const tsk_ColorSpectrumIF& other) const
{
    const auto* o = dynamic_cast<const tsk_ColorSpectrum*>(&other);
    if (o == nullptr)
        return 0.0;
    const tsk_ColorSpectrum p = doAlgebra(opMultiply, o);
    // Uses the step of the product, since the common grid may differ from that of either factor.
    return p.sum() * p.deltaLambda();
}

// Integrates the product of this spectrum and all the others. One null entry makes the result 0,
// while an empty list gives the integral of this spectrum alone.
double tsk_ColorSpectrum::dot(const QVector<tsk_ColorSpectrumIF*>& others) const
{
    QVector<const tsk_ColorSpectrum*> operands;
    for (tsk_ColorSpectrumIF* s : others) {
        const auto* o = dynamic_cast<const tsk_ColorSpectrum*>(s);
        if (o == nullptr)
            return 0.0;
        operands.append(o);
    }
    const tsk_ColorSpectrum p = doAlgebra(opMultiply, operands);
    return p.sum() * p.deltaLambda();
}

void tsk_ColorSpectrum::dump() const
{
    std::fprintf(stderr, "spectrum[%d:%lf...%lf,%lf] =", numSamples(), mMin, mMax, deltaLambda());
    for (double v : mValues)
        std::fprintf(stderr, " %lf", v);
    std::fprintf(stderr, "\n");
}

// ---------------------------------------------------------------- factories

tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum()
{
    return new tsk_ColorSpectrum();
}

tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum(double first, double last, int count)
{
    // Checked before allocating, so a non-null result with a grid always has at least one sample.
    return gridAccepted(first, last, count) ? new tsk_ColorSpectrum(first, last, count) : nullptr;
}

tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum(double first, double last, const QVector<double>& values,
                                                         bool keepNegative)
{
    return createSpectrum(first, last, values.size(), values.constData(), keepNegative);
}

tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum(double first, double last, int count, const double* values,
                                                         bool keepNegative)
{
    // A null values pointer is accepted and gives a spectrum of zeros.
    return gridAccepted(first, last, count) ? new tsk_ColorSpectrum(first, last, count, values, keepNegative)
                                            : nullptr;
}

tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum(double first, double last, int count, const float* values,
                                                         bool keepNegative)
{
    return gridAccepted(first, last, count) ? new tsk_ColorSpectrum(first, last, count, values, keepNegative)
                                            : nullptr;
}

// Deep copy through the concrete class; an object of another implementation gives null.
tsk_ColorSpectrumIF* tsk_ColorSpectrumIF::createSpectrum(const tsk_ColorSpectrumIF& other)
{
    const auto* o = dynamic_cast<const tsk_ColorSpectrum*>(&other);
    return o ? new tsk_ColorSpectrum(*o) : nullptr;
}
