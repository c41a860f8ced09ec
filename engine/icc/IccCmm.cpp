/*
 * Turns a chain of profiles into one Little CMS transform and runs pixels through it. Profiles are
 * gathered first, each with its intent; Begin then builds the transform and fixes the colour
 * spaces and channel counts that Apply sizes its buffers by. Apply widens the floats with toLcms,
 * transforms doubles, and narrows them with fromLcms. Once Begin has succeeded the chain is
 * closed.
 */
#include "engine/icc/IccCmm.h"

#include "engine/icc/LcmsContext.h"

namespace {

// Scale from the engine's float encoding to Little CMS's doubles, per channel.
void toLcms(cmsColorSpaceSignature space, const float* in, double* out, int channels) {
    switch (space) {
    case cmsSigXYZData:
        for (int c = 0; c < channels; c++)
            out[c] = double(in[c]) * 2.0;
        break;
    case cmsSigLabData:
        // L* spans 0..100, a* and b* -128..127: an encoded 0.5 gives L* 50 but a* -0.5, as neutral
        // sits at 128 / 255.
        out[0] = double(in[0]) * 100.0;
        out[1] = double(in[1]) * 255.0 - 128.0;
        out[2] = double(in[2]) * 255.0 - 128.0;
        break;
    case cmsSigCmykData:
        // Little CMS counts ink in percent, so 0.25 becomes 25.
        for (int c = 0; c < channels; c++)
            out[c] = double(in[c]) * 100.0;
        break;
    default:
        for (int c = 0; c < channels; c++)
            out[c] = double(in[c]);
        break;
    }
}

// Undoes toLcms's scaling. Nothing is clamped, so a result outside the encoding's range reaches
// the caller as it is.
void fromLcms(cmsColorSpaceSignature space, const double* in, float* out, int channels) {
    switch (space) {
    case cmsSigXYZData:
        for (int c = 0; c < channels; c++)
            out[c] = float(in[c] * 0.5);
        break;
    case cmsSigLabData:
        out[0] = float(in[0] / 100.0);
        out[1] = float((in[1] + 128.0) / 255.0);
        out[2] = float((in[2] + 128.0) / 255.0);
        break;
    case cmsSigCmykData:
        for (int c = 0; c < channels; c++)
            out[c] = float(in[c] / 100.0);
        break;
    default:
        for (int c = 0; c < channels; c++)
            out[c] = float(in[c]);
        break;
    }
}

}   // namespace

IccCmm::~IccCmm() {
    // The pipeline is a duplicate, not the transform's own, so each is freed separately.
    if (mTransform)
        cmsDeleteTransform(mTransform);
    if (mPipeline)
        cmsPipelineFree(mPipeline);
}

IccCmmStatus IccCmm::AddXform(cmsHPROFILE profile, cmsUInt32Number intent) {
    if (!profile || mTransform)
        return icCmmStatBad;
    mProfiles.push_back(profile);
    mIntents.push_back(intent);
    return icCmmStatOk;
}

IccCmmStatus IccCmm::Begin() {
    // A second Begin would overwrite the transform and leak it; after a failed one mTransform is
    // still null and Begin may be tried again.
    if (mProfiles.empty() || mTransform)
        return icCmmStatBad;
    cmsHPROFILE first = mProfiles.front(), last = mProfiles.back();
    mInSpace = cmsGetColorSpace(first);
    // A device link keeps its output space in the PCS field: an RGB to CMYK link has RGB as its
    // colour space and CMYK as its PCS.
    mOutSpace = cmsGetDeviceClass(last) == cmsSigLinkClass ? cmsGetPCS(last) : cmsGetColorSpace(last);
    mInChannels = int(cmsChannelsOf(mInSpace));
    mOutChannels = int(cmsChannelsOf(mOutSpace));
    // Zero bytes with the float flag is Little CMS's way of writing doubles.
    cmsUInt32Number inFormat = cmsFormatterForColorspaceOfProfile(first, 0, TRUE);
    cmsUInt32Number outFormat = cmsGetDeviceClass(last) == cmsSigLinkClass
                                    ? cmsFormatterForPCSOfProfile(last, 0, TRUE)
                                    : cmsFormatterForColorspaceOfProfile(last, 0, TRUE);
    std::vector<cmsBool> bpc(mProfiles.size(), FALSE);
    std::vector<cmsFloat64Number> adaptation(mProfiles.size(), 1.0);
    {
        // The capture must end with this block, since until then it takes pipelines made on this
        // thread.
        const trelmo::PipelineCapture capture(&mPipeline);
        mTransform = cmsCreateExtendedTransform(
            trelmo::lcmsContext(), cmsUInt32Number(mProfiles.size()), mProfiles.data(), bpc.data(),
            mIntents.data(), adaptation.data(), nullptr, 0, inFormat, outFormat, cmsFLAGS_NOCACHE);
    }
    // The copy may exist although the transform failed. Clearing it also empties the slot, which a
    // retry needs because an occupied slot is not filled again.
    if (!mTransform && mPipeline) {
        cmsPipelineFree(mPipeline);
        mPipeline = nullptr;
    }
    return mTransform ? icCmmStatOk : icCmmStatBad;
}

IccCmmStatus IccCmm::Apply(float* dst, const float* src, unsigned count) const {
    if (!mTransform || !dst || !src)
        return icCmmStatBad;
    // A few colours at a time (the gamut checks, the 3D-LUT's grid points) stay on the
    // stack; whole image rows take the heap once per call.
    constexpr unsigned kStackPixels = 16;
    constexpr int kMaxChannels = cmsMAXCHANNELS;
    double inStack[kStackPixels * kMaxChannels], outStack[kStackPixels * kMaxChannels];
    std::vector<double> inHeap, outHeap;
    double* in = inStack;
    double* out = outStack;
    if (count > kStackPixels || mInChannels > kMaxChannels || mOutChannels > kMaxChannels) {
        inHeap.resize(size_t(count) * mInChannels);
        outHeap.resize(size_t(count) * mOutChannels);
        in = inHeap.data();
        out = outHeap.data();
    }
    // The whole source is converted before anything is written to dst, so both may be the same
    // memory.
    for (unsigned i = 0; i < count; i++)
        toLcms(mInSpace, src + size_t(i) * mInChannels, in + size_t(i) * mInChannels, mInChannels);
    cmsDoTransform(mTransform, in, out, count);
    for (unsigned i = 0; i < count; i++)
        fromLcms(mOutSpace, out + size_t(i) * mOutChannels, dst + size_t(i) * mOutChannels,
                 mOutChannels);
    return icCmmStatOk;
}
