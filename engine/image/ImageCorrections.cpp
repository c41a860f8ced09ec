// Corrections of camera and scanner captures: grey-world white balance, per-channel
// factors with a tone curve or gamma, and flat-field (shading) correction.

#include <algorithm>
#include <cmath>

#include "engine/curves/tsk_BezierLut.h"
#include "engine/curves/tsk_Spline1.h"
#include "engine/image/tsk_ColorImage.h"

namespace {

// The largest value a sample of this depth can hold: 8 bits give 255, 12 give 4095, 16 give 65535.
double maxSample(int bits) { return std::ldexp(1.0, bits) - 1; }

// Clamps to the byte or word that holds the sample, not to the image's bit depth, so callers with
// 12-bit data must cap at 4095 themselves. The casts truncate, which is why callers round with
// floor(x + 0.5) first.
bool store(tsk_ColorImageIF& image, unsigned char* p, double v) {
    if (image.isByteEntry())
        *p = uint8_t(std::clamp(v, 0.0, 255.0));
    else if (image.isWordEntry())
        writeWord(p, uint16_t(std::clamp(v, 0.0, 65535.0)));
    else
        return false;
    return true;
}

}   // namespace

// Brings each sample to 0..1, applies its channel's factor, then one tone step, then the scale,
// and rounds back. A curve takes precedence over a spline, and a spline over gamma. When given,
// factors needs an entry for every channel of the image. With gamma 2 alone, an 8-bit 64 becomes
// 0.251, its root 0.501, and is stored as 128.
bool tsk_ColorImage::applyNeutralizeAndGamma(double* factors, const tsk_BezierLut* curve,
                                             const tsk_Spline1* spline, double gamma, double scale) {
    // A gamma of zero or less leaves the tone alone, as does a scale of 0 or 1 the brightness.
    const double power = gamma > 0 ? 1.0 / gamma : 1.0;
    const bool scaled = scale != 1.0 && scale != 0.0;
    const double M = maxSample(mBits);
    for (int r = 0; r < mHeight; r++) {
        for (int c = 0; c < mWidth; c++) {
            for (int k = 0; k < mChannels; k++) {
                unsigned char* p = data(r, c, k);
                double f;
                if (!readNormalised(*this, p, &f))
                    return false;
                f /= M;
                if (factors)
                    f = std::min(f * factors[k], 1.0);
                if (curve)
                    f = curve->apply(f);
                else if (spline)
                    f = spline->apply(f, 1.0);
                else if (power != 1.0)
                    f = std::pow(f, power);
                if (scaled)
                    f = std::min(f * scale, 1.0);
                // A curve may overshoot; the sample keeps to its range.
                if (!store(*this, p, std::floor(std::clamp(f, 0.0, 1.0) * M + 0.5)))
                    return false;
            }
        }
    }
    return true;
}

// Divides every channel by the brightness of one reference channel at the same pixel, so both
// images must agree in size and channel count; their bit depths may differ. The negated test on
// level also rejects NaN.
bool tsk_ColorImage::applyShadingCorrection(const tsk_ColorImageIF& reference, double level,
                                            int referenceChannel) {
    if (!(level > 0) || referenceChannel < 0 || referenceChannel >= reference.channels() ||
        reference.width() != mWidth || reference.height() != mHeight ||
        reference.channels() != mChannels)
        return false;
    const double M = maxSample(mBits), refMax = maxSample(reference.bitsPerChannel());
    for (int r = 0; r < mHeight; r++) {
        for (int c = 0; c < mWidth; c++) {
            double ref;
            if (!readNormalised(reference, reference.data(r, c, referenceChannel), &ref))
                return false;
            // A reference sample of 102 in 8 bits is 0.4; with level 0.8, n is 0.5 and an image
            // sample of 100 becomes 200.
            const double n = ref / refMax / level;
            for (int k = 0; k < mChannels; k++) {
                unsigned char* p = data(r, c, k);
                double v;
                if (!readNormalised(*this, p, &v))
                    return false;
                // Where the reference is black there is nothing to divide by, and the sample stays
                // as it is.
                if (n > 0 && !store(*this, p, std::floor(std::min(v / n, M) + 0.5)))
                    return false;
            }
        }
    }
    return true;
}

bool tsk_ColorImage::autoWhiteBalance(double* factors) const {
    return autoWhiteBalance(factors, 0.0, 1.0, 0.0, 1.0);
}

bool tsk_ColorImage::autoWhiteBalance(double* factors, double left, double right, double top,
                                      double bottom) const {
    // Fractions become the nearest pixel edge: 0.25 of a width of 10 is 2.5 and gives 3.
    return autoWhiteBalance(factors, int(std::floor(mWidth * left + 0.5)),
                            int(std::floor(mWidth * right + 0.5)), int(std::floor(mHeight * top + 0.5)),
                            int(std::floor(mHeight * bottom + 0.5)));
}

// right and bottom are exclusive, and the rectangle is cut to the image. factors receives three
// values, and only on success.
bool tsk_ColorImage::autoWhiteBalance(double* factors, int left, int right, int top,
                                      int bottom) const {
    if (!factors || mSpace != tsk_ColorProfileIF::csRGB || mChannels < 3)
        return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, mWidth);
    bottom = std::min(bottom, mHeight);
    // This divisor is common to all three sums, so it cancels out of the factors.
    const double M = isByteEntry() ? 255.0 : 65535.0;
    double sums[3] = {0, 0, 0};
    for (int r = top; r < bottom; r++) {
        for (int c = left; c < right; c++) {
            for (int k = 0; k < 3; k++) {
                double v;
                if (!readNormalised(*this, data(r, c, k), &v))
                    return false;
                sums[k] += v / M;
            }
        }
    }
    // An empty rectangle or a channel that is black throughout ends here, before the division
    // below.
    if (!(sums[0] > 0 && sums[1] > 0 && sums[2] > 0))
        return false;
    // Sums of 200, 100 and 150 have the mean 150 and give the factors 0.75, 1.5 and 1.
    const double m = (sums[0] + sums[1] + sums[2]) / 3;
    for (int k = 0; k < 3; k++)
        factors[k] = m / sums[k];
    return true;
}
