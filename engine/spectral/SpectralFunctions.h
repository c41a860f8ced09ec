#pragma once

// Spectral side of the function layer: resampling of SPECTRUM records, integration to
// XYZ under a light and an observer, Lab and Hunter Lab of a spectrum, ISO status
// densities, specular-included to specular-excluded reflectance, the mean difference
// of two spectra and a search for a reflectance that matches a colour. Reflectances
// are in percent. Every operation keeps its result within SPECTRUM's 120 values.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

// Function-layer tables (single precision).
constexpr int kIlluminantCount = 12;
constexpr int kObserverCount = 2;
extern TRELMO_EXPORT ILLUM_COEFFS* Illuminants[kIlluminantCount];   // index 4 is D50
extern TRELMO_EXPORT XYZ_COEFFS* Observers[kObserverCount];          // 0: 2°, 1: 10°
extern TRELMO_EXPORT ILLUM_COEFFS IlluminantD50;                      // the same as entry 4

// Resampling (in place).
TRELMO_EXPORT void Spectral2Spectral(SPECTRUM* s, short first, short last, short step);
TRELMO_EXPORT void SpectralExpand(SPECTRUM* s, short first, short last, short unused);
TRELMO_EXPORT void Spectral20toSpectral10(SPECTRUM* s);
TRELMO_EXPORT void Spectral10toSpectral5(SPECTRUM* s);
TRELMO_EXPORT short Spectral20toSpectral10c(SPECTRUM* s);
TRELMO_EXPORT short Spectral10toSpectral5c(SPECTRUM* s);
TRELMO_EXPORT void Illu2Spectral(ILLUM_COEFFS* light, SPECTRUM* out);

// Integration.
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out, XYZ_COEFFS** observers, short obs);
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out, ILLUM_COEFFS** lights, short light,
                                XYZ_COEFFS** observers, short obs);
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out);
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out, ILLUM_COEFFS** lights, short light,
                                XYZ_COEFFS** observers, short obs, bool tableGrid);
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out, bool tableGrid);
TRELMO_EXPORT void Spectral2XYZ(SPECTRUM* s, XYZCol* out, SPECTRUM* light, XYZ_COEFFS** observers,
                                short obs);
TRELMO_EXPORT void Spectral2XYZ(float* values, XYZCol* out, short unused);
TRELMO_EXPORT void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab, SPECTRUM* light,
                                   XYZ_COEFFS** observers, short obs);
TRELMO_EXPORT void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab, SPECTRUM* light);
TRELMO_EXPORT void Spectral2XYZLAB(SPECTRUM* s, XYZCol* xyz, LABCol* lab);
TRELMO_EXPORT void Spectral2XYZHunterLAB(SPECTRUM* s, XYZCol* xyz, LABCol* hunter, SPECTRUM* light,
                                         XYZ_COEFFS** observers, short obs);

// Densities: c = red filter, m = green filter, y = blue filter, k = visual.
TRELMO_EXPORT void Spectral2StatusT(SPECTRUM* s, CMYKCol* out);
TRELMO_EXPORT void Spectral2StatusE(SPECTRUM* s, CMYKCol* out);
TRELMO_EXPORT void Spectral2StatusI(SPECTRUM* s, CMYKCol* out);
TRELMO_EXPORT void Spectral2StatusA(SPECTRUM* s, CMYKCol* out);

TRELMO_EXPORT void Spin2Spex(SPECTRUM* in, SPECTRUM* out);
TRELMO_EXPORT float DeltaSp(SPECTRUM* a, SPECTRUM* b);
TRELMO_EXPORT int XYZ2Spectral_iterate(XYZCol* target, SPECTRUM* out, SPECTRUM* light,
                                       XYZ_COEFFS** observers, short obs);
