/*
 * Copies the target curves, and for undo also the global curve, white point and path, into
 * snapshot splines and back. An undo snapshot is given up once restored, while a reset snapshot
 * stays for repeated use, so SaveUndo or SaveReset has to run before Undo or Reset has any effect.
 * The rest turns the stored target and curve paths into names and writes the uncorrected curves as
 * text. Names are derived from the paths on request and not stored separately.
 */
#include "plugins/calibration/model/Gamma.h"

#include "platform/text/AsciiCase.h"
#include "platform/text/DecimalText.h"

#include <cstring>
#include <string>

namespace curvant {

namespace {

// Copies instead of moving, so the snapshot keeps its own spline, and recreates a live curve that
// was deleted after the snapshot was taken.
void restore(std::unique_ptr<CSpline>& to, const std::unique_ptr<CSpline>& from)
{
    if (!to)
        to = std::make_unique<CSpline>();
    to->Copy(from.get());
}

} // namespace

void Gamma::SaveUndo()
{
    // The undo splines are dereferenced below, so a failed allocation ends here, before the white
    // point and path are overwritten.
    if (AllocateUndo() != 0)
        return;
    mUndoRedTarget->Copy(mRedTarget.get());
    mUndoGreenTarget->Copy(mGreenTarget.get());
    mUndoBlueTarget->Copy(mBlueTarget.get());
    mUndoGlobal->Copy(mGlobalCurve.get());
    mUndoWhitePoint = mTargetWhitePoint;
    mUndoKelvin = mTargetKelvin;
    mUndoTargetPath = CutText(mTargetPath.c_str(), kNameChars);
}

void Gamma::Undo()
{
    // The red spline stands for the whole snapshot: without it there is nothing to go back to.
    if (!mUndoRedTarget)
        return;
    restore(mRedTarget, mUndoRedTarget);
    restore(mGreenTarget, mUndoGreenTarget);
    restore(mBlueTarget, mUndoBlueTarget);
    restore(mGlobalCurve, mUndoGlobal);
    mTargetWhitePoint = mUndoWhitePoint;
    mTargetKelvin = mUndoKelvin;
    mTargetPath = mUndoTargetPath;
    DeleteUndo();
}

void Gamma::SaveReset()
{
    if (AllocateReset() != 0)
        return;
    mResetRedTarget->Copy(mRedTarget.get());
    mResetGreenTarget->Copy(mGreenTarget.get());
    mResetBlueTarget->Copy(mBlueTarget.get());
}

void Gamma::Reset()
{
    if (!mResetRedTarget)
        return;
    restore(mRedTarget, mResetRedTarget);
    restore(mGreenTarget, mResetGreenTarget);
    restore(mBlueTarget, mResetBlueTarget);
    // The global curve is not part of the reset snapshot; an existing one goes back to gamma 1.0
    // and a missing one is not created.
    if (mGlobalCurve)
        mGlobalCurve->SetSplineGamma(1.0);
}

bool Gamma::HasBeenValidated() const
{
    // A curve that exists but has no points does not count as a validation.
    return mRedCorrectedCurve && mRedCorrectedCurve->GetNumberOfPoints() >= 1;
}

bool Gamma::HasBeenCalibrated() const
{
    return invUncRed && invUncRed->GetNumberOfPoints() >= 1;
}

void Gamma::SetTargetName(const char* name) { mTargetPath = CutText(name, kPathChars); }
void Gamma::SetTargetPath(const char* path) { mTargetPath = CutText(path, kPathChars); }
void Gamma::SetCurveName(const char* name) { mCurvePath = CutText(name, kPathChars); }
void Gamma::SetCurvePath(const char* path) { mCurvePath = CutText(path, kPathChars); }

namespace {

void copyOut(const std::string& text, char* out)
{
    // The extra byte is the terminating null. No buffer size is passed, so the caller's buffer
    // must hold the text's length plus one.
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// The last component of a path, without the file type's extension. Paths here are
// POSIX paths, so the component starts after the last '/'.
std::string nameOf(const std::string& path, const char* extension)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Both extensions in use have four characters. "/a/Office.TGT" gives "Office", while a name
    // that is just ".tgt" stays whole instead of becoming empty.
    if (name.size() > 4 && qascii::endsWithIgnoringCase(name, extension))
        name.resize(name.size() - 4);
    if (name.size() > Gamma::kNameChars)
        name.resize(Gamma::kNameChars);
    return name;
}

} // namespace

std::string Gamma::GetTargetName() const { return nameOf(mTargetPath, ".tgt"); }
std::string Gamma::GetCurveName() const { return nameOf(mCurvePath, ".crv"); }
void Gamma::GetTargetName(char* name) const { copyOut(GetTargetName(), name); }
void Gamma::GetCurveName(char* name) const { copyOut(GetCurveName(), name); }
void Gamma::GetTargetPath(char* path) const { copyOut(mTargetPath, path); }
void Gamma::GetCurvePath(char* path) const { copyOut(mCurvePath, path); }

void Gamma::DumpCurves(FILE* stream) const
{
    if (!stream)
        return;
    std::fputs("uncRed, uncGrn, uncBlu, uncGra, invUncRed, invUncGrn, invUncBlu, invUncGra\n", stream);
    // The heading is already written, so a stream with that single line means that at least one
    // curve was missing.
    if (!uncRed || !uncGrn || !uncBlu || !uncGra || !invUncRed || !invUncGrn || !invUncBlu || !invUncGra)
        return;
    // The red curve's point count governs all eight columns, so the other curves need at least as
    // many points.
    for (int i = 0; i < uncRed->GetNumberOfPoints(); ++i) {
        const double row[] = {uncRed->GetY(i),    uncGrn->GetY(i),    uncBlu->GetY(i),    uncGra->GetY(i),
                              invUncRed->GetX(i), invUncGrn->GetX(i), invUncBlu->GetX(i), invUncGra->GetX(i)};
        std::string line;
        for (double v : row)
            line += (line.empty() ? "" : ", ") + qascii::fixedText(v, 3, 5);
        line += '\n';
        std::fputs(line.c_str(), stream);
    }
}

} // namespace curvant
