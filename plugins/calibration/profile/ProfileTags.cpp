/*
 * Builds ICC tags as byte vectors and decodes the XYZ one. Each builder gets a zero-filled vector
 * of the final size from startTag and then writes only the parts that are not zero; reserved
 * words, terminators and padding come from that fill. A builder's size formula and its offsets
 * therefore have to change together.
 */
#include "plugins/calibration/profile/ProfileTags.h"

#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/util/PluginUtils.h"

#include <cmath>
#include <cstring>

namespace curvant {

namespace {

// The size must be at least 4 for the signature; bytes 4 to 7 stay zero as the reserved word.
Bytes startTag(const char* type, std::size_t size)
{
    Bytes b(size, 0);
    std::memcpy(b.data(), type, 4);
    return b;
}

} // namespace

Bytes textDescriptionTag(const std::string& utf8Description)
{
    std::string ascii = CFStringToASCII(utf8Description);
    if (ascii.size() > 256)
        ascii.resize(256);
    const std::size_t n = ascii.size();
    // The 91 bytes are 12 of header, the terminating zero and 78 zero bytes. "Gamma" has n = 5,
    // which gives 96 bytes and a stored count of 6.
    Bytes b = startTag("desc", n + 91);
    storeBE32(b.data() + 8, uint32_t(n + 1));
    std::memcpy(b.data() + 12, ascii.data(), n);
    return b;
}

Bytes mlucTag(const std::string& utf8Description, const std::string& language, const std::string& country)
{
    const Bytes text = CFStringToUTF16BE(utf8Description);
    Bytes b = startTag("mluc", 28 + text.size());
    storeBE32(b.data() + 8, 1);
    storeBE32(b.data() + 12, 12);
    for (std::size_t i = 0; i < 2; ++i) {
        // A code shorter than two characters is filled with zero, and further characters are
        // dropped.
        b[16 + i] = i < language.size() ? uint8_t(language[i]) : 0;
        b[18 + i] = i < country.size() ? uint8_t(country[i]) : 0;
    }
    // The length counts bytes, not characters. The text starts at 28, right after the single
    // 12-byte record that begins at 16.
    storeBE32(b.data() + 20, uint32_t(text.size()));
    storeBE32(b.data() + 24, 28);
    std::memcpy(b.data() + 28, text.data(), text.size());
    return b;
}

Bytes textTag(const std::string& text)
{
    const std::string t(text.c_str()); // up to the first zero byte
    // Eight bytes of header plus one for the terminating zero: "abc" gives 12 bytes.
    Bytes b = startTag("text", t.size() + 9);
    std::memcpy(b.data() + 8, t.data(), t.size());
    return b;
}

Bytes xyzTag(int32_t X, int32_t Y, int32_t Z)
{
    Bytes b = startTag("XYZ ", 20);
    // The cast keeps the two's-complement bits, so -65536 is stored as FF FF 00 00.
    storeBE32(b.data() + 8, uint32_t(X));
    storeBE32(b.data() + 12, uint32_t(Y));
    storeBE32(b.data() + 16, uint32_t(Z));
    return b;
}

Bytes xyzTag(double X, double Y, double Z) { return xyzTag(X2Fix(X), X2Fix(Y), X2Fix(Z)); }

Bytes curvGammaTag(double gamma)
{
    Bytes b = startTag("curv", 14);
    // A count of 1 makes an ICC reader take the single value as a u8.8 gamma, not as a table.
    storeBE32(b.data() + 8, 1);
    storeBE16(b.data() + 12, gammaToU8Fixed8(gamma));
    return b;
}

Bytes curvPointsTag(const std::vector<uint16_t>& values)
{
    Bytes b = startTag("curv", 12 + 2 * values.size());
    storeBE32(b.data() + 8, uint32_t(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        storeBE16(b.data() + 12 + 2 * i, values[i]);
    return b;
}

Bytes curvSampledTag(const std::function<double(double)>& yAt, int n)
{
    // An n of 0 or less gives an empty table and yAt is not called.
    std::vector<uint16_t> values(std::size_t(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        const double x = n > 1 ? double(i) / (n - 1) : 0.0;
        const double v = std::trunc(yAt(x) * 65535.0);
        // Kept to 16 bits the way an integer conversion would, without overflowing one.
        const double wrapped = std::isfinite(v) ? std::fmod(v, 65536.0) : 0.0;
        // Values outside the range wrap instead of being clamped: y = 1.5 gives 98302, stored as
        // 32766, and y = -0.1 gives -6553, stored as 58983.
        values[std::size_t(i)] = uint16_t(wrapped < 0.0 ? wrapped + 65536.0 : wrapped);
    }
    return curvPointsTag(values);
}

Bytes sf32Tag(const Matrix3& m)
{
    Bytes b = startTag("sf32", 44);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            storeBE32(b.data() + 8 + 4 * (3 * r + c), uint32_t(X2Fix(m[r][c])));
    return b;
}

bool readXyzTag(const uint8_t* data, std::size_t size, double* X, double* Y, double* Z)
{
    // Eight bytes of header and three 4-byte values make 20. On false the outputs keep their old
    // values.
    if (!data || size < 20)
        return false;
    *X = Fix2X(int32_t(loadBE32(data + 8)));
    *Y = Fix2X(int32_t(loadBE32(data + 12)));
    *Z = Fix2X(int32_t(loadBE32(data + 16)));
    return true;
}

} // namespace curvant
