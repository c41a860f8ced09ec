#pragma once

// The Little CMS context of the engine. Every profile and transform of the engine is made
// in it, so the rendering-intent plug-in registered here changes nothing for other users
// of Little CMS in the same process.

#include <lcms2.h>

namespace trelmo {

// Made on first use, released when the library unloads.
cmsContext lcmsContext();

// While one of these lives, the next transform made on this thread in the engine's
// context leaves a copy of its floating-point pipeline, as Little CMS evaluates it, in
// *slot (the caller frees it). Only transforms between floating-point formats are
// copied; a caller that evaluates the copy checks it against the transform first.
class PipelineCapture {
public:
    explicit PipelineCapture(cmsPipeline** slot);
    ~PipelineCapture();
    PipelineCapture(const PipelineCapture&) = delete;
    PipelineCapture& operator=(const PipelineCapture&) = delete;

    cmsPipeline** slot() const { return mSlot; }

private:
    cmsPipeline** mSlot;
    const PipelineCapture* mPrevious;
};

}   // namespace trelmo
