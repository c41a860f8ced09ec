// A display profile made from a virtual panel's model: what the virtual world's
// displays carry until a calibration writes a better one.

#include "platform/profile/IccContainer.h"
#include "platform/profile/ProfileServices.h"

#include <cmath>
#include <ctime>

namespace qprofile {

namespace {

using Matrix = std::array<double, 9>;

constexpr double kD50[3] = {0.9642, 1.0, 0.8249};

// Matrices are row-major, with element (r, c) at index r * 3 + c. The product a * b applied to a
// column vector applies b first.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

// Divides the adjugate by the determinant, so the matrix must not be singular. The one caller
// passes the constant Bradford matrix.
Matrix inverse(const Matrix& a)
{
    const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                       a[2] * (a[3] * a[7] - a[4] * a[6]);
    Matrix m{(a[4] * a[8] - a[5] * a[7]), -(a[1] * a[8] - a[2] * a[7]), (a[1] * a[5] - a[2] * a[4]),
             -(a[3] * a[8] - a[5] * a[6]), (a[0] * a[8] - a[2] * a[6]), -(a[0] * a[5] - a[2] * a[3]),
             (a[3] * a[7] - a[4] * a[6]), -(a[0] * a[7] - a[1] * a[6]), (a[0] * a[4] - a[1] * a[3])};
    for (double& v : m)
        v /= det;
    return m;
}

// Bradford adaptation from a source white (XYZ) to D50.
Matrix bradfordToD50(const double src[3])
{
    const Matrix ma{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    double s[3], d[3];
    for (int r = 0; r < 3; ++r) {
        s[r] = ma[r * 3] * src[0] + ma[r * 3 + 1] * src[1] + ma[r * 3 + 2] * src[2];
        d[r] = ma[r * 3] * kD50[0] + ma[r * 3 + 1] * kD50[1] + ma[r * 3 + 2] * kD50[2];
    }
    // Scales each cone response by the ratio of the D50 white to the source white. A source that
    // is already D50 gives ratios of 1, and the whole adaptation becomes the identity.
    const Matrix scale{d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
    return multiply(inverse(ma), multiply(scale, ma));
}

// Appends most significant byte first, the order ICC files use: 0x02400000 goes out as 02 40 00
// 00.
void append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

std::vector<uint8_t> xyzTag(double X, double Y, double Z)
{
    std::vector<uint8_t> t;
    append32(t, sig("XYZ "));
    append32(t, 0);
    for (double v : {X, Y, Z})
        append32(t, uint32_t(toS15Fixed16(v)));
    return t;
}

std::vector<uint8_t> gammaCurveTag(double gamma)
{
    std::vector<uint8_t> t;
    append32(t, sig("curv"));
    append32(t, 0);
    // A count of 1 makes the single 16-bit value that follows a plain gamma exponent instead of a
    // sampled curve.
    append32(t, 1);
    // Unsigned 8.8 fixed point: gamma 2.2 gives 563.2, rounded to 563 and stored as 02 33. The
    // gamma must be non-negative and below 256 to fit.
    const auto u8f8 = uint16_t(std::lround(gamma * 256.0));
    t.push_back(uint8_t(u8f8 >> 8));
    t.push_back(uint8_t(u8f8));
    return t;
}

// textDescriptionType with an ASCII text and empty Unicode and ScriptCode parts.
std::vector<uint8_t> descriptionTag(const std::string& text)
{
    std::vector<uint8_t> t;
    append32(t, sig("desc"));
    append32(t, 0);
    std::string ascii;
    // Works byte by byte, so a UTF-8 character of two bytes becomes two question marks.
    for (char c : text)
        ascii += (c >= 0x20 && c < 0x7F) ? c : '?';
    // The count includes the terminating zero: "Panel" is stored with 6.
    append32(t, uint32_t(ascii.size() + 1));
    t.insert(t.end(), ascii.begin(), ascii.end());
    t.push_back(0);
    // The empty parts still take their fixed room: Unicode language and count (4 + 4), ScriptCode
    // code and count (2 + 1) and its 67-byte buffer, 78 in all.
    t.insert(t.end(), 78, 0);
    return t;
}

std::vector<uint8_t> textTag(const std::string& text)
{
    std::vector<uint8_t> t;
    append32(t, sig("text"));
    append32(t, 0);
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    return t;
}

} // namespace

bool writePanelProfile(const qdisplay::PanelModel& panel, const std::string& description, const std::string& path)
{
    // The first preset supplies the white point, so a panel without presets gets no profile.
    if (panel.presets.empty())
        return false;
    const qdisplay::Chromaticity& white = panel.presets.front().white;
    // Turns chromaticity into XYZ with Y = 1; white.y must not be zero. For x = 0.3127, y = 0.3290
    // this gives about 0.9505, 1, 1.0891.
    const double whiteXYZ[3] = {white.x / white.y, 1.0, (1 - white.x - white.y) / white.y};

    IccContainer profile;
    IccHeader& h = profile.header();
    h.version = 0x02400000;
    h.deviceClass = sig("mntr");
    h.colorSpace = sig("RGB ");
    h.pcs = sig("XYZ ");
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    h.dateTime = {uint16_t(utc.tm_year + 1900), uint16_t(utc.tm_mon + 1), uint16_t(utc.tm_mday),
                  uint16_t(utc.tm_hour), uint16_t(utc.tm_min), uint16_t(utc.tm_sec)};
    // The profile connection space is relative to D50, whatever the panel's white; 0.9642 is
    // stored as 63190.
    h.illuminant = {toS15Fixed16(kD50[0]), toS15Fixed16(kD50[1]), toS15Fixed16(kD50[2])};
    h.creator = sig("QULO");

    profile.setTag(sig("desc"), descriptionTag(description));
    profile.setTag(sig("cprt"), textTag("No copyright, use freely"));
    // Holds the panel's own white, not adapted, while the colorants below are adapted to D50.
    profile.setTag(sig("wtpt"), xyzTag(whiteXYZ[0], whiteXYZ[1], whiteXYZ[2]));
    const auto colorants = multiply(bradfordToD50(whiteXYZ),
                                    qdisplay::rgbToXyzMatrix(panel.red, panel.green, panel.blue, white));
    const uint32_t colorantTags[3] = {sig("rXYZ"), sig("gXYZ"), sig("bXYZ")};
    // Column c of the matrix is one primary's XYZ, hence the indices c, 3 + c and 6 + c.
    for (int c = 0; c < 3; ++c)
        profile.setTag(colorantTags[c], xyzTag(colorants[c], colorants[3 + c], colorants[6 + c]));
    const uint32_t curveTags[3] = {sig("rTRC"), sig("gTRC"), sig("bTRC")};
    for (int c = 0; c < 3; ++c)
        profile.setTag(curveTags[c], gammaCurveTag(panel.gamma[std::size_t(c)]));
    profile.setTag(sig("vcgt"), encodeVcgt(qdisplay::GammaTable::identity()));
    // The default mode writes header.profileId as it stands; nothing here sets it, so the ID is
    // all zeros.
    return profile.save(path);
}

} // namespace qprofile
