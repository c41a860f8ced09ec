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
// Asked for words, it takes instead the next pipeline that Little CMS sets out to
// optimise between 16-bit formats and leaves identity curves in its place: it serves
// a device link made from a transform only to read the transform's own optimised
// pipeline, which the link hands to the optimisations that way, never a transform
// that is to be used.
class PipelineCapture {
public:
    enum class Samples { Float, Words };
    explicit PipelineCapture(cmsPipeline** slot, Samples samples = Samples::Float);
    ~PipelineCapture();
    PipelineCapture(const PipelineCapture&) = delete;
    PipelineCapture& operator=(const PipelineCapture&) = delete;

    cmsPipeline** slot() const { return mSlot; }
    Samples samples() const { return mSamples; }

private:
    cmsPipeline** mSlot;
    Samples mSamples;
    const PipelineCapture* mPrevious;
};

}   // namespace trelmo
