/*
 * Declares a colour match that owns its two profiles and builds its transform only when a
 * conversion or world() first needs it. The const conversions share that cached state, which is
 * why it is mutable; setters that replace a profile or the intent clear it. Either one direct
 * world or a pair of worlds through XYZ is in place, depending on the intent.
 */
#pragma once

#include <memory>
#include <vector>

#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/tsk_ColorWorld.h"

// After a successful build, exactly one of two forms holds: mWorld alone, or mToXYZ with mFromXYZ
// for the compensating intent. Code that changes what a build depends on must call
// invalidateMatchWorld, or conversions go on with the old transform.
class tsk_ColorMatch : public tsk_ColorMatchIF {
public:
    // Has no input or output profile; conversions return false until the setters have supplied
    // both.
    tsk_ColorMatch();
    tsk_ColorMatch(const tsk_ColorMatchIF& other);
    tsk_ColorMatch(tsk_ColorProfileIF* input, tsk_ColorProfileIF* output, eRenderingIntent intent,
                   double srcBlackY, double dstBlackY);   // takes the profiles over
    ~tsk_ColorMatch() override = default;

    const tsk_ColorProfileIF* inputProfile() const override { return mInput.get(); }
    const tsk_ColorProfileIF* outputProfile() const override { return mOutput.get(); }
    eRenderingIntent renderingIntent() const override { return mIntent; }
    // The level the built transform uses, which may be an estimate, and not the constructor's
    // argument. It is -1 before a build and under the intents without compensation.
    double blackPointComp_srcY() const override { return mSrcBlackY; }
    double blackPointComp_dstY() const override { return mDstBlackY; }
    bool matchColors(rgbColor* colors, int count) const override;
    bool matchColors(const rgbColor* in, rgbColor* out, int count) const override;
    bool matchColors(const rgbColor* in, XYZColor* out, int count, bool adaptation,
                     bool luminance) const override;
    bool matchColors(const XYZColor* in, rgbColor* out, int count, bool adaptation,
                     bool luminance) const override;
    bool matchColors(const rgbColor* in, LabColor* out, int count) const override;
    bool matchColors(const cmykColor* in, LabColor* out, int count) const override;
    bool matchColors(const LabColor* in, rgbColor* out, int count) const override;
    bool matchColors(const LabColor* in, cmykColor* out, int count) const override;
    bool matchImage(const QImage& in, QImage& out) const override;
    bool matchImage(const tsk_ColorImageIF& in, tsk_ColorImageIF& out,
                    const double* values) const override;
    void setInputProfile(const QString& path) override;
    void setInputProfile(const tsk_ColorProfileIF& profile) override;
    void setOutputProfile(const QString& path) override;
    void setOutputProfile(const tsk_ColorProfileIF& profile) override;
    void setRenderingIntent(eRenderingIntent intent) override;
    double temperature() const override;
    void setTemperature(double kelvin) override;
    bool isD65_10degree() const override;
    void setD65_10degree(bool on) override;
    bool getInputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const override;
    bool setInputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) override;
    bool getOutputXYZTag(tsk_ColorProfileIF::eTagID tag, xyzColor& value) const override;
    bool setOutputXYZTag(tsk_ColorProfileIF::eTagID tag, const xyzColor& value) override;

    // The one world of a match without black-point compensation, built now if it was not
    // yet; none for the compensating intent, whose conversion takes two worlds.
    const tsk_ColorWorld* world() const;
    // Rebuilds in any case, even where a transform exists; conversions go through ensureWorld,
    // which builds only when there is none.
    void updateMatchWorld() const;
    void invalidateMatchWorld() const;
    bool applyBlackPointCompensation(XYZColor* colors, int count) const;
    bool applyBlackPointCompensation(const XYZColor* in, XYZColor* out, int count) const;
    bool applyBlackPointCompensation(tsk_ColorImageIF& image) const;
    // Positive when both black levels lie from 0 up to, but not including, 100; otherwise -1, on
    // which the functions above return false.
    double blackPointCompensationScaleFactor() const;
    // A Y on the scale where white is 100, or -1 on failure.
    double estimateBlackPoint(const tsk_ColorProfileIF& profile) const;

    // Self-tests and dumps (developer aids; output to the debug stream).
    static void test();
    static void testBlackPointCompensation();
    static void testMatchColorsCMYK(tsk_ColorMatchIF& match, const std::vector<cmykColor>& patches);
    static void testMatchImageCMYK(tsk_ColorMatchIF& match, const std::vector<cmykColor>& patches);
    static void testMatchColorsLab(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                   double gamma, const double m[3][3]);
    static void testMatchImageLab(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                  double gamma, const double m[3][3]);
    static void testMatchColorsRGB(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                   double inGamma, const double inM[3][3], double outGamma,
                                   const double outM[3][3]);
    static void testMatchImageRGB(tsk_ColorMatchIF& match, const std::vector<rgbColor>& patches,
                                  double inGamma, const double inM[3][3], double outGamma,
                                  const double outM[3][3]);
    static void dumpImage(const char* name, const tsk_ColorImageIF& image);
    static void dumpImage(const char* name, const QImage& image);
    static void dumpImage(const char* name, const unsigned char* data, int width, int height,
                          int bytesPerLine);
    static void dumpImage(const char* name, const unsigned char* data, int width, int height,
                          int bitsPerChannel, int channels, long long rowStep, long long columnStep,
                          long long channelStep);

private:
    bool ensureWorld() const;
    // One half alone does not count as built, so ensureWorld would start again.
    bool hasBpcWorlds() const { return mToXYZ && mFromXYZ; }
    // Compares the stored spaces, so it needs no transform and is false while a profile is
    // missing.
    bool spaces(tsk_ColorProfileIF::eColorSpace in, tsk_ColorProfileIF::eColorSpace out) const {
        return mInSpace == in && mOutSpace == out;
    }
    // Takes ownership of `profile`. `slot` and `space` must be the pair of the same side, mInput
    // with mInSpace or mOutput with mOutSpace.
    void setProfile(std::unique_ptr<tsk_ColorProfileIF>& slot, tsk_ColorProfileIF::eColorSpace& space,
                    tsk_ColorProfileIF* profile);

    // Const conversions fill these three on demand, so even a const call can write to the object,
    // and does so without a lock.
    mutable std::unique_ptr<tsk_ColorWorld> mWorld;
    mutable std::unique_ptr<tsk_ColorWorld> mToXYZ;
    mutable std::unique_ptr<tsk_ColorWorld> mFromXYZ;
    std::unique_ptr<tsk_ColorProfileIF> mInput;
    std::unique_ptr<tsk_ColorProfileIF> mOutput;
    // Made once in the constructor and kept: the middle station of the compensating route, the
    // start for a DCP input and the reference for black-point estimates.
    std::unique_ptr<tsk_ColorProfileIF> mXYZ;
    eRenderingIntent mIntent = tsk_ColorWorldIF::intentPerceptual;
    // What the caller asked for, -1 for an estimate. Kept apart from the levels in use below, so
    // that a rebuild can estimate again for a new profile.
    double mSrcBlackParam = -1;
    double mDstBlackParam = -1;
    mutable double mSrcBlackY = -1;
    mutable double mDstBlackY = -1;
    // Copies of the profiles' data colour spaces, renewed by setProfile along with the profile.
    tsk_ColorProfileIF::eColorSpace mInSpace = tsk_ColorProfileIF::csNone;
    tsk_ColorProfileIF::eColorSpace mOutSpace = tsk_ColorProfileIF::csNone;
    // The profiles' chad matrices and their inverses, unit matrices until a build reads the tags.
    mutable double mInAdapt[3][3];
    mutable double mInAdaptInv[3][3];
    mutable double mOutAdapt[3][3];
    mutable double mOutAdaptInv[3][3];
    // The luminance tags divided by 100. Conversions use only the Y, at index 1.
    mutable double mInLumi[3] = {0, 0, 0};
    mutable double mOutLumi[3] = {0, 0, 0};
};
