#pragma once

// A quick estimate of the colour difference the gamut checker finds for an RGB display
// profile built from primaries and tone curves: the L*a*b* colour is taken to the
// display's linear RGB through the primaries, held within the range the device values
// reach, and taken back, all in doubles. It leaves out what the checker's own round
// trip adds (the 16-bit steps, the sampled tone curves and their inverses), so it is
// only a guide: the export trusts it only where it lies clearly on one side of the
// threshold, by a margin measured against the checker itself (see gamutMargin).

#include <cmath>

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

    // The quick form's colours fall into classes by the least f (L*a*b*'s curve) of their
    // way back: class k from 24/116 + k kQuickClassWidth on, where the curve is less steep
    // than at its start and the single precision strays less (the last class for all
    // beyond). Class 0 takes every other colour.
    static constexpr int kQuickClasses = 8;
    static constexpr double kQuickClassWidth = 0.125;

    // Two bounds on squaredDeltaE (outsideFrom at least insideBelow) and what the quick
    // form below needs to place a value beside them.
    struct Sides {
        double outsideFrom = 0, insideBelow = 0;
        // For each class, single-precision squares that place squaredDeltaE's value for
        // certain: from outsideSure on, at least outsideFrom; below insideSure, below
        // insideBelow; from bandFrom and below bandBelow, between the two.
        float outsideSure[kQuickClasses] = {}, insideSure[kQuickClasses] = {}, bandFrom[kQuickClasses] = {},
              bandBelow[kQuickClasses] = {};
        // What a colour's least f is lowered by before its class is read from it.
        float quickMargin = 0;
        bool quick = false;
    };
    Sides sidesOf(double outsideFrom, double insideBelow) const;
    // squaredDeltaE8 for a caller that only asks where each value lies beside the two
    // bounds: each out value lies on the same side of each bound as squaredDeltaE's value
    // for its colour. Where the processor has AVX2, the colours first go through the
    // estimate's steps in single precision, eight at once; a colour whose result lies
    // nearer a bound than the two precisions can differ (quickError of its class) gets
    // squaredDeltaE's own value.
    void squaredDeltaE8(const Sides& sides, const float L[8], const float a[8], const float b[8],
                        double out[8]) const;
    // How far the single-precision difference (the root of its square) can lie from
    // squaredDeltaE's root, whatever the colour; infinity where there is no quick form.
    double quickError() const { return mQuickError; }
    // The same for the colours of class k.
    double quickError(int k) const { return mQuickErrors[k]; }

    // The single-precision cube roots the quick form takes, eight at once: a guess from
    // the bits and one of Halley's steps, within kQuickRootError of the root (relative).
    // Scaling t by 8 scales each step's result by 2 exactly, so that one period, 1 to 8,
    // shows the error for every positive normal float.
    static void quickCubeRoots8(const float t[8], float y[8]);
    static constexpr double kQuickRootError = 2.2e-5;

private:
    bool mValid = false;
    double mToRgb[3][3] = {};
    double mToXyz[3][3] = {};
    double mLow[3] = {}, mHigh[3] = {};
    // The same entries for the lanes of vector registers, each repeated four times: the
    // matrices' rows (mToRgb, then mToXyz), then mLow and mHigh.
    alignas(32) double mLanes[24][4] = {};
    // The same entries in single precision, each repeated eight times.
    alignas(32) float mQuickLanes[24][8] = {};
    bool mFourLanes = false;
    double mQuickError = HUGE_VAL;
    double mQuickErrors[kQuickClasses] = {};
    float mQuickMargin = 0;
};

}   // namespace trelmo
