#pragma once

// Powers x^y for sixteen x at once, as exp(y ln x) worked out in lanes of doubles with
// polynomials of our own, for the staged pipelines' parametric tone curves over whole rows
// of an image. Each power lies within a known bound of the true one; the curve that takes
// it guards its float against that bound as it does against libm's (LcmsFormulas), so
// each float given is still Little CMS's.

#include <cstdint>

namespace trelmo::lcmsformulas {

inline constexpr int kPowerLanes = 16;

// Whether the lanes take x^y: x from 2^-30 to 16, |y| up to 16. Elsewhere the caller
// takes the scalar path.
inline bool lanesTake(double x, double y) { return (x >= 0x1p-30) & (x <= 16.0) & (y >= -16.0) & (y <= 16.0); }

// How far from the true power x^y a lane's result may lie, relatively, for t = y ln x,
// where lanesTake(x, y); the analysis beside the polynomials gives a quarter of it.
inline double lanesPowBound(double t) { return (256.0 + 8.0 * (t < 0 ? -t : t)) * 0x1p-52; }

// out[i] = x[i]^y for i < kPowerLanes, each x[i] taken by lanesTake (others give what
// they give). t[i] receives y ln x[i] as the lanes worked it out, for lanesPowBound.
void powLanes(const double* x, double y, double* out, double* t);

// For i < kPowerLanes: rounded[i] = float(d[i]), and alike[i] nonzero where roundsAlike
// (LcmsFormulas) holds for d[i] and gap[i] and the float is not zero; zero where it may
// not hold.
void roundsAlikeLanes(const double* d, const double* gap, float* rounded, int64_t* alike);

}   // namespace trelmo::lcmsformulas
