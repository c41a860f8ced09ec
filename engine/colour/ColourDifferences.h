#pragma once

// Colour-difference formulas of the function layer (CIE76, CIE94, CIEDE2000, CMC l:c,
// Hunter, FMC-II) and pairwise statistics over measured patches. The first colour is
// always the reference where a formula weights by lightness, chroma or hue.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

struct G_COLOR;   // measured-patch record of the measurement-data layer

// Mean and maximum difference over all pairs; the five further fields are always 0.
struct DeltaEStatistics {
    float mean;
    float maximum;
    float reserved[5];
};

TRELMO_EXPORT float DeltaE(LABCol c1, LABCol c2, LCHCol* comp);
TRELMO_EXPORT float DeltaE(LABCol c1, LABCol c2, float* hueDiff);
TRELMO_EXPORT LCHCol DeltaLCH(LABCol c1, LABCol c2);
TRELMO_EXPORT float DeltaE96(LABCol c1, LABCol c2, LCHCol* comp);
TRELMO_EXPORT float DeltaE2000(LABCol c1, LABCol c2, LCHCol* comp, bool noLightnessWeight);
TRELMO_EXPORT float DeltaE2000L(LABCol c1, LABCol c2, LCHCol* comp);
TRELMO_EXPORT float DeltaE_CMC(LABCol c1, LABCol c2);
TRELMO_EXPORT float DeltaE_CMC(LABCol c1, LABCol c2, float* lightnessTerm, float* chromaTerm,
                               float* hueTerm, float* hueDiff);
TRELMO_EXPORT float DeltaE_CMC_lc(LABCol c1, LABCol c2, float* lightnessTerm, float* chromaTerm,
                                  float* hueTerm, float* hueDiff, float l, float c);
TRELMO_EXPORT float DeltaE_Hunter(XYZCol c1, XYZCol c2, XYZCol white);
TRELMO_EXPORT float DeltaE_FMC2(XYZCol c1, XYZCol c2);
TRELMO_EXPORT float DeltaE_FMC2(XYZCol c1, XYZCol c2, float* chromaRG, float* chromaYB,
                                float* lightnessDiff, float* chromaDiff);

// Statistics over every pair i < j of count patches (CMC with patch i as reference).
// An empty list gives a NaN mean and maximum 0; one patch gives a NaN mean.
TRELMO_EXPORT DeltaEStatistics DeltaE(G_COLOR* patches, short count);
TRELMO_EXPORT DeltaEStatistics DeltaE96(G_COLOR* patches, short count);
TRELMO_EXPORT DeltaEStatistics DeltaE_CMC(G_COLOR* patches, short count);

// The same statistics on any array of records that hold a Lab value: stride is the
// record size and labOffset the byte offset of its three floats L, a, b.
enum class PairFormula { CIE76, CIE94, CMC21 };
TRELMO_EXPORT DeltaEStatistics PairwiseDeltaE(const void* records, long stride, long labOffset,
                                              short count, PairFormula formula);
