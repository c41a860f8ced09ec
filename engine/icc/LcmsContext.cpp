#include "engine/icc/LcmsContext.h"

#include <lcms2_plugin.h>

#include "engine/icc/CurveTagType.h"
#include "engine/icc/ProfileLink.h"

namespace trelmo {
namespace {

// Little CMS switches black-point compensation on by itself for the perceptual and
// saturation intents of version-4 profiles. The engine's intents are the plain ICC
// intents, and black-point compensation is the colour match's own intent, so these
// replacements link the profiles exactly as asked, without that compensation
// (ProfileLink).
cmsPipeline* linkWithoutImplicitBpc(cmsContext id, cmsUInt32Number count,
                                    cmsUInt32Number intents[], cmsHPROFILE profiles[],
                                    cmsBool[], cmsFloat64Number adaptation[],
                                    cmsUInt32Number flags) {
    return linkProfiles(id, count, intents, profiles, adaptation, flags);
}

cmsPluginRenderingIntent gIntents[4] = {
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr}, INTENT_PERCEPTUAL,
     linkWithoutImplicitBpc, "Perceptual"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr},
     INTENT_RELATIVE_COLORIMETRIC, linkWithoutImplicitBpc, "Relative colorimetric"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr}, INTENT_SATURATION,
     linkWithoutImplicitBpc, "Saturation"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr},
     INTENT_ABSOLUTE_COLORIMETRIC, linkWithoutImplicitBpc, "Absolute colorimetric"},
};

thread_local const PipelineCapture* tCapture = nullptr;

// Called with the linked pipeline once Little CMS has taken out what changes nothing;
// answering FALSE leaves it to Little CMS's own optimisations, none of which takes a
// floating-point transform.
cmsBool capturePipeline(cmsPipeline** lut, cmsUInt32Number, cmsUInt32Number* inputFormat,
                        cmsUInt32Number* outputFormat, cmsUInt32Number*) {
    if (!tCapture || *tCapture->slot() || !lut || !*lut)
        return FALSE;
    if (T_FLOAT(*inputFormat) && T_FLOAT(*outputFormat))
        *tCapture->slot() = cmsPipelineDup(*lut);
    return FALSE;
}

cmsPluginOptimization gCapture = {{cmsPluginMagicNumber, 2000, cmsPluginOptimizationSig, nullptr},
                                  capturePipeline};

struct ContextHolder {
    cmsContext context = nullptr;
    ContextHolder() {
        for (int i = 0; i < 3; i++)
            gIntents[i].base.Next = &gIntents[i + 1].base;
        gIntents[3].base.Next = &gCapture.base;
        gCapture.base.Next = curveTagTypePlugin(nullptr);
        context = cmsCreateContext(&gIntents[0], nullptr);
    }
    ~ContextHolder() {
        if (context)
            cmsDeleteContext(context);
    }
};

}   // namespace

PipelineCapture::PipelineCapture(cmsPipeline** slot) : mSlot(slot), mPrevious(tCapture) {
    tCapture = this;
}

PipelineCapture::~PipelineCapture() { tCapture = mPrevious; }

cmsContext lcmsContext() {
    static ContextHolder holder;
    return holder.context;
}

}   // namespace trelmo
