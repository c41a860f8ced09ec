#pragma once
// Text forms of measured values in the results document. Triples are
// "X;Y;Z" / "L;a;b" with four decimals, RGB is "rrr;ggg;bbb", a colour difference
// one number with four decimals. "." is always the decimal point, whatever the
// locale. The readers take the leading number of each ";"-separated field; a
// missing or non-numeric field reads as 0.

#include "analysis/colormath/Types.h"
#include "analysis/colormath/XYZColor.h"

#include <QString>

#include <cstdint>

namespace Utils {

QString XYZ2Str(XYZColor color);
XYZColor Str2XYZ(const QString& text);
QString Lab2Str(Types::LabColor color);
Types::LabColor Str2Lab(const QString& text);
// Red from bits 16-23, green 8-15, blue 0-7; other bits (alpha) are ignored.
QString RGB2Str(std::uint32_t color);
// red << 16 | green << 8 | blue, each field truncated, none masked to 0-255.
std::int64_t Str2RGB(const QString& text);
QString DeltaE2Str(double deltaE);
// The only reader that also accepts a decimal comma.
double Str2DeltaE(const QString& text);

} // namespace Utils
