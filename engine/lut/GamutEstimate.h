#pragma once

// A quick estimate of the colour difference the gamut checker finds for an RGB display
// profile built from primaries and tone curves: the L*a*b* colour is taken to the
// display's linear RGB through the primaries, held within the range the device values
// reach, and taken back, all in doubles. It leaves out what the checker's own round
// trip adds (the 16-bit steps, the sampled tone curves and their inverses), so it is
// only a guide: the export trusts it only where it lies clearly on one side of the
// threshold, by a margin measured against the checker itself (see gamutMargin).

#include <lcms2.h>

namespace trelmo {

class GamutEstimate {
public:
    // Which vector registers squaredDeltaE8 works in: the widest the processor has (AVX's
    // where it has AVX2, else SSE2's), or SSE2's two lanes on any processor.
    enum class Lanes { Widest, Two };

    // No estimate (isValid() false) for a profile that is not RGB, has no primaries
    // and tone curves, or converts through lookup tables.
    explicit GamutEstimate(cmsHPROFILE profile, Lanes lanes = Lanes::Widest);

    bool isValid() const { return mValid; }
    // The CIE76 difference between L*a*b* (D50) and its estimated round trip.
    double deltaE(double L, double a, double b) const;
    // Its square, before the root is taken: deltaE is this value's square root.
    double squaredDeltaE(double L, double a, double b) const;
    // squaredDeltaE of eight colours of single precision at once, each result bit for bit
    // the one squaredDeltaE gives for its colour: they go side by side through the same
    // operations in the same order, in the lanes of vector registers.
    void squaredDeltaE8(const float L[8], const float a[8], const float b[8],
                        double out[8]) const;
    bool fourLanes() const { return mFourLanes; }

private:
    bool mValid = false;
    double mToRgb[3][3] = {};
    double mToXyz[3][3] = {};
    double mLow[3] = {}, mHigh[3] = {};
    // The same entries for the lanes of vector registers, each repeated four times: the
    // matrices' rows (mToRgb, then mToXyz), then mLow and mHigh.
    alignas(32) double mLanes[24][4] = {};
    bool mFourLanes = false;
};

}   // namespace trelmo
