/*
 * Implements the image interface on one origin pointer and three signed byte steps, over memory
 * that the image either owns or merely wraps. Both kinds behave alike after construction, since
 * every access starts from the origin and adds steps. The word and float helpers carry samples
 * between that raw memory and arithmetic types. Geometry, depth and colour space are set by the
 * constructor and then stay fixed; only the samples and the attached profile change.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/image/tsk_ColorImageIF.h"

// Samples are read and written through these so that a word at any address is fine.
inline uint16_t readWord(const unsigned char* p) {
    // The word is taken in the machine's own byte order, so code that writes a file format must
    // order the bytes itself.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void writeWord(unsigned char* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline float readFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void writeFloat(unsigned char* p, float v) { std::memcpy(p, &v, 4); }

class tsk_ColorImage : public tsk_ColorImageIF {
public:
    // Owning when `data` is null: the image allocates exactly the bytes its steps reach.
    tsk_ColorImage(void* data, int width, int height, eColorSpace space, int bits, int channels,
                   long long rowOffset, long long columnOffset, long long channelOffset);
    // Frees the owned buffer and the profile; wrapped memory is left to its owner.
    ~tsk_ColorImage() override;
    // A memberwise copy would leave the new origin pointing into the other image's buffer.
    tsk_ColorImage(const tsk_ColorImage&) = delete;
    tsk_ColorImage& operator=(const tsk_ColorImage&) = delete;

    // Address of column 0, channel 0 of the row. With negative steps, samples of the row also lie
    // below it. The row is not checked against the height.
    const unsigned char* data(int row) const override { return mOrigin + row * mRowOffset; }
    unsigned char* data(int row) override { return mOrigin + row * mRowOffset; }
    const unsigned char* data(int row, int column, int channel) const override {
        return mOrigin + offset(row, column, channel, mRowOffset, mColumnOffset, mChannelOffset);
    }
    unsigned char* data(int row, int column, int channel) override {
        return mOrigin + offset(row, column, channel, mRowOffset, mColumnOffset, mChannelOffset);
    }
    int width() const override { return mWidth; }
    int height() const override { return mHeight; }
    eColorSpace colorSpace() const override { return mSpace; }
    int bitsPerChannel() const override { return mBits; }
    int bytesPerChannel() const override { return bytesForBits(mBits); }
    // Counts colour channels alone. For 8-bit RGB with one filler sample this is 24 bits, while
    // columnOffset() is 4 bytes, so use the step to walk from pixel to pixel.
    int bitsPerPixel() const override { return mChannels * mBits; }
    int bytesPerPixel() const override { return mChannels * bytesPerChannel(); }
    // Depths of 1 to 8 bits live in a byte and 9 to 16 in a word. Others, such as 32, are neither,
    // and most pixel operations refuse them.
    bool isByteEntry() const override { return mBits >= 1 && mBits <= 8; }
    bool isWordEntry() const override { return mBits >= 9 && mBits <= 16; }
    int channels() const override { return mChannels; }
    long long rowOffset() const override { return mRowOffset; }
    long long columnOffset() const override { return mColumnOffset; }
    long long channelOffset() const override { return mChannelOffset; }
    const tsk_ColorProfileIF* colorProfile() const override { return mProfile.get(); }
    void setColorProfile(const tsk_ColorProfileIF* profile) override;
    void saveAsPSD(const QString& path) const override;
    bool applyNeutralizeAndGamma(double* factors, const tsk_BezierLut* curve,
                                 const tsk_Spline1* spline, double gamma, double scale) override;
    bool applyShadingCorrection(const tsk_ColorImageIF& reference, double level,
                                int referenceChannel) override;
    bool autoWhiteBalance(double* factors) const override;
    bool autoWhiteBalance(double* factors, double left, double right, double top,
                          double bottom) const override;
    bool autoWhiteBalance(double* factors, int left, int right, int top, int bottom) const override;
    bool convertLab_CIE2ICC() override;
    bool convertLab_ICC2CIE() override;
    bool copyFrom(const tsk_ColorImageIF& source) override;
    bool copyFrom(const tsk_ColorImageIF& source, int rows, int sourceRow, int targetRow) override;
    bool copyFrom_fillChannels(const tsk_ColorImageIF& source) override;
    bool copyFrom_fillChannels(const tsk_ColorImageIF& source, int rows, int sourceRow,
                               int targetRow) override;
    bool copyRowFrom(const tsk_ColorImageIF& source, int sourceRow, int targetRow,
                     bool fillChannels) override;
    bool invert(int firstChannel, int lastChannel) override;

    // The owned buffer's size in bytes (0 for a wrapping image).
    long long bufferSize() const { return mBufferSize; }
    // Lowest address of the owned buffer, which differs from data(0) when a step is negative; null
    // for a wrapping image.
    const unsigned char* bufferStart() const { return mBuffer.get(); }

private:
    // Shared loop behind the four copyFrom variants; fill says whether missing channels repeat the
    // previous one.
    bool copyRows(const tsk_ColorImageIF& source, int rows, int sourceRow, int targetRow, bool fill);
    bool convertLab(bool toIcc);

    // Set only when the image allocated its own memory.
    std::unique_ptr<unsigned char[]> mBuffer;
    // Address of sample (0, 0, 0), inside mBuffer or in the caller's memory. It is never used to
    // free anything.
    unsigned char* mOrigin = nullptr;
    int mWidth;
    int mHeight;
    eColorSpace mSpace;
    int mBits;
    int mChannels;
    // Steps in bytes between neighbouring rows, columns and channels; each may be negative.
    long long mRowOffset;
    long long mColumnOffset;
    long long mChannelOffset;
    // Owned by the image; null until a profile is set.
    std::unique_ptr<tsk_ColorProfileIF> mProfile;
    long long mBufferSize = 0;
};

// Normalised sample access shared by the pixel operations: byte or word by the image's
// sample size; false for any other size.
bool readNormalised(const tsk_ColorImageIF& image, const unsigned char* p, double* value);
