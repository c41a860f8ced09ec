#pragma once
// CIEDE2000 colour difference with kL = kC = kH = 1.

namespace CIE2000 {

double DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2);

} // namespace CIE2000
