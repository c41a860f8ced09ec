/*
 * Declares the image type that the rest of the engine works with, together with the factories that
 * build it. A caller picks a factory by what it has: a size, a block of memory, explicit steps or
 * a QImage. It then attaches a profile if the image is to be colour-matched, and runs the
 * corrections and copies, which report success as a bool. The static offset functions hold the
 * layout arithmetic and need no image.
 */
#pragma once

// A rectangle of pixels in one colour space. Samples are reached through three byte steps
// (row, column, channel), so one image type describes interleaved and planar layouts,
// reversed channel order, bottom-up rows and filler samples alike.

#include <QImage>
#include <QString>

#include "engine/colour/TrelmoExport.h"
#include "engine/colour/tsk_Colorimetry.h"
#include "engine/icc/tsk_ColorProfileIF.h"
#include "engine/icc/tsk_ColorWorldIF.h"

class tsk_BezierLut;
class tsk_Spline1;

class TRELMO_EXPORT tsk_ColorImageIF {
public:
    using eColorSpace = tsk_ColorProfileIF::eColorSpace;

    // Factories return raw pointers that the caller deletes through this type, so the destructor
    // has to be virtual.
    virtual ~tsk_ColorImageIF() = default;

    virtual const unsigned char* data(int row) const = 0;
    virtual unsigned char* data(int row) = 0;
    // Adds all three steps to the origin, which makes it the access that is right for every
    // layout.
    virtual const unsigned char* data(int row, int column, int channel) const = 0;
    virtual unsigned char* data(int row, int column, int channel) = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual eColorSpace colorSpace() const = 0;
    virtual int bitsPerChannel() const = 0;
    virtual int bytesPerChannel() const = 0;
    virtual int bitsPerPixel() const = 0;
    virtual int bytesPerPixel() const = 0;
    virtual bool isByteEntry() const = 0;
    virtual bool isWordEntry() const = 0;
    virtual int channels() const = 0;
    virtual long long rowOffset() const = 0;
    virtual long long columnOffset() const = 0;
    virtual long long channelOffset() const = 0;
    // Null when no profile has been set; createMatched then returns null.
    virtual const tsk_ColorProfileIF* colorProfile() const = 0;
    virtual void setColorProfile(const tsk_ColorProfileIF* profile) = 0;
    virtual void saveAsPSD(const QString& path) const = 0;
    // Takes the factors that autoWhiteBalance computes, or null for none; curve and spline may be
    // null as well.
    virtual bool applyNeutralizeAndGamma(double* factors, const tsk_BezierLut* curve,
                                         const tsk_Spline1* spline, double gamma,
                                         double scale) = 0;
    // level is the reference brightness, as a fraction of full scale, at which samples stay
    // unchanged; darker reference pixels brighten the image.
    virtual bool applyShadingCorrection(const tsk_ColorImageIF& reference, double level,
                                        int referenceChannel) = 0;
    virtual bool autoWhiteBalance(double* factors) const = 0;
    // Borders as fractions of the width and height. The argument type chooses between this and the
    // next overload: 0.0 to 1.0 is the whole image, whereas integers 0 to 1 are a single pixel.
    virtual bool autoWhiteBalance(double* factors, double left, double right, double top,
                                  double bottom) const = 0;
    virtual bool autoWhiteBalance(double* factors, int left, int right, int top,
                                  int bottom) const = 0;
    virtual bool convertLab_CIE2ICC() = 0;
    virtual bool convertLab_ICC2CIE() = 0;
    virtual bool copyFrom(const tsk_ColorImageIF& source) = 0;
    virtual bool copyFrom(const tsk_ColorImageIF& source, int rows, int sourceRow,
                          int targetRow) = 0;
    // Like copyFrom, but channels the source lacks repeat its last one instead of becoming 0, as
    // for grey into RGB.
    virtual bool copyFrom_fillChannels(const tsk_ColorImageIF& source) = 0;
    virtual bool copyFrom_fillChannels(const tsk_ColorImageIF& source, int rows, int sourceRow,
                                       int targetRow) = 0;
    virtual bool copyRowFrom(const tsk_ColorImageIF& source, int sourceRow, int targetRow,
                             bool fillChannels) = 0;
    // Pass 0 and -1 to invert all channels.
    virtual bool invert(int firstChannel, int lastChannel) = 0;

    // Returns a new image in the destination's colour space, owned by the caller, or null. A white
    // that is given is set as the white point tag on the match's output side.
    tsk_ColorImageIF* createMatched(const tsk_ColorProfileIF& destination,
                                    tsk_ColorWorldIF::eRenderingIntent intent,
                                    tsk_ColorimetryIF::xyzColor* white) const;

    // Packed interleaved layouts: extraChannels reserves filler samples after the colours of each
    // pixel, and flipped stores the channels in descending addresses.
    static tsk_ColorImageIF* createColorImage(int width, int height, eColorSpace space, int bits,
                                              int channels, int extraChannels, bool flipped);
    static tsk_ColorImageIF* createColorImage(void* data, int width, int height, eColorSpace space,
                                              int bits, int channels, int extraChannels,
                                              bool flipped);
    static tsk_ColorImageIF* createColorImage(int width, int height, eColorSpace space, int bits,
                                              int channels, long long rowOffset,
                                              long long columnOffset, long long channelOffset);
    // A null data pointer makes the image allocate its own memory, as the overload without data
    // does.
    static tsk_ColorImageIF* createColorImage(void* data, int width, int height, eColorSpace space,
                                              int bits, int channels, long long rowOffset,
                                              long long columnOffset, long long channelOffset);
    static tsk_ColorImageIF* createColorImage(const QImage& image, eColorSpace space);

    // Together with minOffset this gives the byte range a layout touches, once the size of one
    // sample is added at the top. Both return 0 for an empty image.
    static long long maxOffset(int width, int height, int channels, long long rowOffset,
                               long long columnOffset, long long channelOffset);
    static long long minOffset(int width, int height, int channels, long long rowOffset,
                               long long columnOffset, long long channelOffset);
    static long long offset(int row, int column, int channel, long long rowOffset,
                            long long columnOffset, long long channelOffset);
    // Rounds up to whole bytes: 8 bits take 1, 12 take 2 and 32 take 4.
    static int bytesForBits(int bits) { return (bits + 7) / 8; }
};
