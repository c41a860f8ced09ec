#pragma once

// Correlated colour temperature and its inverses: McCamy's cubic, Robertson's
// isotemperature lines (temperature alone, and temperature with tint), a table of white
// points from 2000 K to 12000 K and the CIE daylight locus. Tint is the signed distance
// from the Planckian locus along the isotemperature line in CIE 1960 uv times -3000.

#include "engine/colour/ColourTypes.h"
#include "engine/colour/TrelmoExport.h"

// 0 and the CCT, or -1 for black and for colours outside the span of the lines.
TRELMO_EXPORT int XYZtoCorColorTemp(const double* xyz, double* temp);
TRELMO_EXPORT void xy2K(float x, float y, float* K);
TRELMO_EXPORT void xy2Kbb(float x, float y, float* K);
TRELMO_EXPORT void xy2KD(double x, double y, double* K);
TRELMO_EXPORT void K2xy(float K, float* x, float* y);
TRELMO_EXPORT bool DK2xy(double K, double* x, double* y);
TRELMO_EXPORT void PlanckStrahlungsTemperaturRobertson(double& K, double& tint, XYZCol* xyz);
TRELMO_EXPORT void PlanckStrahlungsXYZTripelRobertson(double K, double tint, xyYCol* out);
TRELMO_EXPORT void K2xyuvXYZt(float& K, float& x, float& y, float& u, float& v, float& X, float& Y,
                              float& Z, float& t);
TRELMO_EXPORT void Kt2xyuvXYZ(float& K, float& t, float& x, float& y, float& u, float& v, float& X,
                              float& Y, float& Z);
TRELMO_EXPORT void xy2KuvXYZt(float& x, float& y, float& K, float& u, float& v, float& X, float& Y,
                              float& Z, float& t);
TRELMO_EXPORT void uv2KxyXYZt(float& u, float& v, float& K, float& x, float& y, float& X, float& Y,
                              float& Z, float& t);
