/*
 * Reads and writes calibration targets stored as ICC profiles: a white point, three tone curves
 * and a private TCPt tag with colour temperature and luminances. To read, OpenTarget loads the
 * file into mProfile and ReadTarget then decodes its tags into the members. To write, CreateTarget
 * supplies an empty container, the setters or CreateGammaTarget fill the members, and WriteTarget
 * turns them back into tags and saves to mPath. The free functions convert between bytes and
 * values and hold no state. mCurveGamma ties both directions together: -1 means the curves are
 * sampled, and another value is a plain gamma that is written in their place.
 */
#include "plugins/calibration/profile/BrevonTarget.h"

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/profile/ProfileTags.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/util/PluginUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace curvant {

namespace {

// A linear curve of `count` points with y = value i / 65535 from big-endian words.
std::unique_ptr<CSpline> pointCurve(const uint8_t* words, uint32_t count)
{
    // The caller must have made sure that 2 * count bytes can be read, as ReadTRCTag does. A word
    // of 0xFFFF gives exactly 1.0, and 0x8000 gives 32768 / 65535, about 0.50001.
    auto c = std::make_unique<CSpline>();
    c->InitSpline(kSplineLinear, int(count), 0.0, 1.0);
    for (uint32_t i = 0; i < count; ++i)
        c->SetY(int(i), loadBE16(words + 2 * i) / 65535.0);
    return c;
}

// parametricCurveType, as version-4 display profiles carry their tone curves: the
// function type (0 to 4) at 8 and its 1, 3, 4, 5 or 7 s15.16 parameters from 12. False
// for another function type or a tag too short for its parameters.
bool readParametricCurve(const uint8_t* data, std::size_t size, uint16_t* type, double params[7])
{
    // Indexed by function type, so the type is tested first in the condition below. Type 3, for
    // example, has 5 parameters and needs 12 + 4 * 5 = 32 bytes. The read at offset 8 relies on
    // the caller having checked for 12 bytes.
    static constexpr std::size_t kCounts[5] = {1, 3, 4, 5, 7};
    *type = loadBE16(data + 8);
    if (*type > 4 || size < 12 + 4 * kCounts[*type])
        return false;
    // parametricValue unpacks all seven entries whatever the type, so those the tag does not
    // supply must be zero.
    std::fill(params, params + 7, 0.0);
    for (std::size_t i = 0; i < kCounts[*type]; ++i)
        params[i] = Fix2X(int32_t(loadBE32(data + 12 + 4 * i)));
    return true;
}

// The parametric function at x, kept to 0..1.
double parametricValue(uint16_t type, const double p[7], double x)
{
    const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
    // A negative base with a fractional exponent would give NaN, so a base of zero or below yields
    // 0.
    auto power = [g](double base) { return base > 0.0 ? std::pow(base, g) : 0.0; };
    double y = 0.0;
    switch (type) {
    case 0: y = power(x); break;
    // Types 1 and 2 start their power segment at -b / a; testing a first avoids a division by
    // zero.
    case 1: y = a != 0.0 && x >= -b / a ? power(a * x + b) : 0.0; break;
    case 2: y = (a != 0.0 && x >= -b / a ? power(a * x + b) : 0.0) + c; break;
    // An sRGB-like curve has this form: with g = 2.4, a = 1 / 1.055, b = 0.055 / 1.055 and d =
    // 0.04045, x = 0.5 lies above d and gives about 0.526 to the power 2.4, or 0.214.
    case 3: y = x >= d ? power(a * x + b) : c * x; break;
    default: y = x >= d ? power(a * x + b) + e : c * x + f; break;
    }
    // Extreme parameters can overflow to infinity. Such a result becomes 0, not 1, because it is
    // tested before the clamp.
    return std::isfinite(y) ? std::clamp(y, 0.0, 1.0) : 0.0;
}

} // namespace

// Null in gives null out, so passing null to one of the Set...Target methods removes that curve.
// Otherwise the target owns a spline of its own and the caller keeps the one it passed.
std::unique_ptr<CSpline> CopyTargetCurve(const CSpline* curve)
{
    if (!curve)
        return nullptr;
    auto c = std::make_unique<CSpline>();
    c->Copy(curve);
    return c;
}

std::unique_ptr<CSpline> GammaTargetCurve(double gamma, int points)
{
    auto c = std::make_unique<CSpline>();
    c->InitSpline(kSplineLinear, points, 0.0, 1.0);
    c->SetSplineGamma(gamma);
    return c;
}

// Tables of 3, 5 or 11 entries keep their size; others are resampled at 0, 0.1 and so on up to
// 1.0. With 256 entries, x = 0.5 falls at position 127.5, between entries 127 and 128.
std::unique_ptr<CSpline> TargetCurveFromTable(const uint8_t* words, uint32_t count)
{
    if (count == 3 || count == 5 || count == 11)
        return pointCurve(words, count);
    const auto full = pointCurve(words, count);
    auto c = std::make_unique<CSpline>();
    c->InitSpline(kSplineLinear, 11, 0.0, 1.0);
    for (int i = 0; i <= 10; ++i)
        c->SetY(i, full->GetYValX(i / 10.0));
    return c;
}

std::optional<std::array<Bytes, 3>> TargetTRCTags(double curveGamma, const CSpline* red, const CSpline* green,
                                                  const CSpline* blue)
{
    // -1.0 is a marker that is assigned and never computed, so the exact comparison holds. With
    // any other value the curves are not looked at and may be null.
    if (curveGamma != -1.0) {
        const Bytes tag = curvGammaTag(curveGamma);
        return std::array<Bytes, 3>{tag, tag, tag};
    }
    if (!red || !green || !blue || red->GetNumberOfPoints() < 1)
        return std::nullopt;
    // Red's point count is used for all three tags, so green and blue are sampled at as many
    // positions as red.
    const int n = red->GetNumberOfPoints();
    std::array<Bytes, 3> tags;
    const CSpline* curves[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        tags[c] = curvSampledTag([curve = curves[c]](double x) { return curve->GetYValX(x); }, n);
    return tags;
}

// Writes only the values whose flag is set, so the caller must have put defaults in place. Of the
// three temperature flags the first match wins: negative, then positive, then native white, which
// reads as -1. A stored magnitude of 5000 under the negative flag comes back as -5000.
void DecodeTargetBlockHeader(const CMColorparType& block, int32_t* kelvin, double* blackLuminance,
                             double* whiteLuminance)
{
    using namespace privblock;
    const PrivateBlockHeader h = PrivateBlockHeaderOf(block);
    // A magnitude beyond the 32-bit range reads as the most negative value there is.
    if (h.flags & kFlagNegativeKelvin)
        *kelvin = int32_t(std::max<int64_t>(-int64_t(h.negativeKelvin), INT32_MIN));
    else if (h.flags & kFlagKelvin)
        *kelvin = int32_t(h.kelvin);
    else if (h.flags & kFlagNativeWhite)
        *kelvin = -1;
    if (h.flags & kFlagBlackLum)
        *blackLuminance = fromU16Pair(h.blackInteger, h.blackFraction);
    if (h.flags & kFlagWhiteLum)
        *whiteLuminance = fromU16Pair(h.whiteInteger, h.whiteFraction);
}

// Starts from zero, so fields not set here are written as 0. The version is 2.0, the lowest that
// ReadHeaderAndCheck accepts, and the illuminant is the D50 white of the ICC connection space.
Local_CM2Header TargetFileHeader()
{
    Local_CM2Header h{};
    h.cmmType = sig("appl");
    h.version = 0x02000000;
    h.deviceClass = sig("mntr");
    h.colorSpace = sig("RGB ");
    h.pcs = sig("XYZ ");
    h.dateTime = LocalIccDateTime();
    h.magic = sig("acsp");
    h.platform = sig("APPL");
    h.manufacturer = sig("NONE");
    h.illuminant = {X2Fix(0.9642), X2Fix(1.0), X2Fix(0.8249)};
    h.creator = 0;
    return h;
}

// The counterpart of DecodeTargetBlockHeader. The block starts as zeros, and a value that is not
// set leaves both its field and its flag at 0: kelvin 0, or a luminance of -1.0.
std::vector<uint8_t> TargetPrivateBlock(int32_t kelvin, double blackLuminance, double whiteLuminance)
{
    using namespace privblock;
    std::vector<uint8_t> b(32, 0);
    std::memcpy(b.data(), "TCPt", 4);
    storeBE32(b.data() + kVersion, 1);
    uint32_t flags = 0;
    if (kelvin == -1) {
        flags |= kFlagNativeWhite;
    } else if (kelvin < 0) {
        flags |= kFlagNegativeKelvin;
        // Negated in 64 bits, because the most negative int32_t has no positive counterpart in 32
        // bits. Its magnitude, 2147483648, still fits the unsigned field.
        storeBE32(b.data() + kNegKelvin, uint32_t(-int64_t(kelvin)));
    } else if (kelvin > 0) {
        flags |= kFlagKelvin;
        storeBE32(b.data() + kKelvin, uint32_t(kelvin));
    }
    if (blackLuminance != -1.0) {
        flags |= kFlagBlackLum;
        const U16Pair p = toU16Pair(blackLuminance);
        storeBE16(b.data() + kBlackLum, p.integer);
        storeBE16(b.data() + kBlackLum + 2, p.fraction);
    }
    if (whiteLuminance != -1.0) {
        flags |= kFlagWhiteLum;
        const U16Pair p = toU16Pair(whiteLuminance);
        storeBE16(b.data() + kWhiteLum, p.integer);
        storeBE16(b.data() + kWhiteLum + 2, p.fraction);
    }
    storeBE32(b.data() + kFlags, flags);
    return b;
}

BrevonTarget::BrevonTarget() { ResetState(); }
BrevonTarget::~BrevonTarget() { CloseTarget(); }

// Leaves mPath alone, because OpenTarget resets first and then opens that path. The defaults count
// as unset in TargetPrivateBlock, and the gamma of 2.2 means that a target with nothing else set
// is written with plain gamma tags.
void BrevonTarget::ResetState()
{
    mProfile.reset();
    mRed.reset();
    mGreen.reset();
    mBlue.reset();
    mPrivate.reset();
    mHeader = Local_CM2Header{};
    mWhitePoint = xyzColor{};
    mKelvin = 0;
    mWhiteLuminance = -1.0;
    mBlackLuminance = -1.0;
    mCurveGamma = 2.2;
    mPrivateVersion = 0;
    mTRCFlag = false;
    mTRCGamma[0] = mTRCGamma[1] = mTRCGamma[2] = 0.0f;
}

void BrevonTarget::SetPath(const char* path) { mPath = path ? path : ""; }

std::string BrevonTarget::GetCFURL() const { return POSIXPathToCFURL(mPath); }

void BrevonTarget::SetCFURL(const std::string& location)
{
    if (location.empty()) {
        mPath.clear();
        return;
    }
    const std::string path = POSIXPathToCFURL(location);
    // A location that converts to nothing, or to 1024 bytes or more, is ignored and the earlier
    // path stays.
    if (!path.empty() && path.size() < 1024)
        mPath = path;
}

// Resets before the first check, so a failed open leaves no container and no values from the
// previous target. Only the container is loaded here; the members keep their defaults until
// ReadTarget runs.
int16_t BrevonTarget::OpenTarget()
{
    ResetState();
    if (mPath.empty())
        return kTargetNoPath;
    const std::string location = GetCFURL();
    if (location.empty())
        return kTargetNoPath;
    auto profile = qprofile::IccContainer::fromFile(location);
    if (!profile)
        return kTargetNoProfile;
    mProfile = std::make_unique<qprofile::IccContainer>(std::move(*profile));
    return 0;
}

// Replaces the container only. Curves, white point and luminances already set stay and go into the
// next write.
int16_t BrevonTarget::CreateTarget()
{
    mProfile = std::make_unique<qprofile::IccContainer>();
    return 0;
}

int16_t BrevonTarget::CloseTarget()
{
    ResetState();
    return 0;
}

// Takes ownership of the container. Null is refused and the current container is kept. The decoded
// members still describe the earlier one until ReadTarget is called.
int32_t BrevonTarget::SetProfileRefV2(std::unique_ptr<qprofile::IccContainer> profile)
{
    if (!profile)
        return kVTIProfileNotUsable;
    mProfile = std::move(profile);
    return 0;
}

void BrevonTarget::SetRedTarget(const CSpline* curve) { mRed = CopyTargetCurve(curve); }
void BrevonTarget::SetGreenTarget(const CSpline* curve) { mGreen = CopyTargetCurve(curve); }
void BrevonTarget::SetBlueTarget(const CSpline* curve) { mBlue = CopyTargetCurve(curve); }

void BrevonTarget::SetTRC(bool on, double targetGamma)
{
    mTRCFlag = on;
    if (on)
        mTRCGamma[0] = mTRCGamma[1] = mTRCGamma[2] = float(targetGamma);
}

// Looks at the container's own header rather than mHeader, so it answers correctly before
// ReadTarget has run.
int BrevonTarget::IsDisplayTarget() const { return mProfile && mProfile->header().deviceClass == sig("mntr") ? 1 : 0; }

// Cuts at the last slash and then at the last dot, so /targets/Wide.v2.icc gives Wide.v2.
std::string BrevonTarget::GetTargetName() const
{
    const auto slash = mPath.rfind('/');
    std::string name = slash == std::string::npos ? mPath : mPath.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

int16_t BrevonTarget::CreateGammaTarget(double gamma, int points)
{
    mRed = GammaTargetCurve(gamma, points);
    mGreen = GammaTargetCurve(gamma, points);
    mBlue = GammaTargetCurve(gamma, points);
    // Makes WriteTRCTags_w store the gamma itself instead of samples of the curves just built.
    mCurveGamma = gamma;
    return 0;
}

int16_t BrevonTarget::ReadHeaderAndCheck()
{
    if (!mProfile)
        return kVTIFailedToReadHeader;
    mHeader = mProfile->header();
    // The major version is the top byte: 0x04200000 gives 4 and passes, 0x01000000 gives 1 and is
    // refused.
    if ((mHeader.version >> 24) < 2) {
        DisplayStrError(30, 0, nullptr, 0, 0, 0);
        return kTargetBadProfile;
    }
    return 0;
}

int16_t BrevonTarget::ReadWhitePointTag()
{
    const auto* tag = mProfile->tagData(sig("wtpt"));
    if (tag)
        readXyzTag(tag->data(), tag->size(), &mWhitePoint.X, &mWhitePoint.Y, &mWhitePoint.Z);
    return 0;
}

int16_t BrevonTarget::ReadPrivateDataTag()
{
    using namespace privblock;
    const auto* tag = mProfile->tagData(sig("TCPt"));
    // A profile without the private tag is still a valid target, so this is no error; temperature
    // and luminances keep the values they had.
    if (!tag) {
        mPrivate.reset();
        mPrivateVersion = 0;
        return 0;
    }
    const PrivateBlockRead read = ReadPrivateBlock(tag->data(), tag->size());
    mPrivate = std::make_unique<CMColorparType>(read.block);
    mPrivateVersion = read.version;
    DecodeTargetBlockHeader(*mPrivate, &mKelvin, &mBlackLuminance, &mWhiteLuminance);
    return 0;
}

int16_t BrevonTarget::ReadTRCTag(uint32_t signature, std::unique_ptr<CSpline>& curve)
{
    const auto* tag = mProfile->tagData(signature);
    if (!tag)
        return kTargetMissingTRC;
    const std::size_t size = tag->size();
    const uint8_t* data = tag->data();
    // Twelve bytes cover the type signature, the reserved word and the function type or count,
    // which both layouts hold at offset 8.
    if (size < 12)
        return kTargetBadProfile;
    if (loadBE32(data) == sig("para")) {
        uint16_t type = 0;
        double params[7];
        if (!readParametricCurve(data, size, &type, params))
            return kTargetBadProfile;
        // Type 0 is a pure power, so its exponent is kept in mCurveGamma and can be written back
        // as a number. The other types have no single gamma and set the -1 marker.
        if (type == 0) {
            curve = GammaTargetCurve(params[0], 11);
            mCurveGamma = params[0];
        } else {
            // Sampled at the eleven points a table curve is kept at.
            curve = std::make_unique<CSpline>();
            curve->InitSpline(kSplineLinear, 11, 0.0, 1.0);
            for (int i = 0; i <= 10; ++i)
                curve->SetY(i, parametricValue(type, params, i / 10.0));
            mCurveGamma = -1.0;
        }
        return 0;
    }
    // The check below divides the remaining bytes instead of doubling the count, so a huge count
    // cannot wrap round and pass. A count of 256 needs 12 + 512 = 524 bytes.
    const uint32_t count = loadBE32(data + 8);
    // A count the tag cannot hold is refused before anything is read.
    if ((count == 1 && size < 14) || (count >= 2 && (size - 12) / 2 < count))
        return kTargetBadProfile;

    // In an ICC curve tag, no entries means identity and one entry is a gamma in 8.8 fixed point,
    // where 0x0200 stands for 2.0. Two or more entries form a table.
    if (count == 0) {
        curve = GammaTargetCurve(1.0, 3);
        mCurveGamma = 1.0;
    } else if (count == 1) {
        const double gamma = Fixed16ToFloat(data + 12);
        curve = GammaTargetCurve(gamma, 11);
        mCurveGamma = gamma;
    } else {
        curve = TargetCurveFromTable(data + 12, count);
        mCurveGamma = -1.0;
    }
    return 0;
}

// The header comes first because its device class decides about the curves. An error stops the
// sequence, and members decoded up to then keep their new values.
int16_t BrevonTarget::ReadTarget()
{
    if (!mProfile)
        return kTargetNoProfile;
    if (int16_t err = ReadHeaderAndCheck())
        return err;
    ReadWhitePointTag();
    if (int16_t err = ReadPrivateDataTag())
        return err;
    // A printer profile gets straight curves of gamma 1.0, so its TRC tags are not looked for.
    if (mHeader.deviceClass == sig("prtr"))
        return CreateGammaTarget(1.0, 3);
    if (int16_t err = ReadTRCTag(sig("rTRC"), mRed))
        return err;
    if (int16_t err = ReadTRCTag(sig("gTRC"), mGreen))
        return err;
    return ReadTRCTag(sig("bTRC"), mBlue);
}

void BrevonTarget::SetupTargetHeader() { mHeader = TargetFileHeader(); }

int16_t BrevonTarget::WriteProfileHeader()
{
    if (!mProfile)
        return kTargetWriteFailed;
    mProfile->setHeader(mHeader);
    return 0;
}

// Like the other _w writers, uses mProfile without a check; WriteTarget and WriteCurve test it
// before calling them.
int16_t BrevonTarget::WriteWhitePointTag_w()
{
    mProfile->setTag(sig("wtpt"), xyzTag(mWhitePoint.X, mWhitePoint.Y, mWhitePoint.Z));
    return 0;
}

int16_t BrevonTarget::WritePrivateDataTag_w()
{
    mProfile->setTag(sig("TCPt"), TargetPrivateBlock(mKelvin, mBlackLuminance, mWhiteLuminance));
    return 0;
}

int16_t BrevonTarget::WriteTRCTags_w()
{
    static const uint32_t kTags[3] = {sig("rTRC"), sig("gTRC"), sig("bTRC")};
    // All three tags are built before the first is stored, so a missing curve leaves the
    // container's TRC tags as they were.
    auto tags = TargetTRCTags(mCurveGamma, mRed.get(), mGreen.get(), mBlue.get());
    if (!tags)
        return kTargetWriteFailed;
    for (int c = 0; c < 3; ++c)
        mProfile->setTag(kTags[c], std::move((*tags)[c]));
    return 0;
}

int16_t BrevonTarget::SaveProfileToDisk()
{
    if (!mProfile || mPath.empty())
        return kTargetWriteFailed;
    return mProfile->save(GetCFURL()) ? 0 : kTargetWriteFailed;
}

int16_t BrevonTarget::WriteTarget()
{
    if (!mProfile)
        return kTargetWriteFailed;
    // Replaces the header read from a file with the fixed one. The steps below stop at the first
    // failure and saving comes last, so a failed tag leaves the file untouched although the
    // container may already have changed.
    SetupTargetHeader();
    if (WriteProfileHeader() || WriteWhitePointTag_w() || WritePrivateDataTag_w() || WriteTRCTags_w() ||
        SaveProfileToDisk())
        return kTargetWriteFailed;
    return 0;
}

// Rewrites the header and the curves only; the white point and private tags stay as the container
// holds them.
int16_t BrevonTarget::WriteCurve()
{
    if (!mProfile)
        return kTargetWriteFailed;
    SetupTargetHeader();
    if (WriteProfileHeader() || WriteTRCTags_w() || SaveProfileToDisk())
        return kTargetWriteFailed;
    return 0;
}

} // namespace curvant
