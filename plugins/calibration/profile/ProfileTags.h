#pragma once
// Byte forms of the ICC tags the profile and target writers produce. Every tag is
// built big-endian, type signature first.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace curvant {

using Bytes = std::vector<uint8_t>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

// textDescriptionType: 'desc', 0, ASCII count n + 1, the text and a zero, 78 zero
// bytes; n + 91 bytes. The description is turned to ASCII (at most 256 characters);
// characters ASCII lacks become '?'.
Bytes textDescriptionTag(const std::string& utf8Description);
// multiLocalizedUnicodeType with one record: 'mluc', 0, 1, 12, language and country
// (two characters each, zero-filled), length, offset 28, the text in UTF-16BE.
Bytes mlucTag(const std::string& utf8Description, const std::string& language, const std::string& country);
// 'text', 0, the text and its terminating zero.
Bytes textTag(const std::string& text);
// 'XYZ ', 0, X, Y, Z as s15.16 values already made.
Bytes xyzTag(int32_t X, int32_t Y, int32_t Z);
Bytes xyzTag(double X, double Y, double Z);
// 'curv' with one u8.8 gamma (14 bytes).
Bytes curvGammaTag(double gamma);
// 'curv' with a table of 16-bit values.
Bytes curvPointsTag(const std::vector<uint16_t>& values);
// 'curv' with n values sampled at x = i / (n - 1) (x = 0 when n is 1): y x 65535
// truncated toward zero and kept to 16 bits; a value that is not finite gives 0.
Bytes curvSampledTag(const std::function<double(double)>& yAt, int n);
// 'sf32' with a 3 x 3 matrix row by row (44 bytes).
Bytes sf32Tag(const Matrix3& m);

// Decoders for readers, each bounds-checked: false when the tag is too short or of
// another type.
bool readXyzTag(const uint8_t* data, std::size_t size, double* X, double* Y, double* Z);

} // namespace curvant
