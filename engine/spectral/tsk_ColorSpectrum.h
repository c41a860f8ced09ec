/*
 * Declares an abstract spectrum interface and a concrete class that keeps two wavelength limits
 * and a QVector of samples. Code that holds only the interface gets new spectra as pointers, from
 * the createSpectrum factories or createResampled. Code that knows the concrete class works with
 * values instead, through resampled, doAlgebra and the arithmetic operators. The binary operators
 * hold no arithmetic of their own: each picks an operation code and hands over to a doAlgebra
 * overload. Element access goes straight to the vector, so the vector's rules on bounds and
 * sharing are the spectrum's rules too.
 */
#pragma once

// A sampled spectrum on an evenly spaced wavelength grid (nm): a light, a reflectance
// or one colour-matching function. The grid is implicit: n samples from the minimum to
// the maximum wavelength. Outside its range a spectrum holds its end values.

#include <QVector>

#include "engine/colour/TrelmoExport.h"

class TRELMO_EXPORT tsk_ColorSpectrumIF {
public:
    // Virtual because the factories below return interface pointers: deleting a concrete spectrum
    // through one must also release its sample vector.
    virtual ~tsk_ColorSpectrumIF() = default;

    virtual const double& at(int i) const = 0;
    virtual const double* constData() const = 0;
    virtual const double* data() const = 0;
    virtual double* data() = 0;
    virtual bool isValid() const = 0;
    virtual double maxLambda() const = 0;
    virtual double minLambda() const = 0;
    virtual int numSamples() const = 0;
    virtual void clear() = 0;
    virtual void copyIn(const double* values, int count) = 0;
    virtual void copyIn(const float* values, int count) = 0;
    virtual void copyOut(double* dst, int count) const = 0;
    virtual void copyOut(float* dst, int count) const = 0;
    virtual void fill(double value) = 0;
    virtual double deltaLambda() const = 0;
    virtual double lambda(int i) const = 0;
    virtual tsk_ColorSpectrumIF* createResampled(double first, double last, int count) const = 0;
    virtual double operator()(double lambda) const = 0;
    virtual const double& operator[](int i) const = 0;
    virtual double& operator[](int i) = 0;
    virtual double dot(const tsk_ColorSpectrumIF& other) const = 0;
    virtual double integrate() const = 0;
    virtual double sum() const = 0;
    virtual double sumProd(const tsk_ColorSpectrumIF& other) const = 0;
    virtual void dump() const = 0;

    static tsk_ColorSpectrumIF* createSpectrum();
    static tsk_ColorSpectrumIF* createSpectrum(double first, double last, int count);
    static tsk_ColorSpectrumIF* createSpectrum(double first, double last, const QVector<double>& values,
                                               bool keepNegative);
    static tsk_ColorSpectrumIF* createSpectrum(double first, double last, int count, const double* values,
                                               bool keepNegative);
    static tsk_ColorSpectrumIF* createSpectrum(double first, double last, int count, const float* values,
                                               bool keepNegative);
    static tsk_ColorSpectrumIF* createSpectrum(const tsk_ColorSpectrumIF& other);
};

class TRELMO_EXPORT tsk_ColorSpectrum : public tsk_ColorSpectrumIF {
public:
    enum eAlgebraicOperation { opAdd = 0, opSubtract = 1, opMultiply = 2, opDivide = 3 };

    // Gives an empty spectrum: both limits are 0 and numSamples() is 0, so there is no element to
    // read until samples are supplied.
    tsk_ColorSpectrum() = default;
    tsk_ColorSpectrum(double first, double last, int count);
    tsk_ColorSpectrum(double first, double last, int count, const double* values, bool keepNegative = false);
    tsk_ColorSpectrum(double first, double last, int count, const float* values, bool keepNegative = false);
    ~tsk_ColorSpectrum() override = default;

    // The index must lie in 0 to numSamples() - 1; Qt checks it only by assertion. The reference
    // points into the vector, so it must not be kept across a change that reallocates the samples.
    const double& at(int i) const override { return mValues.at(i); }
    const double* constData() const override { return mValues.constData(); }
    const double* data() const override { return mValues.constData(); }
    // QVector shares its storage between copies until one is written. This call detaches first, so
    // writing through the pointer leaves other copies of the spectrum unchanged. Take the pointer
    // again after copying the spectrum or resizing its samples.
    double* data() override { return mValues.data(); }
    bool isValid() const override;
    double maxLambda() const override { return mMax; }
    double minLambda() const override { return mMin; }
    int numSamples() const override { return mValues.size(); }
    void clear() override;
    void copyIn(const double* values, int count) override;
    void copyIn(const float* values, int count) override;
    void copyOut(double* dst, int count) const override;
    void copyOut(float* dst, int count) const override;
    void fill(double value) override;
    double deltaLambda() const override;
    double lambda(int i) const override;
    tsk_ColorSpectrumIF* createResampled(double first, double last, int count) const override;
    double operator()(double lambda) const override;
    const double& operator[](int i) const override { return mValues.at(i); }
    // The writable form goes through QVector's non-const operator[], which checks for sharing at
    // each call. In a long loop, one data() call beforehand does that work once.
    double& operator[](int i) override { return mValues[i]; }
    double dot(const tsk_ColorSpectrumIF& other) const override;
    double integrate() const override;
    double sum() const override;
    double sumProd(const tsk_ColorSpectrumIF& other) const override;
    void dump() const override;

    // The value counterpart of createResampled: the result is an ordinary object with no pointer
    // to manage.
    tsk_ColorSpectrum resampled(double first, double last, int count) const;
    tsk_ColorSpectrum doAlgebra(eAlgebraicOperation op, const tsk_ColorSpectrum* other) const;
    tsk_ColorSpectrum doAlgebra(eAlgebraicOperation op, const QVector<const tsk_ColorSpectrum*>& operands) const;
    tsk_ColorSpectrum doAlgebra(eAlgebraicOperation op, double scalar) const;

    // The spectrum operators pass the address of a reference, so doAlgebra never gets a null
    // operand from here.
    tsk_ColorSpectrum operator+(const tsk_ColorSpectrum& other) const { return doAlgebra(opAdd, &other); }
    tsk_ColorSpectrum operator-(const tsk_ColorSpectrum& other) const { return doAlgebra(opSubtract, &other); }
    tsk_ColorSpectrum operator*(const tsk_ColorSpectrum& other) const { return doAlgebra(opMultiply, &other); }
    tsk_ColorSpectrum operator/(const tsk_ColorSpectrum& other) const { return doAlgebra(opDivide, &other); }
    tsk_ColorSpectrum operator+(double s) const { return doAlgebra(opAdd, s); }
    tsk_ColorSpectrum operator-(double s) const { return doAlgebra(opSubtract, s); }
    tsk_ColorSpectrum operator*(double s) const { return doAlgebra(opMultiply, s); }
    tsk_ColorSpectrum operator/(double s) const { return doAlgebra(opDivide, s); }
    tsk_ColorSpectrum& operator*=(double s);
    tsk_ColorSpectrum& operator/=(double s);

    // Found only on the concrete class. Since it reuses the name dot, the single-spectrum override
    // above must stay declared beside it, or this overload would hide the interface's version.
    double dot(const QVector<tsk_ColorSpectrumIF*>& others) const;

private:
    // Declared before mMin, so it is also initialised first, whatever order a constructor's
    // initialiser list uses.
    double mMax = 0.0;
    double mMin = 0.0;
    // One value per grid point, in order of wavelength. For example, 81 samples from 380 to 780 nm
    // lie 400 / 80 = 5 nm apart, and index 4 stands for 400 nm.
    QVector<double> mValues;
};
