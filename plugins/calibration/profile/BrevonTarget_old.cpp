/*
 * Reads, holds and writes a calibration target: three tone curves, a white point, a colour
 * temperature and luminances. OpenTarget either decodes a text target at once or opens a profile,
 * and ReadTarget then decodes that profile, doing nothing more when a red curve is already held.
 * Saving runs the other way: CreateTarget makes or opens the file, the values are copied from the
 * calibration object, WriteFile turns them into tags and updates the profile, and CloseTarget lets
 * it go. The curves and mCurveGamma belong together, because a gamma of -1.0 makes the writer
 * store curve points while another value makes it store the gamma alone.
 */
#include "plugins/calibration/profile/BrevonTarget_old.h"

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/profile/BrevonTarget.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/util/PluginUtils.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/DecimalText.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace curvant {

namespace {

// Spreads the values evenly over 0..1 in a spline of the given type; despite the name, the type
// need not be linear, and the 256-value text target passes kSplineData.
std::unique_ptr<CSpline> linearCurve(int32_t type, const std::vector<double>& values)
{
    auto c = std::make_unique<CSpline>();
    c->InitSpline(type, int(values.size()), 0.0, 1.0);
    for (std::size_t i = 0; i < values.size(); ++i)
        c->SetY(int(i), values[i]);
    return c;
}

// Reads "%d" then up to `count` times "%f" the way formatted input does: white space
// skipped, each number as long as it parses. The count is none when no number starts
// the text.
struct TextTargetNumbers {
    bool hasCount = false;
    long count = 0;
    std::vector<double> values;
    bool complete = false; // all values read, each finite
};

// For "3 0 0.5 1" this gives count 3 and three values with complete set; for "3 0 0.5" the third
// parse finds no number and complete stays false. Text after the last counted value is not looked
// at.
TextTargetNumbers scanTextTarget(const std::string& text)
{
    TextTargetNumbers r;
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    if (end == p)
        return r;
    r.hasCount = true;
    // A number too large for long ends up at LONG_MIN or LONG_MAX, which the range test below
    // turns away like any other bad count.
    r.count = errno == ERANGE ? (n < 0 ? LONG_MIN : LONG_MAX) : n;
    // Tested before the loop, so the text cannot ask for more than 256 values.
    if (r.count < 2 || r.count > 256)
        return r;
    p = end;
    for (long i = 0; i < r.count; ++i) {
        const float v = qascii::toFloat(p, &end);
        if (end == p || !std::isfinite(v))
            return r;
        r.values.push_back(v);
        p = end;
    }
    r.complete = true;
    return r;
}

} // namespace

BrevonTarget_old::BrevonTarget_old() = default;
BrevonTarget_old::~BrevonTarget_old() = default;

void BrevonTarget_old::SetCFURL(const std::string& url) { mURL = url.empty() ? std::string() : POSIXPathToCFURL(url); }

// mHasPath keeps a null path apart from an empty one, so GetPath can hand null back.
void BrevonTarget_old::SetPath(const char* path)
{
    mHasPath = path != nullptr;
    mPath = path ? path : "";
}

// A null curve clears the channel, after which WriteFile ends with kOldTargetMissingCurve.
void BrevonTarget_old::SetRedTarget(const CSpline* curve) { mRed = CopyTargetCurve(curve); }
void BrevonTarget_old::SetGreenTarget(const CSpline* curve) { mGreen = CopyTargetCurve(curve); }
void BrevonTarget_old::SetBlueTarget(const CSpline* curve) { mBlue = CopyTargetCurve(curve); }

// Asks the profile itself and not mHeader, so the answer is right before ReadTarget has filled
// mHeader.
int BrevonTarget_old::IsDisplayTarget() const
{
    if (!mProfile)
        return 0;
    Local_CM2Header header;
    mProfile->CMGetProfileHeader(&header);
    return header.deviceClass == sig("mntr") ? 1 : 0;
}

std::string BrevonTarget_old::GetTargetName() const { return mURL.empty() ? std::string() : LastPathComponent(mURL); }

std::string BrevonTarget_old::GetTargetPath() const
{
    if (mURL.empty())
        return "BrevonTarget_old::GetTargetPath";
    std::string hfs;
    // A leading "/" is dropped and the two separators trade places: "/Users/a:b/c.icc" becomes
    // "Users:a/b:c.icc".
    for (std::size_t i = mURL[0] == '/' ? 1 : 0; i < mURL.size(); ++i)
        hfs += mURL[i] == '/' ? ':' : mURL[i] == ':' ? '/' : mURL[i];
    return hfs;
}

// The profile held before is released. ReadTarget decodes the new one only while no red curve is
// held.
int16_t BrevonTarget_old::SetProfileRef(std::unique_ptr<LegacyProfile> profile)
{
    mProfile = std::move(profile);
    return 0;
}

int16_t BrevonTarget_old::CloseTarget()
{
    mProfile.reset();
    return 0;
}

int16_t BrevonTarget_old::CreateGammaTarget(double gamma, int points)
{
    mRed = GammaTargetCurve(gamma, points);
    mGreen = GammaTargetCurve(gamma, points);
    mBlue = GammaTargetCurve(gamma, points);
    mCurveGamma = gamma;
    return 0;
}

// The results go through locals, so a caller may pass null for either output it does not need.
int16_t BrevonTarget_old::DetermineCurveGamma(const CSpline* curve, double* gamma, double* error)
{
    if (!curve)
        return -1;
    double g = 0.0, e = 0.0;
    curve->GetSplineGamma(&g, &e);
    if (gamma)
        *gamma = g;
    if (error)
        *error = e;
    return 0;
}

// The text branch fills the curves itself and leaves mProfile alone; a profile that fails to open
// also leaves the earlier mProfile in place.
int16_t BrevonTarget_old::OpenTarget()
{
    if (mURL.empty() || mURL.size() >= 1024)
        return kCMFileNotFound;
    const std::string& path = mURL;
    if (qascii::endsWithIgnoringCase(path, ".txt"))
        return ReadTargetFromText(path);
    std::unique_ptr<LegacyProfile> profile;
    const int16_t rc = LegacyProfile::CMOpenProfile(path, &profile);
    if (rc == 0)
        mProfile = std::move(profile);
    return rc;
}

int16_t BrevonTarget_old::ReadTargetFromText(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!qprofile::readProfileFile(path, bytes)) {
        DisplayError("BrevonTarget_old::ReadTargetFromText - error opening Target.txt", kOldTargetTextOpenFailed,
                     kBrevonTargetOldSource, 454, 0, 0);
        return kOldTargetTextOpenFailed;
    }
    return ReadTargetFromTextData(std::string(bytes.begin(), bytes.end()));
}

int16_t BrevonTarget_old::ReadTargetFromTextData(const std::string& text)
{
    const TextTargetNumbers numbers = scanTextTarget(text);
    // Text carries neither a gamma nor a white point: -1.0 marks the curves as point data for the
    // writer, and 6500 K supplies the white point. Both are set before the text is judged, so they
    // change even when it is refused, while the curves do not.
    mCurveGamma = -1.0;
    mWhitePoint = Kelvin2XYZ(6500);
    if (!numbers.hasCount || numbers.count < 2 || numbers.count > 256) {
        DisplayError("BrevonTarget_old::ReadTargetFromText-goofy point value", kOldTargetBadPointCount,
                     kBrevonTargetOldSource, 532, 0, 0);
        return kOldTargetBadPointCount;
    }
    if (!numbers.complete) {
        // Fewer values than the count promised: nothing is made of a part of a curve.
        DisplayError("BrevonTarget_old::ReadTargetFromText - too few point values", kOldTargetBadPointCount,
                     kBrevonTargetOldSource, 0, 0, 0);
        return kOldTargetBadPointCount;
    }
    const std::vector<double>& v = numbers.values;
    const std::size_t n = v.size();
    std::unique_ptr<CSpline> curves[3];
    // Each channel owns its curve, so the same values are built three times instead of being
    // shared.
    for (auto& c : curves) {
        // 256 values stay as a data spline, and 3, 5 or 11 stay point for point. Any other count,
        // such as 4, is sampled at x = 0, 0.1, ..., 1 into 11 points, matching what
        // TargetCurveFromTable does for those counts.
        if (n == 256) {
            c = linearCurve(kSplineData, v);
        } else if (n == 3 || n == 5 || n == 11) {
            c = linearCurve(kSplineLinear, v);
        } else {
            const auto full = linearCurve(kSplineLinear, v);
            std::vector<double> eleven(11);
            for (int i = 0; i <= 10; ++i)
                eleven[std::size_t(i)] = full->GetYValX(i / 10.0);
            c = linearCurve(kSplineLinear, eleven);
        }
    }
    mRed = std::move(curves[0]);
    mGreen = std::move(curves[1]);
    mBlue = std::move(curves[2]);
    return 0;
}

// The major version is the top byte of the field: 0x02400000 gives 2 and passes, 0x01000000 gives
// 1 and is refused. mHeader must have been read from the profile first.
int16_t BrevonTarget_old::CheckProfileVersion() const
{
    if ((mHeader.version >> 24) < 2) {
        DisplayStrError(30, 0, nullptr, 0, 0, 0);
        return kOldTargetRefused;
    }
    return 0;
}

int16_t BrevonTarget_old::CheckProfileClass() const
{
    if (mHeader.deviceClass != sig("mntr")) {
        DisplayStrError(31, 0, nullptr, 0, 0, 0);
        return kOldTargetRefused;
    }
    return 0;
}

// The block is optional: without the tag the result is 0 and the earlier block, colour temperature
// and luminances stay. With it, only the values whose flags are set in the block are replaced.
int16_t BrevonTarget_old::ReadPrivateData()
{
    const auto* tag = mProfile->CMGetProfileElement(sig("TCPt"));
    if (!tag)
        return 0;
    const PrivateBlockRead read = ReadPrivateBlock(tag->data(), tag->size());
    mPrivate = std::make_unique<CMColorparType>(read.block);
    mPrivateVersion = read.version;
    DecodeTargetBlockHeader(*mPrivate, &mKelvin, &mBlackLuminance, &mWhiteLuminance);
    return 0;
}

// stage records how far decoding came, so that ReadTarget can name the failing step: a missing red
// curve stops at 6, green at 11, blue at 12. The header, white point and private block are stored
// as they are read, so a later failure does not undo them.
int16_t BrevonTarget_old::ReadProfileTarget(int* stage)
{
    *stage = 1;
    if (!mProfile)
        return kCMParamError;
    mProfile->CMGetProfileHeader(&mHeader);
    *stage = 2;
    if (int16_t rc = CheckProfileVersion())
        return rc;
    *stage = 3;
    if (int16_t rc = CheckProfileClass())
        return rc;

    *stage = 4;
    if (const auto* wtpt = mProfile->CMGetProfileElement(sig("wtpt")))
        readXyzTag(wtpt->data(), wtpt->size(), &mWhitePoint.X, &mWhitePoint.Y, &mWhitePoint.Z);
    *stage = 5;
    if (int16_t rc = ReadPrivateData())
        return rc;

    *stage = 6;
    const auto* red = mProfile->CMGetProfileElement(sig("rTRC"));
    if (!red)
        return kOldTargetMissingCurve;
    *stage = 7;
    const std::size_t size = red->size();
    // The point count follows from the tag's size, so a tag without its 12-byte head
    // has none at all.
    if (size < 12)
        return kOldTargetBadTag;
    // The 12-byte head is followed by 16-bit values, so 524 bytes mean 256 points and 14 bytes
    // mean one. No points stands for a straight line, made as gamma 1.0; one value is itself a
    // gamma. Both cases return before the green and blue tags are looked at, so red decides for
    // all three channels.
    const uint32_t count = uint32_t((size - 12) / 2);
    if (count == 0)
        return CreateGammaTarget(1.0, 3);
    if (count == 1)
        return CreateGammaTarget(Fixed16ToFloat(red->data() + 12), 11);

    auto redCurve = TargetCurveFromTable(red->data() + 12, count);
    std::unique_ptr<CSpline> others[2];
    const uint32_t otherTags[2] = {sig("gTRC"), sig("bTRC")};
    for (int k = 0; k < 2; ++k) {
        *stage = 11 + k;
        const auto* tag = mProfile->CMGetProfileElement(otherTags[k]);
        if (!tag)
            return kOldTargetMissingCurve;
        // Read with the red tag's size: a shorter tag does not hold the same points.
        if (tag->size() < size)
            return kOldTargetBadTag;
        others[k] = TargetCurveFromTable(tag->data() + 12, count);
    }
    // The curves are stored only once all three have decoded, so a bad green or blue tag leaves
    // the previous set whole.
    mRed = std::move(redCurve);
    mGreen = std::move(others[0]);
    mBlue = std::move(others[1]);
    mCurveGamma = -1.0;
    return 0;
}

std::string BrevonTarget_old::ReportPath() const
{
    if (mProfile && !mProfile->CMGetProfileLocation().empty())
        return mProfile->CMGetProfileLocation();
    return "??Unknown File Name??";
}

int16_t BrevonTarget_old::ReadTarget()
{
    LogWrite("BrevonTarget_old::ReadTarget");
    // A text target has made the curves already.
    if (mRed)
        return 0;
    int stage = 0;
    const int16_t result = ReadProfileTarget(&stage);
    // Result 1 comes from the version and class checks, which have shown their own message, so it
    // is not reported twice.
    if (result != 0 && result != 1) {
        const std::string message =
            HqA_GetStringVal(28) + " (" + std::to_string(stage) + ") [" + ReportPath() + "]";
        // Widening through int32_t keeps the sign: -208 is reported as 0xFFFFFF30.
        DisplayError(message.c_str(), uint32_t(int32_t(result)), kBrevonTargetOldSource, 1068, 0, 0);
    }
    char done[64];
    std::snprintf(done, sizeof done, "BrevonTarget_old::ReadTarget done (%d)", int(result));
    LogWrite(done);
    return result;
}

int16_t BrevonTarget_old::CreateTarget()
{
    // This starting value makes an empty location take the same reporting path as a failed create.
    int16_t rc = kCMFileNotFound;
    std::unique_ptr<LegacyProfile> profile;
    if (!mURL.empty()) {
        rc = LegacyProfile::CMNewProfile(mURL, &profile);
        // An existing file is opened for rewriting instead of being treated as an error.
        if (rc == kCMDuplicateFile)
            rc = LegacyProfile::CMOpenProfile(mURL, &profile);
    }
    if (rc != 0) {
        const std::string message = std::string(GetStringC(29)) + " (" + mURL + ")";
        DisplayError(message.c_str(), uint32_t(int32_t(rc)), kBrevonTargetOldSource, 712, 0, 0);
        return rc;
    }
    mProfile = std::move(profile);
    return 0;
}

void BrevonTarget_old::SetupTargetHeader() { mHeader = TargetFileHeader(); }

// rc always holds the result for the point reached: no profile, then a missing curve, then the
// outcome of the update. When the curve tags cannot be made, CMUpdateProfile is not called.
// reportLine tells the two callers apart in the report.
int16_t BrevonTarget_old::WriteFile(bool withTargets, int reportLine)
{
    int16_t rc = kCMParamError;
    if (mProfile) {
        SetupTargetHeader();
        mProfile->CMSetProfileHeader(mHeader);
        if (withTargets) {
            mProfile->CMSetProfileElement(sig("wtpt"), xyzTag(mWhitePoint.X, mWhitePoint.Y, mWhitePoint.Z));
            mProfile->CMSetProfileElement(sig("TCPt"),
                                          TargetPrivateBlock(mKelvin, mBlackLuminance, mWhiteLuminance));
        }
        rc = kOldTargetMissingCurve;
        if (auto tags = TargetTRCTags(mCurveGamma, mRed.get(), mGreen.get(), mBlue.get())) {
            mProfile->CMSetProfileElement(sig("rTRC"), std::move((*tags)[0]));
            mProfile->CMSetProfileElement(sig("gTRC"), std::move((*tags)[1]));
            mProfile->CMSetProfileElement(sig("bTRC"), std::move((*tags)[2]));
            rc = mProfile->CMUpdateProfile();
        }
    }
    if (rc != 0 && rc != 1)
        DisplayStrError(29, uint32_t(int32_t(rc)), kBrevonTargetOldSource, reportLine, 0, 0);
    return rc;
}

int16_t BrevonTarget_old::WriteTarget() { return WriteFile(true, 1279); }
int16_t BrevonTarget_old::WriteCurve() { return WriteFile(false, 1419); }

// Without a calibration object the file is still created and closed, but nothing is written
// through WriteTarget.
int16_t BrevonTarget_old::SaveTargetFile(Gamma* gamma)
{
    int16_t rc = CreateTarget();
    if (rc == 0 && gamma) {
        SetRedTarget(gamma->GetRedTarget());
        SetGreenTarget(gamma->GetGreenTarget());
        SetBlueTarget(gamma->GetBlueTarget());
        mKelvin = gamma->GetTargetKelvin();
        mWhitePoint = gamma->GetTargetWhitePoint();
        // Only luminance mode 1 carries luminances; otherwise -1.0 stands for none. Rounding
        // through float first means the object gets back exactly the values held here.
        const bool measured = gamma->mLuminanceMode == 1;
        mBlackLuminance = measured ? double(float(gamma->GetTargetBlackLuminance())) : -1.0;
        mWhiteLuminance = measured ? double(float(gamma->GetTargetWhiteLuminance())) : -1.0;
        gamma->SetTargetFileBlackLuminance(mBlackLuminance);
        gamma->SetTargetFileWhiteLuminance(mWhiteLuminance);
        mCurveGamma = gamma->GetTargetGamma();
        rc = WriteTarget();
    }
    const int16_t closed = CloseTarget();
    // A failed create or write (reported already) is the result, not the close.
    return rc != 0 ? rc : closed;
}

// Leaves the white point, colour temperature and luminances of this object untouched, since a
// curve file does not carry them.
int16_t BrevonTarget_old::SaveCurveFile(Gamma* gamma)
{
    int16_t rc = CreateTarget();
    if (rc == 0 && gamma) {
        SetRedTarget(gamma->GetRedTarget());
        SetGreenTarget(gamma->GetGreenTarget());
        SetBlueTarget(gamma->GetBlueTarget());
        mCurveGamma = gamma->GetTargetGamma();
        rc = WriteCurve();
    }
    const int16_t closed = CloseTarget();
    return rc != 0 ? rc : closed;
}

} // namespace curvant
