/*
 * Creates pixel images over their own or a caller's memory, and copies, inverts, converts and
 * colour-matches their samples. The factories turn a layout into three signed byte steps, and the
 * constructor uses the extreme offsets of those steps to size the buffer and place the origin.
 * From then on the pixel operations find each sample through data(row, column, channel), so they
 * work the same for any layout. Sample size picks the byte or word path, and operations answer
 * false for sizes they do not handle. Copying and matching leave the source untouched, and a
 * matched image carries the destination profile.
 */
#include "engine/image/tsk_ColorImage.h"

#include <algorithm>
#include <cmath>

#include "engine/icc/tsk_ColorMatchIF.h"

namespace {

// The seven sums of the non-empty subsets of the three extreme steps.
void corners(int width, int height, int channels, long long rowOffset, long long columnOffset,
             long long channelOffset, long long* lo, long long* hi) {
    // Distance from the first to the last row, column and channel. Callers rule out empty sizes
    // first, as height - 1 would otherwise turn negative.
    const long long steps[3] = {rowOffset * (height - 1), columnOffset * (width - 1),
                                channelOffset * (std::max(channels, 1) - 1)};
    *lo = 0;
    *hi = 0;
    // Steps can be negative, so the extremes may lie at any corner. A 2 x 1 image with column step
    // 3 and channel step -1 has the extreme steps 0, 3 and -2, which gives lo = -2 and hi = 3.
    for (int mask = 1; mask < 8; mask++) {
        long long s = 0;
        for (int k = 0; k < 3; k++)
            if (mask & (1 << k))
                s += steps[k];
        *lo = std::min(*lo, s);
        *hi = std::max(*hi, s);
    }
}

}   // namespace

// Byte offset of the highest sample from sample (0, 0, 0). It is never below 0, because that first
// sample counts too, and it addresses the start of a sample, not its end.
long long tsk_ColorImageIF::maxOffset(int width, int height, int channels, long long rowOffset,
                                      long long columnOffset, long long channelOffset) {
    if (width < 1 || height < 1)
        return 0;
    long long lo, hi;
    corners(width, height, channels, rowOffset, columnOffset, channelOffset, &lo, &hi);
    return hi;
}

// Counterpart of maxOffset: zero when no step runs backwards, otherwise negative.
long long tsk_ColorImageIF::minOffset(int width, int height, int channels, long long rowOffset,
                                      long long columnOffset, long long channelOffset) {
    if (width < 1 || height < 1)
        return 0;
    long long lo, hi;
    corners(width, height, channels, rowOffset, columnOffset, channelOffset, &lo, &hi);
    return lo;
}

long long tsk_ColorImageIF::offset(int row, int column, int channel, long long rowOffset,
                                   long long columnOffset, long long channelOffset) {
    return row * rowOffset + column * columnOffset + channel * channelOffset;
}

// With data given, it must be the address of sample (0, 0, 0), which is not the lowest address
// when a step is negative; the memory remains the caller's.
tsk_ColorImage::tsk_ColorImage(void* data, int width, int height, eColorSpace space, int bits,
                               int channels, long long rowOffset, long long columnOffset,
                               long long channelOffset)
    : mWidth(width), mHeight(height), mSpace(space), mBits(bits), mChannels(channels),
      mRowOffset(rowOffset), mColumnOffset(columnOffset), mChannelOffset(channelOffset) {
    if (data) {
        mOrigin = static_cast<unsigned char*>(data);
        return;
    }
    long long lo = minOffset(width, height, channels, rowOffset, columnOffset, channelOffset);
    long long hi = maxOffset(width, height, channels, rowOffset, columnOffset, channelOffset);
    // The last sample's own bytes are added to the span. For offsets -2 to 3 and one-byte samples
    // that is 3 + 1 + 2 = 6 bytes.
    mBufferSize = std::max(0LL, hi) + bytesForBits(bits) - std::min(0LL, lo);
    // Zero bits would ask for no bytes; one byte keeps the origin a real address.
    if (mBufferSize < 1)
        mBufferSize = 1;
    // The bytes are not initialised, so an owning image must be filled before it is read.
    mBuffer.reset(new unsigned char[size_t(mBufferSize)]);
    // Moves the origin up so that the lowest sample falls on byte 0; with lo = -2 the origin is
    // byte 2.
    mOrigin = mBuffer.get() - std::min(0LL, lo);
}

tsk_ColorImage::~tsk_ColorImage() = default;

tsk_ColorImageIF* tsk_ColorImageIF::createColorImage(int width, int height, eColorSpace space,
                                                     int bits, int channels, int extraChannels,
                                                     bool flipped) {
    // Extra channels widen the pixel step but are not counted as channels, so the pixel operations
    // pass over them. 8-bit RGB with one extra has a pixel step of 4 and a row step of 4 * width,
    // without row padding.
    const long long b = bytesForBits(bits), pixel = b * (channels + extraChannels);
    auto* image = new tsk_ColorImage(nullptr, width, height, space, bits, channels,
                                     pixel * width, pixel, flipped ? -b : b);
    return image;
}

// When flipped, data must point at channel 0, the highest sample of the first pixel's colours: for
// 8-bit RGB, two bytes above the lowest one.
tsk_ColorImageIF* tsk_ColorImageIF::createColorImage(void* data, int width, int height,
                                                     eColorSpace space, int bits, int channels,
                                                     int extraChannels, bool flipped) {
    const long long b = bytesForBits(bits), pixel = b * (channels + extraChannels);
    return new tsk_ColorImage(data, width, height, space, bits, channels, pixel * width, pixel,
                              flipped ? -b : b);
}

// The steps are in bytes, not samples. A planar 8-bit image has row step width, column step 1 and
// channel step width * height.
tsk_ColorImageIF* tsk_ColorImageIF::createColorImage(int width, int height, eColorSpace space,
                                                     int bits, int channels, long long rowOffset,
                                                     long long columnOffset,
                                                     long long channelOffset) {
    return new tsk_ColorImage(nullptr, width, height, space, bits, channels, rowOffset,
                              columnOffset, channelOffset);
}

tsk_ColorImageIF* tsk_ColorImageIF::createColorImage(void* data, int width, int height,
                                                     eColorSpace space, int bits, int channels,
                                                     long long rowOffset, long long columnOffset,
                                                     long long channelOffset) {
    return new tsk_ColorImage(data, width, height, space, bits, channels, rowOffset, columnOffset,
                              channelOffset);
}

tsk_ColorImageIF* tsk_ColorImageIF::createColorImage(const QImage& image, eColorSpace space) {
    // Blue, green, red, alpha in memory: red is the third byte, read backwards.
    auto* bits = const_cast<uchar*>(image.constBits());
    // These steps fit QImage formats of 32 bits per pixel. The result only wraps the pixels, so
    // the QImage's data must outlive it.
    return new tsk_ColorImage(bits ? bits + 2 : nullptr, image.width(), image.height(), space, 8, 3,
                              qint64(image.width()) * 4, 4, -1);
}

void tsk_ColorImage::setColorProfile(const tsk_ColorProfileIF* profile) {
    // The image owns the profile made here, not the caller's object; null removes the profile. The
    // new profile is made before the old one is released, so the image's own profile may be passed
    // in.
    mProfile.reset(profile ? tsk_ColorProfileIF::createProfile(*profile) : nullptr);
}

// Needs a source profile, without which there is nothing to match from. The caller owns the
// returned image; null means failure.
tsk_ColorImageIF* tsk_ColorImageIF::createMatched(const tsk_ColorProfileIF& destination,
                                                  tsk_ColorWorldIF::eRenderingIntent intent,
                                                  tsk_ColorimetryIF::xyzColor* white) const {
    if (!colorProfile())
        return nullptr;
    std::unique_ptr<tsk_ColorMatchIF> match(tsk_ColorMatchIF::createColorMatch(
        *colorProfile(), destination, intent, tsk_ColorMatchIF::c_blackPointComp_auto,
        tsk_ColorMatchIF::c_blackPointComp_auto));
    if (white)
        match->setOutputXYZTag(tsk_ColorProfileIF::tagWtpt, *white);
    eColorSpace space = destination.dataColorSpace();
    int channels = tsk_ColorProfileIF::colorChannelsFromSpace(space);
    // Multi-channel destinations are written with 8 bits; other spaces keep this image's depth.
    int bits = tsk_ColorProfileIF::isMultiChannelSpace(space) ? 8 : bitsPerChannel();
    long long b = bytesForBits(bits);
    auto* image = createColorImage(width(), height(), space, bits, channels, width() * channels * b,
                                   channels * b, b);
    // The image is still a raw pointer here, so a failed match has to delete it.
    if (!match->matchImage(*this, *image, nullptr)) {
        delete image;
        return nullptr;
    }
    // Tagging the result lets it serve as the source of another match.
    image->setColorProfile(&destination);
    return image;
}

// Returns the stored integer as it is, not scaled to 0..1: a byte of 200 gives 200.0, and callers
// divide by their own maximum. On false, value is not written.
bool readNormalised(const tsk_ColorImageIF& image, const unsigned char* p, double* value) {
    if (image.isByteEntry())
        *value = *p;
    else if (image.isWordEntry())
        *value = readWord(p);
    else
        return false;
    return true;
}

// Copies one row and converts the sample depth; the widths must match, while channel counts may
// differ. Surplus source channels are dropped, and neither colour space nor profile changes.
bool tsk_ColorImage::copyRowFrom(const tsk_ColorImageIF& source, int sourceRow, int targetRow,
                                 bool fillChannels) {
    if (sourceRow < 0 || targetRow < 0 || sourceRow >= source.height() || targetRow >= mHeight ||
        source.width() != mWidth)
        return false;
    if (mWidth <= 0)
        return true;
    const int a = source.bitsPerChannel(), b = mBits;
    // From 8 to 16 bits the ratio is 65535 / 255 = 257, so 200 becomes 51400 and full white stays
    // full white.
    const double v = (a == 0 || b == 0) ? 1.0 : (std::ldexp(1.0, b) - 1) / (std::ldexp(1.0, a) - 1);
    const int common = std::min(source.channels(), mChannels);
    for (int c = 0; c < mWidth; c++) {
        double previous = 0;
        for (int k = 0; k < mChannels; k++) {
            double x;
            if (k < common) {
                if (!readNormalised(source, source.data(sourceRow, c, k), &x))
                    return false;
            } else {
                // Filling repeats the last source channel, so a grey pixel of 90 becomes 90, 90,
                // 90 in RGB; otherwise the missing channels are 0.
                x = fillChannels ? previous : 0.0;
            }
            // Kept in source units, before scaling, so a repeated value is scaled once like the
            // others.
            previous = x;
            double y = v != 1.0 ? std::floor(x * v + 0.5) : x;
            unsigned char* p = data(targetRow, c, k);
            if (isByteEntry())
                *p = uint8_t(std::clamp(y, 0.0, 255.0));
            else if (isWordEntry())
                writeWord(p, uint16_t(std::clamp(y, 0.0, 65535.0)));
            else
                return false;
        }
    }
    return true;
}

// Stops at the first row that fails, with the rows before it already copied. A count of zero or
// less copies nothing and succeeds.
bool tsk_ColorImage::copyRows(const tsk_ColorImageIF& source, int rows, int sourceRow,
                              int targetRow, bool fill) {
    for (int i = 0; i < rows; i++)
        if (!copyRowFrom(source, sourceRow + i, targetRow + i, fill))
            return false;
    return true;
}

bool tsk_ColorImage::copyFrom(const tsk_ColorImageIF& source, int rows, int sourceRow,
                              int targetRow) {
    return copyRows(source, rows, sourceRow, targetRow, false);
}

// Heights are compared here; widths are checked row by row in copyRowFrom.
bool tsk_ColorImage::copyFrom(const tsk_ColorImageIF& source) {
    return source.height() == mHeight && copyRows(source, mHeight, 0, 0, false);
}

bool tsk_ColorImage::copyFrom_fillChannels(const tsk_ColorImageIF& source, int rows, int sourceRow,
                                           int targetRow) {
    return copyRows(source, rows, sourceRow, targetRow, true);
}

bool tsk_ColorImage::copyFrom_fillChannels(const tsk_ColorImageIF& source) {
    return source.height() == mHeight && copyRows(source, mHeight, 0, 0, true);
}

// Both ends are inclusive and a negative lastChannel means the last one, so (0, -1) inverts
// everything and (0, 2) leaves a fourth channel alone.
bool tsk_ColorImage::invert(int firstChannel, int lastChannel) {
    if (lastChannel < 0)
        lastChannel = mChannels - 1;
    if (firstChannel < 0 || lastChannel < firstChannel || lastChannel >= mChannels)
        return false;
    // Samples are addressed by the channel step, so every layout inverts the right samples.
    for (int r = 0; r < mHeight; r++) {
        for (int c = 0; c < mWidth; c++) {
            for (int k = firstChannel; k <= lastChannel; k++) {
                unsigned char* p = data(r, c, k);
                if (isByteEntry())
                    *p = uint8_t(255 - *p);
                else if (isWordEntry())
                    writeWord(p, uint16_t(65535 - readWord(p)));
                else if (mBits == 32)
                    writeFloat(p, 1.0f - readFloat(p));
                else
                    return false;
            }
        }
    }
    return true;
}

// Converts in place and records nothing, so the caller must know which encoding the samples are
// in. Flipping the top bit of a and b adds or removes an offset of half the range: -10 stored as
// 246 becomes 118, which is -10 + 128. The flip undoes itself, so direction matters only for
// 16-bit L.
bool tsk_ColorImage::convertLab(bool toIcc) {
    if (mChannels < 3)
        return false;
    for (int r = 0; r < mHeight; r++) {
        for (int c = 0; c < mWidth; c++) {
            unsigned char* L = data(r, c, 0);
            unsigned char* a = data(r, c, 1);
            unsigned char* b = data(r, c, 2);
            if (isByteEntry()) {
                *a ^= 0x80;
                *b ^= 0x80;
            } else if (isWordEntry()) {
                double l = readWord(L);
                // Towards ICC, 65535 becomes 65280, and the way back restores 65535. The cap is
                // needed because larger input would overflow: 65535 would give 65791.
                double x = toIcc ? std::trunc(l * 0.9961089494163424 + 0.5)
                                 : std::min(std::trunc(l * 1.00390625 + 0.5), 65535.0);
                writeWord(L, uint16_t(x));
                writeWord(a, uint16_t(readWord(a) ^ 0x8000));
                writeWord(b, uint16_t(readWord(b) ^ 0x8000));
            } else {
                return false;
            }
        }
    }
    return true;
}

bool tsk_ColorImage::convertLab_CIE2ICC() { return convertLab(true); }
bool tsk_ColorImage::convertLab_ICC2CIE() { return convertLab(false); }
