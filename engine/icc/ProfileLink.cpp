#include "engine/icc/ProfileLink.h"

#include <array>
#include <vector>

#include <lcms2_plugin.h>

#include "engine/icc/ToneCurveReverse.h"

namespace trelmo {
namespace {

constexpr cmsTagSignature kCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

// Whether Little CMS takes the chain's last profile from the connection space to its
// device space: it walks the chain as below.
bool lastIsOutput(cmsUInt32Number count, cmsHPROFILE profiles[]) {
    cmsColorSpaceSignature current = cmsGetColorSpace(profiles[0]);
    bool output = false;
    for (cmsUInt32Number i = 0; i < count; i++) {
        const cmsProfileClassSignature kind = cmsGetDeviceClass(profiles[i]);
        const bool link = kind == cmsSigLinkClass || kind == cmsSigAbstractClass;
        const bool input = (i == 0 && !link) || (current != cmsSigXYZData && current != cmsSigLabData);
        output = !input && !link && kind != cmsSigNamedColorClass;
        current = (input || link) ? cmsGetPCS(profiles[i]) : cmsGetColorSpace(profiles[i]);
    }
    return output;
}

// An RGB profile that Little CMS reads as a matrix-shaper in the output direction, for
// every intent: no table for any intent, three colorants and three tone curves.
bool isOutputShaper(cmsHPROFILE profile) {
    if (cmsGetColorSpace(profile) != cmsSigRgbData)
        return false;
    for (cmsTagSignature table : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigDToB0Tag,
                                  cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag})
        if (cmsIsTag(profile, table))
            return false;
    return cmsIsMatrixShaper(profile);
}

struct ToneCurves {
    std::array<cmsToneCurve*, 3> curves{};
    ToneCurves() = default;
    ToneCurves(const ToneCurves&) = delete;
    ToneCurves& operator=(const ToneCurves&) = delete;
    ~ToneCurves() {
        for (cmsToneCurve* c : curves)
            if (c)
                cmsFreeToneCurve(c);
    }
};

// The output profile as the link reads it, but with tone curves whose reverse is a
// short walk: what else the link reads of it (the header, colorants, white point and
// adaptation, for the absolute intent) is copied as it is.
class StandIn {
public:
    StandIn(cmsContext context, cmsHPROFILE profile) : mProfile(cmsCreateProfilePlaceholder(context)) {
        if (!mProfile)
            return;
        cmsSetDeviceClass(mProfile, cmsGetDeviceClass(profile));
        cmsSetColorSpace(mProfile, cmsGetColorSpace(profile));
        cmsSetPCS(mProfile, cmsGetPCS(profile));
        cmsSetEncodedICCversion(mProfile, cmsGetEncodedICCversion(profile));
        cmsSetHeaderRenderingIntent(mProfile, cmsGetHeaderRenderingIntent(profile));
        cmsSetHeaderFlags(mProfile, cmsGetHeaderFlags(profile));
        for (cmsTagSignature tag : {cmsSigMediaWhitePointTag, cmsSigMediaBlackPointTag, cmsSigChromaticAdaptationTag,
                                    cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
                                    cmsSigLuminanceTag}) {
            if (!cmsIsTag(profile, tag))
                continue;
            const void* value = cmsReadTag(profile, tag);
            if (!value || !cmsWriteTag(mProfile, tag, value))
                return;
        }
        const cmsUInt16Number ends[2] = {0, 0xffff};
        ToneCurves straight;
        for (cmsToneCurve*& c : straight.curves)
            if (!(c = cmsBuildTabulatedToneCurve16(context, 2, ends)))
                return;
        for (int c = 0; c < 3; c++)
            if (!cmsWriteTag(mProfile, kCurveTags[c], straight.curves[size_t(c)]))
                return;
        mReady = true;
    }
    ~StandIn() {
        if (mProfile)
            cmsCloseProfile(mProfile);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool isReady() const { return mReady; }
    cmsHPROFILE profile() const { return mProfile; }

private:
    cmsHPROFILE mProfile;
    bool mReady = false;
};

// The chain linked through the stand-in, whose last stage (the stand-in's reversed
// curves) is then replaced by the profile's own reversed curves; none where the pipeline
// does not end as expected.
cmsPipeline* linkThroughStandIn(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                                cmsHPROFILE profiles[], cmsBool bpc[], cmsFloat64Number adaptation[],
                                cmsUInt32Number flags) {
    cmsHPROFILE output = profiles[count - 1];
    std::array<const cmsToneCurve*, 3> curves{};
    bool anyTable = false, anyShared = false;
    for (size_t c = 0; c < 3; c++) {
        curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(output, kCurveTags[c]));
        if (!curves[c])
            return nullptr;
        anyTable = anyTable || cmsGetToneCurveParametricType(curves[c]) <= 0;
        for (size_t earlier = 0; earlier < c; earlier++)
            anyShared = anyShared || curves[earlier] == curves[c];
    }
    // Curves of formulas Little CMS reverses quickly itself, each once; where channels
    // share one (the tags of a neutral display do), it is reversed here once for them all.
    if (!anyTable && !anyShared)
        return nullptr;
    // A channel whose curve is an earlier channel's takes a copy of that channel's reverse.
    ToneCurves reversed;
    for (size_t c = 0; c < 3; c++) {
        size_t same = 0;
        while (same < c && curves[same] != curves[c])
            same++;
        reversed.curves[c] = same < c ? cmsDupToneCurve(reversed.curves[same]) : reverseToneCurve(context, curves[c]);
        if (!reversed.curves[c])
            return nullptr;
    }
    const StandIn standIn(context, output);
    if (!standIn.isReady())
        return nullptr;
    // The black the last step scales to is found through the profile's own curves.
    if (bpc[count - 1]) {
        cmsCIEXYZ own, standIns;
        cmsDetectDestinationBlackPoint(&own, output, intents[count - 1], 0);
        cmsDetectDestinationBlackPoint(&standIns, standIn.profile(), intents[count - 1], 0);
        if (own.X != standIns.X || own.Y != standIns.Y || own.Z != standIns.Z)
            return nullptr;
    }
    std::vector<cmsHPROFILE> chain(profiles, profiles + count);
    chain.back() = standIn.profile();
    cmsPipeline* lut = _cmsDefaultICCintents(context, count, intents, chain.data(), bpc, adaptation, flags);
    if (!lut)
        return nullptr;
    cmsStage* last = nullptr;
    cmsPipelineUnlinkStage(lut, cmsAT_END, &last);
    const bool curvesLast = last && cmsStageType(last) == cmsSigCurveSetElemType &&
                            cmsStageInputChannels(last) == 3 && cmsStageOutputChannels(last) == 3;
    if (last)
        cmsStageFree(last);
    cmsStage* own = curvesLast ? cmsStageAllocToneCurves(context, 3, reversed.curves.data()) : nullptr;
    if (!own || !cmsPipelineInsertStage(lut, cmsAT_END, own)) {
        if (own)
            cmsStageFree(own);
        cmsPipelineFree(lut);
        return nullptr;
    }
    return lut;
}

// Whether Little CMS takes the profile's black in the intent to be the perceptual
// reference medium's (cmsDetectBlackPoint's and cmsDetectDestinationBlackPoint's rule): a
// device's version-4 tables of the perceptual or saturation intent. A matrix-shaper's
// conversion is colorimetric whatever the intent, its black its darkest colorant's.
bool mediumBlack(cmsHPROFILE profile, cmsUInt32Number intent) {
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile);
    return (intent == INTENT_PERCEPTUAL || intent == INTENT_SATURATION) &&
           cmsGetEncodedICCversion(profile) >= 0x4000000 && kind != cmsSigLinkClass &&
           kind != cmsSigAbstractClass && kind != cmsSigNamedColorClass && !cmsIsMatrixShaper(profile);
}

}   // namespace

cmsPipeline* linkProfiles(cmsContext context, cmsUInt32Number count, cmsUInt32Number intents[],
                          cmsHPROFILE profiles[], cmsBool bpc[], cmsFloat64Number adaptation[],
                          cmsUInt32Number flags) {
    // The steps of which one side's black is the medium's keep their compensation: between
    // two colorimetric blacks there is none the module did not ask for.
    std::vector<cmsBool> scaled(count, FALSE);
    for (cmsUInt32Number i = 1; i < count; i++)
        scaled[i] = bpc[i] && (mediumBlack(profiles[i - 1], intents[i]) || mediumBlack(profiles[i], intents[i]));
    // A clip after the curves would end the pipeline instead of them.
    if (count >= 2 && !(flags & cmsFLAGS_NONEGATIVES) && lastIsOutput(count, profiles) &&
        isOutputShaper(profiles[count - 1])) {
        if (cmsPipeline* lut =
                linkThroughStandIn(context, count, intents, profiles, scaled.data(), adaptation, flags))
            return lut;
    }
    return _cmsDefaultICCintents(context, count, intents, profiles, scaled.data(), adaptation, flags);
}

}   // namespace trelmo
