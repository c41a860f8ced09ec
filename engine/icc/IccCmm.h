#pragma once

// The colour-management module behind the engine's worlds: a chain of profiles turned
// into one Little CMS transform. Colours cross it as floats in the engine's encodings:
// device values 0..1, XYZ as X / 2 on the 0..1 scale (Y of white = 1 gives 0.5), and
// L*a*b* as (L / 100, (a + 128) / 255, (b + 128) / 255). The module turns these into
// Little CMS's own double formats and back.

#include <memory>
#include <mutex>
#include <vector>

#include <lcms2.h>

#include "engine/icc/Rgb16Grid.h"

enum IccCmmStatus { icCmmStatOk = 0, icCmmStatBad = 1, icCmmStatAllocErr = 2 };

class IccCmm {
public:
    IccCmm() = default;
    ~IccCmm();
    IccCmm(const IccCmm&) = delete;
    IccCmm& operator=(const IccCmm&) = delete;

    // The profile stays with its owner and must outlive the module.
    IccCmmStatus AddXform(cmsHPROFILE profile, cmsUInt32Number intent);
    IccCmmStatus Begin();
    // Safe to call from several threads at once: the transform is only read, and each
    // call converts in buffers of its own (on the stack for a few pixels).
    IccCmmStatus Apply(float* dst, const float* src, unsigned count) const;
    // For images of 16-bit RGB samples from one RGB space to another: the same chain as
    // one Little CMS transform of interleaved native 16-bit pixels with its default,
    // optimised pipelines: a tenth of Apply's time, each colour within half a
    // just-noticeable difference of Apply's (most in the darkest channels). Built on
    // first use, safe from several threads; none where either end is not RGB or it
    // cannot be made.
    cmsHTRANSFORM rgb16Transform() const;
    // The same transform's table evaluated in place, word for word as the transform
    // gives it; none where the transform is none or is not one such table.
    const trelmo::Rgb16Grid* rgb16Grid() const;

    // The floating-point pipeline the transform evaluates between its input and output
    // formats, for callers that evaluate it stage by stage; none where Little CMS did not
    // hand it over.
    const cmsPipeline* pipeline() const { return mPipeline; }

    int inputChannels() const { return mInChannels; }
    int outputChannels() const { return mOutChannels; }
    cmsColorSpaceSignature inputSpace() const { return mInSpace; }
    cmsColorSpaceSignature outputSpace() const { return mOutSpace; }

private:
    std::vector<cmsHPROFILE> mProfiles;
    std::vector<cmsUInt32Number> mIntents;
    cmsHTRANSFORM mTransform = nullptr;
    cmsPipeline* mPipeline = nullptr;
    mutable std::once_flag mRgb16Once;
    mutable cmsHTRANSFORM mRgb16 = nullptr;
    mutable std::unique_ptr<trelmo::Rgb16Grid> mRgb16Grid;
    cmsColorSpaceSignature mInSpace{}, mOutSpace{};
    int mInChannels = 0, mOutChannels = 0;
};
