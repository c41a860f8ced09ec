#pragma once
// Formatted scanning of a text with a caller's format, without ever handing the
// format to the C library: the format may hold literal text (blanks match any run of
// white space, "%%" a percent sign) and only the conversions the caller asks for.

#include <cstdint>
#include <string>
#include <vector>

namespace curvant {

enum class ScanKind { Double, Integer };

// Scans text with format, which must hold exactly kinds.size() conversions of those
// kinds, in order: %f %e %g %a (also with l or L) for doubles, %d or %i (also with l
// or h) for integers, each with an optional field width. Conversions made so far are
// stored (others stay 0). Answers the number of conversions made, 0 when the input
// ends before the first, or -1 when the format is refused (nothing scanned).
int SafeScan(const std::string& text, const std::string& format, const std::vector<ScanKind>& kinds,
             std::vector<double>& values);

} // namespace curvant
