#include "plugins/calibration/profile/CMSSupport.h"

#include "plugins/calibration/display/DisplayDescriptor.h"
#include "plugins/calibration/display/PlatformAccess.h"
#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/util/PluginUtils.h"

#include "platform/clock/Clock.h"
#include "platform/display/DisplayServices.h"
#include "platform/profile/ProfileServices.h"
#include "platform/text/AsciiCase.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace curvant {

namespace fs = std::filesystem;

namespace {

// What the reports say where the host has no text of its own for them: a box of
// numbers alone tells the user nothing.
const char* ownText(int hostText)
{
    switch (hostText) {
    case 6: return "The display's profile could not be found";
    case 7: return "The display's calibration curves could not be loaded from its profile";
    case 9: return "The display profile could not be saved";
    default: return "The display profile could not be used";
    }
}

void report(int hostText, const std::string& detail, int32_t err, int line)
{
    std::string text = GetStringC(hostText);
    if (text.empty())
        text = ownText(hostText);
    DisplayError((text + detail).c_str(), uint32_t(err), kCMSSupportSource, line, 0, 0);
}

// The display as the system lists it now, and where its profile is as that
// listing has it. nullopt where the display is not there: unplugged, its output
// switched off for the moment (a loose cable, a dock), or its id changed with a
// twin's coming or going. That is no failure of its profile: the caller finds the
// display gone and says so in its own words, and its curves come with the reload
// that follows its return. Throws kVTINoCurrentProfile where the display is there
// and has no profile. The display is looked up once: asked again half-way, a
// display switching off and on would look as if it had lost its profile.
struct ListedProfile {
    qdisplay::DisplayInfo display;
    std::string location;
};

std::optional<ListedProfile> listedProfile(const std::string& displayUuid)
{
    if (displayUuid.empty())
        return std::nullopt;
    auto display = Displays().displayByUuid(displayUuid);
    if (!display)
        return std::nullopt;
    std::string location = GetProfileLocation(*display);
    return ListedProfile{std::move(*display), std::move(location)};
}

void reportCode(int hostText, int32_t code, int32_t err, int line)
{
    report(hostText, " (" + std::to_string(code) + ")", err, line);
}

std::string lower(const std::string& s) { return qascii::lowered(s); }

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isIccName(const std::string& fileName)
{
    const std::string l = lower(fileName);
    return endsWith(l, ".icc") || endsWith(l, ".icm");
}

std::array<ChannelCurve, 3> correctedCurves(Gamma& gamma)
{
    std::array<ChannelCurve, 3> curves;
    const CSpline* c[3] = {gamma.GetRedCorrectedCurve(), gamma.GetGreenCorrectedCurve(),
                           gamma.GetBlueCorrectedCurve()};
    for (int i = 0; i < 3; ++i)
        if (c[i]) {
            const CSpline* curve = c[i];
            curves[i].yAt = [curve](double x) { return curve->GetYValX(x); };
            curves[i].pointCount = curve->GetNumberOfPoints();
        }
    return curves;
}

} // namespace

DisplayProfileSource DisplayProfileSourceOf(Gamma& gamma)
{
    DisplayProfileSource s;
    DisplayDescriptor& display = gamma.GetDisplayDescriptor();
    s.displayUuid = display.GetDeviceUUIDString();
    s.hasDisplay = !s.displayUuid.empty();
    s.grayBalanced = gamma.mGrayBalanced;
    s.vt02Text = gamma.GetVT02();
    s.uncorrectedRed = gamma.GetUncorrectedRed();
    s.uncorrectedGreen = gamma.GetUncorrectedGreen();
    s.uncorrectedBlue = gamma.GetUncorrectedBlue();
    s.uncorrectedWhite = gamma.GetUncorrectedWhite();

    PrivateBlockSource& p = s.privateBlock;
    for (auto [set, get] : {std::pair{&p.uncorrected, &Gamma::GetRawUncorrected},
                            std::pair{&p.corrected, &Gamma::GetRawCorrected}}) {
        char names[48];
        int counts[4] = {};
        std::fill(std::begin(names), std::end(names), ' ');
        (gamma.*get)(names, counts, set->ramps[0].data(), set->ramps[1].data(), set->ramps[2].data(),
                     set->ramps[3].data());
        for (int k = 0; k < 4; ++k) {
            std::copy(names + 12 * k, names + 12 * k + 12, set->names[k].begin());
            set->counts[k] = counts[k];
        }
    }
    p.monitorType = gamma.GetMonitorType();
    p.targetKelvin = gamma.GetTargetKelvin();
    p.targetGamma = gamma.GetTargetGamma();
    p.targetWhite = gamma.GetTargetWhitePoint();
    p.targetWhiteLuminance = gamma.GetTargetWhiteLuminance();
    p.targetBlackLuminance = gamma.GetTargetBlackLuminance();
    p.luminanceMode = gamma.mLuminanceMode;
    gamma.GetTargetCurves(p.targetCurves[0].data(), p.targetCurves[1].data(), p.targetCurves[2].data());
    p.gammaOn = gamma.IsGammaOn();
    p.grayBalanced = gamma.mGrayBalanced;
    p.ambientLight = gamma.mAmbientLight;
    p.ambientXYZ = gamma.GetAmbientLight();
    p.targetName = gamma.GetTargetName();
    p.calType = gamma.GetCalType();
    p.curveName = gamma.GetCurveName();
    p.displayName = display.GetDisplayName();
    p.uncWhiteTrue = gamma.GetUncWhiteTrue();
    return s;
}

void ApplyDisplayProfileEcho(Gamma& gamma, const DisplayProfileEcho& echo)
{
    if (echo.privateBlockWritten) {
        gamma.SetProfileSensorSN(echo.privateBlock.sensorSerial);
        gamma.SetProfileMonitorName(echo.privateBlock.displayName);
    }
    if (echo.vt02TextUsed)
        gamma.ClearVT02();
}

std::string GetProfileLocation(const qdisplay::DisplayInfo& display)
{
    std::string path = Profiles().currentProfilePath(display);
    if (path.empty())
        throw kVTINoCurrentProfile;
    return path;
}

std::string GetProfileLocation(uint32_t displayId)
{
    std::string path = ProfilePathForDisplay(displayId);
    if (path.empty())
        throw kVTINoCurrentProfile;
    return path;
}

int32_t GetMonitorProfileName(const std::string& displayUuid, std::string* path, std::string* name, std::string* ext)
{
    if (path)
        *path = "unknown";
    if (name)
        *name = "unknown";
    if (ext)
        ext->clear();
    try {
        const std::optional<ListedProfile> listed = listedProfile(displayUuid);
        if (!listed)
            return 0;
        const std::string& location = listed->location;
        if (path)
            *path = location;
        const std::string last = LastPathComponent(location);
        const bool profileExt = isIccName(last);
        if (name)
            *name = profileExt ? DeletePathExtension(last) : last;
        if (ext && profileExt)
            // A char, not the string ".": GCC 12 at -O3 misreads libstdc++'s insert of a
            // one-letter string as an overlapping memcpy (-Wrestrict, GCC bug 105329).
            *ext = '.' + PathExtension(last);
    } catch (int32_t code) {
        reportCode(6, code, 0, 273);
    }
    return 0;
}

namespace {

int setProfileStatus(const std::string& path, uint32_t displayId)
{
    const std::string uuid = CGDisplayCreateUUIDFromDisplayID(displayId);
    if (uuid.empty() || path.empty() || !qprofile::isReadableProfile(path))
        return qprofile::kProfileUnreadable;
    return Profiles().setDisplayProfile(uuid, path);
}

} // namespace

bool SetProfileForDisplay(const std::string& path, uint32_t displayId)
{
    return setProfileStatus(path, displayId) == qprofile::kProfileSuccess;
}

int32_t LoadLUT(const std::string& displayUuid)
{
    // An output switched off and on while its curves load (a loose cable, a dock)
    // fails the load although the display is there again when it is looked at: the
    // load is tried again a moment later, and only a failure that stays is
    // reported. A display that is not there is no failure (see listedProfile).
    constexpr int kAttempts = 3;
    constexpr int kPauseMs[kAttempts] = {0, 150, 350};
    int32_t status = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (kPauseMs[attempt] > 0)
            qclock::Clock::instance().sleepMs(kPauseMs[attempt]);
        status = 0;
        try {
            const std::optional<ListedProfile> listed = listedProfile(displayUuid);
            if (!listed)
                return kVTINoCurrentProfile;
            // A reload is done when the curves are in the display: the association it
            // sets again is the current one, so a store that could not take it loses
            // nothing.
            const int set = qprofile::isReadableProfile(listed->location)
                                ? Profiles().setDisplayProfile(listed->display.uuid, listed->location)
                                : qprofile::kProfileUnreadable;
            if (set == qprofile::kProfileSuccess || set == qprofile::kProfileNotStored)
                return 0;
            // Gone between the listing and the load: looked at again.
            if (set == qprofile::kProfileNoSuchDisplay) {
                status = kLoadLUTFailed;
                continue;
            }
            status = kLoadLUTFailed;
            throw kVTIFailedToSetProfile;
        } catch (int32_t code) {
            if (status == 0)
                status = code;
            if (!Displays().displayByUuid(displayUuid))
                return status;
            if (attempt + 1 == kAttempts)
                reportCode(7, code, status, 354);
        }
    }
    return status;
}

int32_t LoadLUTFromProfile(Gamma* gamma)
{
    if (gamma)
        LoadLUT(gamma->GetDisplayDescriptor().GetDeviceUUIDString());
    return 0;
}

int32_t LoadAllLUTs(const std::vector<Gamma*>& objects)
{
    for (Gamma* g : objects)
        if (g)
            LoadLUT(g->GetDisplayDescriptor().GetDeviceUUIDString());
    return 0;
}

int32_t SetGammaFromProfile(uint32_t, const std::string&, int64_t*) { return 0; }
int32_t SetGammaLinear(uint32_t) { return 0; }

std::string ProfileFileNameFor(const std::string& name)
{
    std::string file = name;
    ValidateFileName(file); // no separators survive
    if (file == "." || file == ".." || file.find("..") == 0)
        return {};
    if (isIccName(file))
        file = DeletePathExtension(file);
    if (file.empty())
        return {};
    return file + ".icc";
}

int32_t _SaveProfileV2(Gamma* gamma, const std::string& path, int singlePointGamma, bool setSysProfile)
{
    int32_t code = 0;
    {
        ICCDisplayProfile writer;
        if (!gamma || !writer.CreateProfile()) {
            code = kVTIFailedToCreateProfile;
        } else {
            writer.SetTRC(singlePointGamma != 0, gamma->GetTargetGamma(), correctedCurves(*gamma));
            writer.SetProfileWhitePoint(gamma->GetCorrectedWhite());
            writer.SetColorantTags(gamma->GetCorrectedRed(), gamma->GetCorrectedGreen(), gamma->GetCorrectedBlue());
            writer.SetProfileLuminance(gamma->GetCorrectedWhite().Y, gamma->GetCorrectedBlack().Y);
            writer.SetProfileCopyright(HqA_GetStringVal(0) + " (" + HqA_GetStringVal(1) + " " + HqA_GetStringVal(2) +
                                       ")");
            writer.SetProfileDescription(DeletePathExtension(LastPathComponent(path)));
            DisplayProfileEcho echo;
            const DisplayProfileSource source = DisplayProfileSourceOf(*gamma);
            if (!writer.WriteDisplayProfileTags(source, &echo)) {
                code = kVTIFailedToWriteTag;
            } else {
                ApplyDisplayProfileEcho(*gamma, echo);
                if (!writer.SaveProfileToURL(path))
                    code = kVTIFailedToSaveProfileToFile;
                else if (setSysProfile &&
                         !SetProfileForDisplay(path, gamma->GetDisplayDescriptor().GetCGDirectDisplayID()))
                    code = kVTIFailedToSetProfile;
            }
            writer.CloseProfile();
        }
    }
    if (code != 0)
        report(9, " >>>file://" + path + "<<<", code, 131);
    return code;
}

int32_t SaveProfileToDisk(Gamma* gamma, const std::string& name, int singlePointGamma, bool setSysProfile)
{
    const std::string folder = Profiles().userProfileFolder();
    std::error_code ec;
    if (folder.empty())
        return kVTIFailedToCreateProfilesFolder;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec))
            return kVTIFailedToCreateProfilesFolder;
    }
    const std::string file = ProfileFileNameFor(name);
    const fs::path target = fs::weakly_canonical(fs::path(folder) / file, ec);
    const fs::path base = fs::weakly_canonical(fs::path(folder), ec);
    // The written file must sit directly in the user's profile folder.
    if (file.empty() || ec || target.parent_path() != base) {
        report(9, " >>>" + name + "<<<", kVTIFailedToSaveProfileToFile, 131);
        return kVTIFailedToSaveProfileToFile;
    }
    const int32_t code = _SaveProfileV2(gamma, target.string(), singlePointGamma, setSysProfile);
    // The object follows the file only when it was written.
    if (code == 0 || code == kVTIFailedToSetProfile)
        gamma->SetProfileURL(target.string());
    return code;
}

} // namespace curvant
