#pragma once

// The colour-management module behind the engine's worlds: a chain of profiles turned
// into one Little CMS transform. Colours cross it as floats in the engine's encodings:
// device values 0..1, XYZ as X / 2 on the 0..1 scale (Y of white = 1 gives 0.5), and
// L*a*b* as (L / 100, (a + 128) / 255, (b + 128) / 255). The module turns these into
// Little CMS's own double formats and back.

#include <vector>

#include <lcms2.h>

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
    cmsColorSpaceSignature mInSpace{}, mOutSpace{};
    int mInChannels = 0, mOutChannels = 0;
};
