#include "engine/icc/LcmsContext.h"

#include <lcms2_plugin.h>

#include "engine/icc/CurveTagType.h"
#include "engine/icc/Lut16TagType.h"
#include "engine/icc/ProfileLink.h"

namespace trelmo {
namespace {

thread_local const PipelineCapture* tCapture = nullptr;

// The ICC intents, linked by ProfileLink. The module asks for no black-point
// compensation; Little CMS switches it on for the steps into version-4 profiles of the
// perceptual and saturation intents, whose tables' black is the perceptual reference
// medium's, and ProfileLink keeps that. The transforms Little CMS makes meanwhile to find
// those blacks are not the transform being made: none of them is captured.
cmsPipeline* linkIntents(cmsContext id, cmsUInt32Number count, cmsUInt32Number intents[],
                         cmsHPROFILE profiles[], cmsBool bpc[], cmsFloat64Number adaptation[],
                         cmsUInt32Number flags) {
    const PipelineCapture* const capture = tCapture;
    tCapture = nullptr;
    cmsPipeline* lut = linkProfiles(id, count, intents, profiles, bpc, adaptation, flags);
    tCapture = capture;
    return lut;
}

cmsPluginRenderingIntent gIntents[4] = {
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr}, INTENT_PERCEPTUAL,
     linkIntents, "Perceptual"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr},
     INTENT_RELATIVE_COLORIMETRIC, linkIntents, "Relative colorimetric"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr}, INTENT_SATURATION,
     linkIntents, "Saturation"},
    {{cmsPluginMagicNumber, 2000, cmsPluginRenderingIntentSig, nullptr},
     INTENT_ABSOLUTE_COLORIMETRIC, linkIntents, "Absolute colorimetric"},
};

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
        gCapture.base.Next = curveTagTypePlugin(parametricCurveTagTypePlugin(lut16TagTypePlugin(nullptr)));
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
