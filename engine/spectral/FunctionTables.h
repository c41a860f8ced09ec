#pragma once

// Fixed weighting tables of the function layer beside `Illuminants` and `Observers`.

#include "engine/colour/ColourTypes.h"
#include "engine/spectral/tables/FunctionLayerTables.h"

// D50 times the 2° observer, 400 to 700 nm at 10 nm, (x, y, z) per row; the columns sum
// to 96421, 99997 and 82524.
extern const float Ill_D50_2deg_400_700[31][3];

// The ISO 5-3 status weightings StatusT_400_700, StatusE_400_700 and StatusA_400_700
// (columns blue, green, red, visual, each summing to 100000) come with the generated
// tables. The library's data holds no Status I weighting.

// Specular share in percent, 380 to 780 nm at 5 nm.
extern ILLUM_COEFFS Spin2Spex_Coeffs;
extern ILLUM_COEFFS* Spin2Spex_tbl;
