/*
 * Stateless entry points that turn stored tables and formulas into heap-allocated spectra and feed
 * them to the tristimulus sum. A typical caller builds an observer as a vector of three spectra,
 * checks it with isValidVector, passes it to XYZ together with a light, and finally frees it with
 * deleteVector. A failed creation shows as a null pointer, and inside a vector as a null entry, so
 * the size of a vector alone does not prove success.
 */
#pragma once

// The CIE standard illuminants and colour-matching functions as spectra, each on its
// table's own grid or resampled onto a grid the caller chooses, with tristimulus
// integration and the correlated colour temperature of a light. All returned spectra
// belong to the caller.

#include <QVector>

#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/spectral/tsk_ColorSpectrum.h"

// Nothing is cached: each create call allocates anew, and results can be altered or deleted
// independently.
class TRELMO_EXPORT tsk_CIEStandardIF {
public:
    using eObserver = tsk_ColorimetryIF::eObserver;
    using eIlluminant = tsk_ColorimetryIF::eIlluminant;
    using SpectrumVector = QVector<tsk_ColorSpectrumIF*>;
    using ConstSpectrumVector = QVector<const tsk_ColorSpectrumIF*>;

    static tsk_ColorSpectrumIF* createIlluminantA();
    static tsk_ColorSpectrumIF* createIlluminantB();
    static tsk_ColorSpectrumIF* createIlluminantC();
    static tsk_ColorSpectrumIF* createIlluminantA(double first, double last, int count);
    static tsk_ColorSpectrumIF* createIlluminantB(double first, double last, int count);
    static tsk_ColorSpectrumIF* createIlluminantC(double first, double last, int count);
    // k is 0, 1 or 2; other values return null.
    static tsk_ColorSpectrumIF* createDaylightComponent(int k);
    static SpectrumVector createDaylightComponents();
    static tsk_ColorSpectrumIF* createDaylight(double T);
    static tsk_ColorSpectrumIF* createDaylight(double T, double first, double last, int count);
    // k is 1 to 12; other values return null.
    static tsk_ColorSpectrumIF* createFluorescent(int k);
    static tsk_ColorSpectrumIF* createFluorescent(int k, double first, double last, int count);
    // Has no overload without a grid, since a constant has no table to take one from. The same
    // holds for createPlanck.
    static tsk_ColorSpectrumIF* createEqualEnergy(double first, double last, int count);
    // T is in kelvin and the values are relative, scaled to 1 at 560 nm.
    static tsk_ColorSpectrumIF* createPlanck(double T, double first, double last, int count);
    static tsk_ColorSpectrumIF* createIlluminant(eIlluminant illuminant);
    static tsk_ColorSpectrumIF* createIlluminant(eIlluminant illuminant, double first, double last, int count);

    static tsk_ColorSpectrumIF* createObserverX(eObserver observer);
    static tsk_ColorSpectrumIF* createObserverY(eObserver observer);
    static tsk_ColorSpectrumIF* createObserverZ(eObserver observer);
    static tsk_ColorSpectrumIF* createObserverX(eObserver observer, double first, double last, int count);
    static tsk_ColorSpectrumIF* createObserverY(eObserver observer, double first, double last, int count);
    static tsk_ColorSpectrumIF* createObserverZ(eObserver observer, double first, double last, int count);
    // The order X, Y, Z matters: XYZ normalises with entry 1.
    static SpectrumVector createObserver(eObserver observer);
    static SpectrumVector createObserver(eObserver observer, double first, double last, int count);

    // Needs exactly count entries, each non-null and valid.
    static bool isValidVector(const SpectrumVector& vector, double count);
    static bool isValidVector(const ConstSpectrumVector& vector, double count);
    static void deleteVector(SpectrumVector& vector);
    static void deleteVector(ConstSpectrumVector& vector);
    // The result shares its spectra with the argument, so free only one of the two.
    static ConstSpectrumVector constVector(const SpectrumVector& vector);
    static ConstSpectrumVector constVector(const ConstSpectrumVector& vector);

    // Tristimulus values (0..100, the light alone has Y = 100); object may be null.
    static tsk_ColorimetryIF::XYZColor XYZ(const SpectrumVector& observer, const tsk_ColorSpectrumIF& light,
                                           const tsk_ColorSpectrumIF* object);
    static tsk_ColorimetryIF::XYZColor XYZ(const ConstSpectrumVector& observer, const tsk_ColorSpectrumIF& light,
                                           const tsk_ColorSpectrumIF* object);
    // Kelvin, or 0 when it cannot be determined.
    static double correlatedColorTemperature(const tsk_ColorSpectrumIF& light);
};
