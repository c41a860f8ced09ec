#pragma once

// Spectral colour-management modules: reflectance spectra (0..1, ascending wavelength)
// to L*a*b* or relative XYZ for a chosen observer and illuminant.
//
// tsk_SpectralCMM_LCL integrates with the function layer's own tables, or against an
// illuminant read from a measurement file. tsk_SpectralCMM_MAX chains a spectral ICC
// profile with a spectral L*a*b* profile in an iccMAX colour-management module; this
// build carries no iccMAX profile engine, so its modules are never valid and its
// factories answer none, as they do when the spectral profiles are missing.

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryFile>
#include <QVector>
#include <memory>

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/tsk_ColorWorldIF.h"
#include "engine/spectral/tsk_ColorSpectrum.h"

// The modules take the colour worlds' rendering intents; callers name them unqualified.
using eRenderingIntent = tsk_ColorWorldIF::eRenderingIntent;
using enum tsk_ColorWorldIF::eRenderingIntent;

// ICC rendering intent numbers.
enum icRenderingIntent {
    icPerceptual = 0,
    icRelativeColorimetric = 1,
    icSaturation = 2,
    icAbsoluteColorimetric = 3
};

// A multi-processing-element tag as far as the connection matrices need it: its
// elements, each either a matrix element ('matf') with a 3 x 3 matrix and a constant
// vector, or another element.
struct SpectralMpeElement {
    bool isMatrix = false;
    QVector<float> matrix;      // nine values, row-major, or empty
    QVector<float> constants;   // three values, or empty
};
struct SpectralMpeTag {
    QVector<SpectralMpeElement> elements;
};

class TRELMO_EXPORT tsk_SpectralCMMIF {
public:
    using eObserver = tsk_ColorimetryIF::eObserver;
    using eIlluminant = tsk_ColorimetryIF::eIlluminant;

    virtual ~tsk_SpectralCMMIF() = default;
    virtual bool isValid() const = 0;
    virtual bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::LabColor* out, int count) const = 0;
    virtual bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::xyzColor* out, int count) const = 0;

    static tsk_SpectralCMMIF* createSpectralCMM(eObserver observer, const QString& observerFile,
                                                eIlluminant illuminant, eRenderingIntent intent);
    static tsk_SpectralCMMIF* createSpectralCMM(eObserver observer, const QString& observerFile,
                                                const QString& profileFile, eRenderingIntent intent);
    static QList<QFileInfo> getSpectralObserverInfoList(const QDir& dir);
    static QList<QFileInfo> getSpectralIlluminantInfoList(const QDir& dir);
    static QVector<double> illuminantSpectrum(eIlluminant illuminant, double* first, double* last);
    static QVector<double> illuminantSpectrum(const QString& profileFile, double* first, double* last);
    static void setSpectralProfDirPath(const QString& path);
};

class TRELMO_EXPORT tsk_SpectralCMM : public tsk_SpectralCMMIF {
public:
    static tsk_SpectralCMMIF* createSpectralCMM(eObserver observer, const QString& observerFile,
                                                eIlluminant illuminant, eRenderingIntent intent);
    static tsk_SpectralCMMIF* createSpectralCMM(eObserver observer, const QString& observerFile,
                                                const QString& profileFile, eRenderingIntent intent);
    static QList<QFileInfo> getSpectralObserverInfoList(const QDir& dir);
    static QList<QFileInfo> getSpectralIlluminantInfoList(const QDir& dir);
    static QVector<double> illuminantSpectrum(eIlluminant illuminant, double* first, double* last);
    static QVector<double> illuminantSpectrum(const QString& profileFile, double* first, double* last);
    static void setSpectralProfDirPath(const QString& path);
};

class TRELMO_EXPORT tsk_SpectralCMM_MAX : public tsk_SpectralCMM {
public:
    struct Module;   // the colour-management module of a profile engine

    tsk_SpectralCMM_MAX(eObserver observer, const QString& observerFile, eIlluminant illuminant,
                        eRenderingIntent intent);
    tsk_SpectralCMM_MAX(eObserver observer, const QString& observerFile, const QString& profileFile,
                        eRenderingIntent intent);
    ~tsk_SpectralCMM_MAX() override;

    bool isValid() const override { return mCmm != nullptr; }
    bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::LabColor* out, int count) const override;
    bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::xyzColor* out, int count) const override;

    static Module* createSpectralCmm(eObserver observer, const QString& observerFile, eIlluminant illuminant,
                                     const QString& profileFile, icRenderingIntent intent);
    static Module* createSpectralCmm(const QString& profileFile, icRenderingIntent intent);
    static QVector<tsk_ColorSpectrumIF*> createSpectralObserver(const QString& file);
    static icRenderingIntent convertRenderingIntent(eRenderingIntent intent);

    static QString spectralProfName(eObserver observer, eIlluminant illuminant, icRenderingIntent intent);
    static QString spectralLabProfName(eObserver observer, eIlluminant illuminant);
    static QString spectralProfPath(eObserver observer, eIlluminant illuminant, icRenderingIntent intent);
    static QString spectralLabProfPath(eObserver observer, eIlluminant illuminant);

    static bool setMatrixIntoMPE(SpectralMpeTag& tag, const double matrix[3][3], const double* offsets);
    static bool setMatrixIntoMPE(SpectralMpeTag& tag, const float matrix[3][3], const float* offsets);
    static bool getMatrixFromMPE(const SpectralMpeTag& tag, double matrix[3][3], double* offsets);
    static bool getMatrixFromMPE(const SpectralMpeTag& tag, float matrix[3][3], float* offsets);
    static double smult(const float* a, const float* b, int n);

    static QList<QFileInfo> getSpectralObserverInfoList(const QDir& dir);
    static QList<QFileInfo> getSpectralIlluminantInfoList(const QDir& dir);
    static QVector<double> illuminantSpectrum(eIlluminant illuminant, double* first, double* last);
    static QVector<double> illuminantSpectrum(const QString& profileFile, double* first, double* last);
    static void setSpectralProfDirPath(const QString& path);

    // A new, uniquely named temporary profile file inside the spectral profile folder,
    // or none when the folder is not set or missing. The file is removed when the
    // object goes.
    static std::unique_ptr<QTemporaryFile> createTemporaryProfile();

    static QString sSpectralProfDirPath;
    static const QString cSpectralProfTemplate;
    static const QString cSpectralLabProfTemplate;

private:
    Module* mCmm = nullptr;
};

class TRELMO_EXPORT tsk_SpectralCMM_LCL : public tsk_SpectralCMM {
public:
    tsk_SpectralCMM_LCL(eObserver observer, eIlluminant illuminant);
    explicit tsk_SpectralCMM_LCL(const QString& file);
    ~tsk_SpectralCMM_LCL() override;
    tsk_SpectralCMM_LCL(const tsk_SpectralCMM_LCL&) = delete;
    tsk_SpectralCMM_LCL& operator=(const tsk_SpectralCMM_LCL&) = delete;

    bool isValid() const override;
    bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::LabColor* out, int count) const override;
    bool matchColors(const QVector<double>* spectra, tsk_ColorimetryIF::xyzColor* out, int count) const override;

    static QList<QFileInfo> getSpectralIlluminantInfoList(const QDir& dir);

private:
    template <typename Out, typename Convert>
    bool match(const QVector<double>* spectra, Out* out, int count, Convert convert) const;

    int32_t mObserver = -1;
    int32_t mIlluminant = -1;
    SPECTRUM* mSpectrum = nullptr;
};
