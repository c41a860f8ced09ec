/*
 * Builds the contents of a display's ICC profile from measured colours, correction curves and host
 * settings. Setters collect the values first, then WriteDisplayProfileTags fills the header and
 * writes the tags one after another, stopping at the first step that fails. The white point must
 * be set before the colorants, which are computed from it at once, and the luminances before the
 * tags are written. Free functions do the colour maths and assemble the larger tag payloads. What
 * the calibration object has to learn from the write goes back through a DisplayProfileEcho.
 */
#include "plugins/calibration/profile/ICCDisplayProfile.h"

#include "plugins/calibration/display/VideoCardUtils.h"
#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/util/PluginUtils.h"
#include "platform/text/DecimalText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace curvant {

namespace {

// Floor for each colorant component, so that no zero or negative value reaches the profile.
constexpr double kMinimumColorant = 0.000123;
// White that colorants are adapted to; it has to match the illuminant SetupHeader writes.
const xyzColor kD50{0.9642, 1.0, 0.8249};

Matrix3 toMatrix3(const MAT3& m)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.v[i].n[j];
    return r;
}

} // namespace

// The setting is read again on each call, so the header version, the description's form and the
// presence of the chad tag agree only if it stays the same during a write.
bool ProfileVersion4Selected() { return HqA_GetPrefsVal(kHostSettingProfileVersion) == 1; }

// Gives chromaticity with Y scaled to 1; the input's luminance is dropped. D50 (0.9642, 1, 0.8249)
// has the sum 2.7891 and becomes x 0.3457, y 0.3585. A Y of zero or less gives all zeros, and
// callers test y against 0 to recognise such a colour.
xyYColor cvtXYZtoxyY(const xyzColor& c)
{
    if (c.Y <= 0.0)
        return {0.0, 0.0, 0.0};
    const double X = c.X / c.Y, Z = c.Z / c.Y, s = X + 1.0 + Z;
    xyYColor r{0.0, 0.0, 1.0};
    if (s > 0.0) {
        r.x = X / s;
        r.y = 1.0 / s;
    }
    return r;
}

// Moves a blue lying beyond the sRGB green-blue edge to the nearest point on that edge's line, and
// answers whether it moved. For (0.14, 0.05) the determinant is 0.0039 and t is about -0.022,
// giving about (0.1467, 0.0481). As t is not limited to 0..1, the result may lie on the line past
// either primary.
bool clipBlueToSRGB(xyYColor& blue)
{
    // Determinant of (1, 1, 1), (0.3, x, 0.15), (0.6, y, 0.06): positive beyond the edge
    // from the sRGB green (0.30, 0.60) to the sRGB blue (0.15, 0.06).
    const double x = blue.x, y = blue.y;
    const double det = (x * 0.06 - 0.15 * y) - (0.3 * 0.06 - 0.15 * 0.6) + (0.3 * y - x * 0.6);
    if (!(det > 0.0))
        return false;
    const double t = ((x - 0.15) * 0.15 + (y - 0.06) * 0.54) / (0.15 * 0.15 + 0.54 * 0.54);
    blue.x = 0.15 + 0.15 * t;
    blue.y = 0.06 + 0.54 * t;
    return true;
}

// Answers a zero matrix when the white has no usable chromaticity or the adaptation cannot be
// computed. With identityCone, X, Y and Z are scaled separately; otherwise the null pointer leaves
// the cone matrix to cmsAdaptationMatrix.
Matrix3 AdaptationToD50(const xyYColor& white, bool identityCone)
{
    MAT3 adapt{};
    if (white.y != 0.0) {
        const xyzColor whiteXYZ = xyY2XYZ(white);
        MAT3 identity;
        _cmsMAT3identity(&identity);
        if (!cmsAdaptationMatrix(&adapt, identityCone ? &identity : nullptr, whiteXYZ, kD50))
            adapt = MAT3{};
    }
    return toMatrix3(adapt);
}

// The answer tells whether the matrix could be built; colorants is filled either way. An
// adaptation of 2 keeps the colorants relative to the display's own white, 1 adapts with the
// identity cone matrix, and other values use the default one.
bool ColorantMatrix(const xyzColor& whitePoint, const xyzColor& red, const xyzColor& green, const xyzColor& blue,
                    int32_t adaptation, std::array<std::array<int32_t, 3>, 3>& colorants)
{
    const xyYColor white = cvtXYZtoxyY(whitePoint);
    const xyYColor r = cvtXYZtoxyY(red), g = cvtXYZtoxyY(green);
    xyYColor b = cvtXYZtoxyY(blue);
    clipBlueToSRGB(b);

    MAT3 m{};
    // Degenerate chromaticities (an unmeasured white) leave the matrix zero, which the
    // lower limit below turns into the smallest colorants.
    const bool built = white.y != 0.0 && cmsBuildRGB2XYZtransferMatrix(&m, white, r, g, b);
    if (!built)
        m = MAT3{};

    if (adaptation != 2) {
        const Matrix3 a = AdaptationToD50(white, adaptation == 1);
        MAT3 am;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                am.v[i].n[j] = a[i][j];
        // The adaptation stands on the left because it acts on the XYZ that the RGB matrix yields.
        MAT3 product;
        _cmsMAT3per(&product, &am, &m);
        m = product;
    }
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) {
            // The matrix has a column per channel, while colorants is indexed by channel first,
            // hence the swap. A value of -0.002 is stored as 0.000123, and so is a NaN, since the
            // comparison is then false.
            const double v = m.v[row].n[col];
            colorants[col][row] = X2Fix(v > kMinimumColorant ? v : kMinimumColorant);
        }
    return built;
}

// Asks for the record's size with a null buffer, then calls again to fill it. The code of the
// failing call goes to status, which may be null.
std::optional<Bytes> VideoCardGammaTagBytes(const std::string& displayUuid, bool sixteenBit, int16_t* status)
{
    std::size_t size = 0;
    int16_t rc = GetVideoCardGammaV2(displayUuid, nullptr, &size, sixteenBit);
    if (rc == 0 && size == 0)
        rc = kGammaNoWorkingMemory;
    std::vector<uint8_t> tag;
    if (rc == 0) {
        // Eight bytes precede the record: the type signature and four reserved bytes that stay
        // zero.
        tag.assign(size + 8, 0);
        std::memcpy(tag.data(), "vcgt", 4);
        rc = GetVideoCardGammaV2(displayUuid, tag.data() + 8, &size, sixteenBit);
    }
    if (status)
        *status = rc;
    if (rc != 0)
        return std::nullopt;
    uint8_t* record = tag.data() + 8;
    // Type 0 is the table form; other records are passed on as they were read.
    if (loadHost<uint32_t>(record) == 0) {
        // The record's header is in host order; the table values are already big-endian.
        storeBE32(record, 0);
        // Each field is loaded before it is overwritten in place. On a little-endian host 256 lies
        // as 00 01 and becomes 01 00.
        storeBE16(record + 4, loadHost<uint16_t>(record + 4));
        storeBE16(record + 6, loadHost<uint16_t>(record + 6));
        storeBE16(record + 8, loadHost<uint16_t>(record + 8));
    }
    return tag;
}

// Prefers the text the calibration object carries and otherwise composes one from the uncorrected
// colours. Setting vt02TextUsed makes ApplyDisplayProfileEcho clear the object's text; the flag is
// never reset here, so the echo should start out fresh.
Bytes VT02TagBytes(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    std::string content;
    if (!source.vt02Text.empty() && source.vt02Text[0] != '\0') {
        content = source.vt02Text.substr(0, 255);
        if (echo)
            echo->vt02TextUsed = true;
    } else {
        const xyzColor& r = source.uncorrectedRed;
        const xyzColor& g = source.uncorrectedGreen;
        const xyzColor& b = source.uncorrectedBlue;
        const xyzColor& w = source.uncorrectedWhite;
        // Four decimals with a "." in every locale: the tag is read back by number.
        const auto xyz = [](const char* tag, const xyzColor& c) {
            return std::string("<") + tag + ">" + qascii::fixedText(c.X, 4) + ';' + qascii::fixedText(c.Y, 4) + ';' +
                   qascii::fixedText(c.Z, 4) + "</" + tag + ">";
        };
        // With seven-character numbers such as 95.0470 this comes to 185 bytes: 65 for the fixed
        // parts and 30 for each of the four colours.
        content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Uncorrected>" + xyz("R", r) + xyz("G", g) +
                  xyz("B", b) + xyz("W", w) + "</Uncorrected>";
        content.resize(std::min<std::size_t>(content.size(), 255)); // the text's limit, as for vt02Text
    }
    return textTag(content);
}

ICCDisplayProfile::ICCDisplayProfile() : ICCProfile(sig("mntr")) {}
ICCDisplayProfile::~ICCDisplayProfile() = default;

// Only one of the two forms is stored, and mGammaTRC tells WriteTRCTags which. The curves from
// _SaveProfileV2 hold pointers obtained from the Gamma, so its splines must stay alive until the
// tags are written.
void ICCDisplayProfile::SetTRC(bool useGamma, double targetGamma, const std::array<ChannelCurve, 3>& correctedCurves)
{
    mGammaTRC = useGamma;
    if (useGamma)
        mGammas.fill(static_cast<float>(targetGamma));
    else
        mCurves = correctedCurves;
}

void ICCDisplayProfile::SetProfileWhitePoint(const xyzColor& white)
{
    mWhitePoint = white;
    // The tag's white is scaled to Y = 1, while mWhitePoint keeps the measured values for the
    // colorant and adaptation matrices.
    mMediaWhite = {X2Fix(white.X / white.Y), X2Fix(white.Y / white.Y), X2Fix(white.Z / white.Y)};
}

void ICCDisplayProfile::SetColorantTags(const xyzColor& red, const xyzColor& green, const xyzColor& blue)
{
    ColorantMatrix(mWhitePoint, red, green, blue, HqA_GetPrefsVal(kHostSettingAdaptation), mColorants);
}

// These values go into the private block; no tag of their own is written for them.
void ICCDisplayProfile::SetProfileLuminance(double white, double black)
{
    mWhiteLuminance = white;
    mBlackLuminance = black;
}

void ICCDisplayProfile::SetProfileCopyright(const std::string& text)
{
    mHasCopyright = true;
    mCopyright = text;
}

void ICCDisplayProfile::SetProfileDescription(const std::string& utf8)
{
    mHasDescription = true;
    mDescription = utf8;
}

bool ICCDisplayProfile::SetupHeader()
{
    mHeader = Local_CM2Header{};
    mHeader.size = 0;
    mHeader.cmmType = sig("appl");
    // The top byte is the major version and the next four bits the minor one, so 0x02400000 reads
    // as 2.4.
    mHeader.version = ProfileVersion4Selected() ? 0x04000000u : 0x02400000u;
    mHeader.deviceClass = sig("mntr");
    mHeader.colorSpace = sig("RGB ");
    mHeader.pcs = sig("XYZ ");
    mHeader.dateTime = LocalIccDateTime();
    mHeader.magic = sig("acsp");
    mHeader.platform = sig("APPL");
    mHeader.flags = 0;
    mHeader.manufacturer = sig("NONE");
    mHeader.model = 0;
    mHeader.attributes = 0;
    mHeader.renderingIntent = 0;
    mHeader.illuminant = {X2Fix(0.9642), X2Fix(1.0), X2Fix(0.8249)};
    mHeader.creator = sig("MaQu");
    return true;
}

bool ICCDisplayProfile::WriteDescriptionTag()
{
    if (!mHasDescription)
        return false;
    // Version 4 needs the multi-language form, whose records hold two-letter codes, so a longer
    // code such as en-US is cut to en.
    if (ProfileVersion4Selected())
        SetTagData(sig("desc"), mlucTag(mDescription, LanguageCode().substr(0, 2), CountryCode().substr(0, 2)));
    else
        SetTagData(sig("desc"), textDescriptionTag(mDescription));
    return true;
}

bool ICCDisplayProfile::WriteCopyrightTag()
{
    if (!mHasCopyright)
        return false;
    SetTagData(sig("cprt"), textTag(mCopyright));
    return true;
}

bool ICCDisplayProfile::WriteMediaWhitePointTag()
{
    SetTagData(sig("wtpt"), xyzTag(mMediaWhite[0], mMediaWhite[1], mMediaWhite[2]));
    return true;
}

bool ICCDisplayProfile::WriteRedColorantTag()
{
    SetTagData(sig("rXYZ"), xyzTag(mColorants[0][0], mColorants[0][1], mColorants[0][2]));
    return true;
}

bool ICCDisplayProfile::WriteGreenColorantTag()
{
    SetTagData(sig("gXYZ"), xyzTag(mColorants[1][0], mColorants[1][1], mColorants[1][2]));
    return true;
}

bool ICCDisplayProfile::WriteBlueColorantTag()
{
    SetTagData(sig("bXYZ"), xyzTag(mColorants[2][0], mColorants[2][1], mColorants[2][2]));
    return true;
}

bool ICCDisplayProfile::WriteTRCTags()
{
    static const uint32_t kTags[3] = {sig("rTRC"), sig("gTRC"), sig("bTRC")};
    if (mGammaTRC) {
        for (int c = 0; c < 3; ++c)
            SetTagData(kTags[c], curvGammaTag(mGammas[c]));
        return true;
    }
    // A curve of fewer than two points cannot describe a response: treated as missing.
    for (const ChannelCurve& curve : mCurves)
        if (!curve.present())
            return false;
    // All three curves were checked before this point, so a missing one leaves no partial set of
    // tags. Each is sampled to 256 entries however many points it has.
    for (int c = 0; c < 3; ++c)
        SetTagData(kTags[c], curvSampledTag(mCurves[c].yAt, 256));
    return true;
}

bool ICCDisplayProfile::WriteChromaticAdaptationTag()
{
    // Leaving the tag out of a version 2 profile counts as success; false would stop the chain
    // before the remaining tags.
    if (!ProfileVersion4Selected())
        return true;
    const bool identityCone = HqA_GetPrefsVal(kHostSettingAdaptation) == 1;
    SetTagData(sig("chad"), sf32Tag(AdaptationToD50(cvtXYZtoxyY(mWhitePoint), identityCone)));
    return true;
}

bool ICCDisplayProfile::WriteVideoCardGammaTag(const DisplayProfileSource& source)
{
    if (!source.hasDisplay)
        return false;
    // Gray balance modes 5 and 6 ask for the table with 16-bit entries.
    const bool sixteenBit = source.grayBalanced == 5 || source.grayBalanced == 6;
    // A card table that cannot be read leaves both tags out without failing.
    if (const auto tag = VideoCardGammaTagBytes(source.displayUuid, sixteenBit, nullptr)) {
        SetTagData(sig("vcgt"), *tag);
        SetTagData(sig("VT00"), *tag);
    }
    return true;
}

bool ICCDisplayProfile::WritePrivateTag(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    // A local echo lets the block be built the same way when the caller passes none.
    PrivateBlockEcho blockEcho;
    SetTagData(sig("TCPt"), BuildPrivateBlock(source.privateBlock, mWhiteLuminance, mBlackLuminance, &blockEcho));
    if (echo) {
        echo->privateBlock = blockEcho;
        echo->privateBlockWritten = true;
    }
    return true;
}

bool ICCDisplayProfile::WriteVT02Tag(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    SetTagData(sig("VT02"), VT02TagBytes(source, echo));
    return true;
}

// Needs a profile made by CreateProfile. The steps that fill echo come last and always succeed, so
// a false answer means echo was not touched; tags set before the failure remain in the profile
// object.
bool ICCDisplayProfile::WriteDisplayProfileTags(const DisplayProfileSource& source, DisplayProfileEcho* echo)
{
    if (!profile())
        return false;
    SetupHeader();
    SetProfileHeader(mHeader);
    return WriteDescriptionTag() && WriteCopyrightTag() && WriteMediaWhitePointTag() && WriteRedColorantTag() &&
           WriteGreenColorantTag() && WriteBlueColorantTag() && WriteTRCTags() && WriteChromaticAdaptationTag() &&
           WriteVideoCardGammaTag(source) && WritePrivateTag(source, echo) && WriteVT02Tag(source, echo);
}

} // namespace curvant
