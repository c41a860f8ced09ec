/*
 * Declares the rendition calculator as an abstract interface with static factories, together with
 * the class that implements it. Callers create an object, supply a spectrum through the factory or
 * setSpectrum, and then ask colorRendition for the results. The implementation keeps samples and
 * observers on the wavelength grid of the current test light, so they are rebuilt whenever a valid
 * spectrum is set.
 */
#pragma once

// Colour rendition of a light source after IES TM-30-15: the fidelity index Rf, the
// gamut index Rg and the 16-bin colour-vector polygons of the reference and the test
// light, from the 99 colour evaluation samples in CAM02-UCS.

#include <QPolygonF>
#include <QString>
#include <QVector>

#include "engine/colour/TrelmoExport.h"
#include "engine/spectral/tsk_ColorSpectrum.h"

class TRELMO_EXPORT tsk_ColorRendition_TM3015IF {
public:
    // colorRendition returns these as int, and resultText in the source file switches on the plain
    // numbers.
    enum eResult {
        resultSuccess = 0,
        resultInvalidObserver2 = 1,
        resultInvalidObserver10 = 2,
        resultInvalidTestSPD = 3,
        resultInvalidReferenceSPD = 4,
        resultNoSamples = 5,
        resultReferenceAreaZero = 6
    };

    virtual ~tsk_ColorRendition_TM3015IF() = default;
    virtual int colorRendition(double* Rf, double* Rg, QPolygonF* referencePolygon, QPolygonF* testPolygon) const = 0;
    virtual bool setSpectrum(const tsk_ColorSpectrumIF& spectrum) = 0;
    virtual bool setSpectrum(double first, double last, const QVector<double>& values) = 0;
    virtual bool setSpectrum(double first, double last, int count, const double* values) = 0;
    virtual bool setSpectrum(double first, double last, int count, const float* values) = 0;
    virtual void setVerbose(bool verbose) = 0;

    // The caller owns the returned object and can delete it through the interface, whose
    // destructor is virtual. The overload taking a spectrum object returns null for a foreign
    // implementation, and those taking a count return null for an unusable range or count.
    static tsk_ColorRendition_TM3015IF* createTM_30_15();
    static tsk_ColorRendition_TM3015IF* createTM_30_15(const tsk_ColorSpectrumIF& spectrum);
    static tsk_ColorRendition_TM3015IF* createTM_30_15(double first, double last, const QVector<double>& values);
    static tsk_ColorRendition_TM3015IF* createTM_30_15(double first, double last, int count, const double* values);
    static tsk_ColorRendition_TM3015IF* createTM_30_15(double first, double last, int count, const float* values);

    static bool convertExcelToHeader(const QString& folder);
};

class TRELMO_EXPORT tsk_ColorRendition_TM3015 : public tsk_ColorRendition_TM3015IF {
public:
    // Holds no light yet, so colorRendition returns an error code until a spectrum is set.
    tsk_ColorRendition_TM3015() = default;
    explicit tsk_ColorRendition_TM3015(const tsk_ColorSpectrum& spectrum);
    ~tsk_ColorRendition_TM3015() override;
    // The vectors hold raw pointers that the destructor releases; a copied object would release
    // them a second time.
    tsk_ColorRendition_TM3015(const tsk_ColorRendition_TM3015&) = delete;
    tsk_ColorRendition_TM3015& operator=(const tsk_ColorRendition_TM3015&) = delete;

    int colorRendition(double* Rf, double* Rg, QPolygonF* referencePolygon, QPolygonF* testPolygon) const override;
    bool setSpectrum(const tsk_ColorSpectrumIF& spectrum) override;
    bool setSpectrum(double first, double last, const QVector<double>& values) override;
    bool setSpectrum(double first, double last, int count, const double* values) override;
    bool setSpectrum(double first, double last, int count, const float* values) override;
    void setVerbose(bool verbose) override { mVerbose = verbose; }

    bool setTestSPD(const tsk_ColorSpectrum& spectrum);
    void fillCES();
    void fillObs();
    void clearCES();
    void clearObs();
    // Reads the range of mTest and scales with mObserver2, so a spectrum has to be set first.
    tsk_ColorSpectrum referenceSPD(double T) const;

    static double triangleArea(const QPointF& p1, const QPointF& p2, const QPointF& p3);
    static bool convertExcelToHeader(const QString& folder);

private:
    QVector<const tsk_ColorSpectrumIF*> mCES;
    QVector<const tsk_ColorSpectrumIF*> mObserver2;
    QVector<const tsk_ColorSpectrumIF*> mObserver10;
    tsk_ColorSpectrum mTest;
    bool mVerbose = false;
};
