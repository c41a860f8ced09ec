/*
 * Moves calibration targets between a Gamma and a BrevonTarget in both directions. Saving runs
 * through writeTarget, which fills the target object, creates the file and writes it, and the
 * Gamma learns the new path only after a successful write. Opening saves an undo state, reads the
 * file, copies its values into the Gamma, then marks the change, resets the object and closes the
 * file. A failed open or read returns before any target value in the Gamma has changed.
 */
#include "plugins/calibration/profile/GammaTargetFiles.h"

#include "plugins/calibration/host/HostCallbacks.h"
#include "plugins/calibration/model/Gamma.h"
#include "plugins/calibration/profile/BrevonTarget.h"

namespace curvant {

namespace {

// The target object takes the calibration object's targets. Luminances count only in
// measured-luminance mode.
void fillTarget(Gamma& gamma, BrevonTarget& target, bool withWhite)
{
    target.SetRedTarget(gamma.GetRedTarget());
    target.SetGreenTarget(gamma.GetGreenTarget());
    target.SetBlueTarget(gamma.GetBlueTarget());
    // A curve save skips this block, so the white point and luminances in the target object stay
    // as they were; the gamma below is set in both cases.
    if (withWhite) {
        target.SetWhitePointKelvin(gamma.GetTargetKelvin());
        target.SetWhitePoint(gamma.GetTargetWhitePoint());
        // Outside measured mode both luminances become -1.0, the pair OpenTargetFile looks for
        // when it chooses the visual mode.
        const bool measured = gamma.mLuminanceMode != 0;
        target.SetBlackLuminance(measured ? gamma.GetTargetBlackLuminance() : -1.0);
        target.SetWhiteLuminance(measured ? gamma.GetTargetWhiteLuminance() : -1.0);
    }
    target.SetCurveGamma(gamma.GetTargetGamma());
}

// Fills a fresh target file and writes it whole (withWhite) or its curves alone; the
// first failure's code, the file left open.
int16_t writeTarget(Gamma& gamma, BrevonTarget& target, bool withWhite)
{
    fillTarget(gamma, target, withWhite);
    if (int16_t err = target.CreateTarget())
        return err;
    return withWhite ? target.WriteTarget() : target.WriteCurve();
}

} // namespace

int16_t BrevonTarget::SaveTargetFile(Gamma* gamma)
{
    if (!gamma)
        return kTargetWriteFailed;
    // Unlike the free SaveTargetFile, this folds every failure code into kTargetWriteFailed and
    // does not call CloseTarget.
    if (writeTarget(*gamma, *this, true) != 0)
        return kTargetWriteFailed;
    gamma->SetTargetPath(mPath.c_str());
    gamma->SetCurvePath(mPath.c_str());
    return 0;
}

int16_t BrevonTarget::SaveCurveFile(Gamma* gamma)
{
    if (!gamma)
        return kTargetWriteFailed;
    if (writeTarget(*gamma, *this, false) != 0)
        return kTargetWriteFailed;
    gamma->SetCurvePath(mPath.c_str());
    return 0;
}

int16_t OpenTargetFile(Gamma* gamma, BrevonTarget* target)
{
    if (!gamma || !target)
        return kTargetNoProfile;
    // Must come before the updates below, so that the undo state holds the targets as they were
    // before the file.
    gamma->SaveUndo();
    if (int16_t err = target->OpenTarget())
        return err;
    if (int16_t err = target->ReadTarget())
        return err;
    gamma->UpdateRedTarget(target->GetRedTarget());
    gamma->UpdateGreenTarget(target->GetGreenTarget());
    gamma->UpdateBlueTarget(target->GetBlueTarget());
    gamma->SetTargetWhitePoint(target->GetWhitePoint());
    // The cast selects the int16_t overload: the same setter takes the colour first and the
    // temperature second.
    gamma->SetTargetWhitePoint(static_cast<int16_t>(target->GetWhitePointKelvin()));
    gamma->SetTargetFileBlackLuminance(target->GetBlackLuminance());
    gamma->SetTargetFileWhiteLuminance(target->GetWhiteLuminance());
    // Both values must be -1.0 for visual mode; with -1.0 for black and 120 for white the mode is
    // measured.
    gamma->mLuminanceMode =
        target->GetBlackLuminance() == -1.0 && target->GetWhiteLuminance() == -1.0 ? kGA_LumVisual : kGA_LumMeasured;
    const std::string path = target->GetTargetPath();
    gamma->SetTargetPath(path.c_str());
    gamma->SetCurvePath(path.c_str());
    gamma->SetTargetGamma(target->GetCurveGamma());
    gamma->TargetHasChanged();
    gamma->SaveReset();
    gamma->Reset();
    return target->CloseTarget();
}

int16_t OpenCurveFile(Gamma* gamma, BrevonTarget* target)
{
    if (!gamma || !target)
        return kTargetNoProfile;
    gamma->SaveUndo();
    if (int16_t err = target->OpenTarget())
        return err;
    if (int16_t err = target->ReadTarget())
        return err;
    gamma->SetCurvePath(target->GetTargetPath().c_str());
    gamma->UpdateRedTarget(target->GetRedTarget());
    gamma->UpdateGreenTarget(target->GetGreenTarget());
    gamma->UpdateBlueTarget(target->GetBlueTarget());
    gamma->TargetHasChanged();
    // A curve file replaces the curves alone: its gamma is not taken over, and the white point,
    // luminances, luminance mode and target path are not set here.
    gamma->SetTargetGamma(-1.0);
    gamma->SetTargetName(GetStringC(20));
    gamma->SaveReset();
    gamma->Reset();
    return target->CloseTarget();
}

int16_t SaveTargetFile(Gamma* gamma, BrevonTarget* target)
{
    if (!gamma || !target)
        return kTargetWriteFailed;
    if (int16_t err = writeTarget(*gamma, *target, true))
        return err;
    // The paths are recorded even when closing fails, because the data was already written; the
    // close code is still the answer.
    const int16_t result = target->CloseTarget();
    const std::string path = target->GetTargetPath();
    gamma->SetTargetPath(path.c_str());
    gamma->SetCurvePath(path.c_str());
    return result;
}

int16_t SaveCurveFile(Gamma* gamma, BrevonTarget* target)
{
    if (!gamma || !target)
        return kTargetWriteFailed;
    if (int16_t err = writeTarget(*gamma, *target, false))
        return err;
    const int16_t result = target->CloseTarget();
    gamma->SetCurvePath(target->GetTargetPath().c_str());
    return result;
}

} // namespace curvant
