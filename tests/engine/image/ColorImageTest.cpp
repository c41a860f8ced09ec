/*
 * Checks colour images in memory against small results worked out by hand: their byte layout,
 * copies between sample sizes, inversion, Lab encodings, saved Photoshop files and tone
 * corrections. The tests build images through the factory and reach samples by row, column and
 * channel, so the same helpers serve packed and reversed layouts. Many steps work on the image the
 * step before left behind, so their order matters to the expected numbers. Refused calls are
 * checked by their false or null answer, and in one copy also by the target staying as it was.
 */
#include <cmath>
#include <memory>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/image/tsk_ColorImage.h"

using Cs = tsk_ColorProfileIF;
using Image = std::unique_ptr<tsk_ColorImageIF>;

namespace {

Image image(int w, int h, Cs::eColorSpace space, int bits, int channels, bool flipped = false) {
    return Image(tsk_ColorImageIF::createColorImage(w, h, space, bits, channels, 0, flipped));
}

// Writes one value per channel, starting at channel 0. The list must not be longer than the image
// has channels, as nothing here checks it; a shorter one leaves the later channels alone.
void set(tsk_ColorImageIF& im, int r, int c, std::initializer_list<unsigned> values) {
    int k = 0;
    for (unsigned v : values) {
        unsigned char* p = im.data(r, c, k++);
        if (im.isByteEntry())
            *p = uint8_t(v);
        else
            writeWord(p, uint16_t(v));
    }
}

unsigned get(const tsk_ColorImageIF& im, int r, int c, int k) {
    const unsigned char* p = im.data(r, c, k);
    return im.isByteEntry() ? *p : readWord(p);
}

TEST(TrelmoColorImage, LayoutOfOwningImages) {
    Image flipped = image(2, 2, Cs::csRGB, 16, 3, true);
    // Two pixels of three 16-bit channels make 12 bytes a row. Flipped, channel 0 comes last in
    // the pixel, at byte 4, and the channel step is -2.
    EXPECT_EQ(flipped->rowOffset(), 12);
    EXPECT_EQ(flipped->columnOffset(), 6);
    EXPECT_EQ(flipped->channelOffset(), -2);
    auto* impl = static_cast<tsk_ColorImage*>(flipped.get());
    EXPECT_EQ(impl->bufferSize(), 24);
    EXPECT_EQ(flipped->data(0, 0, 0) - impl->bufferStart(), 4);
    EXPECT_EQ(flipped->data(0, 0, 2) - impl->bufferStart(), 0);
    EXPECT_EQ(flipped->data(0), flipped->data(0, 0, 0));
    Image bottomUp(tsk_ColorImageIF::createColorImage(3, 4, Cs::csRGB, 8, 3, -9LL, 3LL, 1LL));
    auto* b = static_cast<tsk_ColorImage*>(bottomUp.get());
    // With a negative row step the first row lies last in the buffer, after the three others of 9
    // bytes each.
    EXPECT_EQ(bottomUp->data(0) - b->bufferStart(), 3 * 9);
    EXPECT_EQ(b->bufferSize(), 36);
}

TEST(TrelmoColorImage, RowCopiesConvertSampleSizesAndFillChannels) {
    Image from8 = image(1, 1, Cs::csRGB, 8, 3), to16 = image(1, 1, Cs::csRGB, 16, 3);
    set(*from8, 0, 0, {255, 128, 0});
    ASSERT_TRUE(to16->copyFrom(*from8));
    EXPECT_EQ(get(*to16, 0, 0, 0), 65535u);
    EXPECT_EQ(get(*to16, 0, 0, 1), 128u * 257);
    Image back = image(1, 1, Cs::csRGB, 8, 3);
    set(*to16, 0, 0, {32768, 0, 65535});
    ASSERT_TRUE(back->copyFrom(*to16));
    EXPECT_EQ(get(*back, 0, 0, 0), 128u);

    // The 9s are a value the source does not have, so a channel the copy missed would show.
    Image four = image(1, 1, Cs::csCMYK, 8, 4);
    set(*four, 0, 0, {9, 9, 9, 9});
    ASSERT_TRUE(four->copyRowFrom(*from8, 0, 0, false));
    EXPECT_EQ(get(*four, 0, 0, 3), 0u);
    ASSERT_TRUE(four->copyFrom_fillChannels(*from8));
    EXPECT_EQ(get(*four, 0, 0, 3), 0u + get(*from8, 0, 0, 2));
    set(*four, 0, 0, {9, 9, 9, 9});
    // The heights differ, so the copy is refused before it writes anything to the first sample.
    Image tall = image(1, 2, Cs::csRGB, 8, 3);
    EXPECT_FALSE(four->copyFrom(*tall));
    EXPECT_EQ(get(*four, 0, 0, 0), 9u);
    EXPECT_FALSE(four->copyRowFrom(*from8, 1, 0, false));
}

TEST(TrelmoColorImage, InversionAndLabEncodings) {
    Image rgb = image(1, 1, Cs::csRGB, 8, 3);
    set(*rgb, 0, 0, {0, 128, 255});
    // A last channel of -1 means through to the final one; each sample v becomes 255 - v.
    ASSERT_TRUE(rgb->invert(0, -1));
    EXPECT_EQ(get(*rgb, 0, 0, 0), 255u);
    EXPECT_EQ(get(*rgb, 0, 0, 1), 127u);
    EXPECT_EQ(get(*rgb, 0, 0, 2), 0u);
    EXPECT_FALSE(rgb->invert(2, 1));
    // Channels are found by the channel step, also in reversed order.
    Image flipped = image(1, 1, Cs::csRGB, 8, 3, true);
    set(*flipped, 0, 0, {10, 20, 30});
    ASSERT_TRUE(flipped->invert(0, 0));
    EXPECT_EQ(get(*flipped, 0, 0, 0), 245u);
    EXPECT_EQ(get(*flipped, 0, 0, 2), 30u);

    Image lab = image(1, 1, Cs::csLab, 16, 3);
    set(*lab, 0, 0, {65535, 0, 0x8000});
    // Lightness is scaled so that 65535 becomes 65280 (0xFF00). The other two channels go from
    // signed to offset values: 0 becomes 0x8000, and 0x8000, the lowest signed value, becomes 0.
    // The way back restores all three exactly.
    ASSERT_TRUE(lab->convertLab_CIE2ICC());
    EXPECT_EQ(get(*lab, 0, 0, 0), 65280u);
    EXPECT_EQ(get(*lab, 0, 0, 1), 0x8000u);
    EXPECT_EQ(get(*lab, 0, 0, 2), 0u);
    ASSERT_TRUE(lab->convertLab_ICC2CIE());
    EXPECT_EQ(get(*lab, 0, 0, 0), 65535u);
    EXPECT_EQ(get(*lab, 0, 0, 1), 0u);
    EXPECT_EQ(get(*lab, 0, 0, 2), 0x8000u);
    EXPECT_EQ(image(1, 1, Cs::csLab, 8, 3)->createMatched(*std::unique_ptr<Cs>(Cs::createSRGBProfile()),
                                                         tsk_ColorWorldIF::intentPerceptual, nullptr),
              nullptr);
}

// The old file is removed first, so a save that fails gives empty bytes and not the document of an
// earlier call.
QByteArray psdOf(const tsk_ColorImageIF& im, const QTemporaryDir& dir) {
    const QString path = dir.filePath("x.psd");
    QFile::remove(path);
    im.saveAsPSD(path);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(TrelmoColorImage, PhotoshopDocuments) {
    QTemporaryDir dir;
    Image rgb = image(2, 1, Cs::csRGB, 8, 3);
    set(*rgb, 0, 0, {1, 2, 3});
    set(*rgb, 0, 1, {4, 5, 6});
    const QByteArray a = psdOf(*rgb, dir);
    // 26 bytes of header, three empty sections of 4 bytes each, 2 bytes for the compression and 6
    // samples make 46, so the samples start at byte 40.
    ASSERT_EQ(a.size(), 46);
    EXPECT_EQ(a.left(6), QByteArray("8BPS\0\1", 6));
    EXPECT_EQ(a[13], 3);
    EXPECT_EQ(a[21], 2);   // width
    EXPECT_EQ(a[17], 1);   // height
    EXPECT_EQ(a[23], 8);
    EXPECT_EQ(a[25], 3);
    // Samples are stored channel by channel, not pixel by pixel: 1 and 4 are the first channel of
    // both pixels.
    EXPECT_EQ(a.mid(40), QByteArray("\1\4\2\5\3\6", 6));

    Image grey = image(1, 1, Cs::csGray, 12, 1);
    set(*grey, 0, 0, {0x0ABC});
    const QByteArray g = psdOf(*grey, dir);
    // 12-bit samples are saved as 16-bit ones, moved up by 4 bits: 0x0ABC becomes 0xABC0.
    EXPECT_EQ(g[23], 16);
    EXPECT_EQ(g[25], 1);
    EXPECT_EQ(g.mid(40), QByteArray("\xAB\xC0", 2));

    Image two = image(1, 1, Cs::csNone, 16, 2);
    set(*two, 0, 0, {0x1234, 0x1234});
    const QByteArray t = psdOf(*two, dir);
    EXPECT_EQ(t[25], 0);
    EXPECT_EQ(t.mid(40), QByteArray("\x12\x34\x12\x34", 4));

    rgb->saveAsPSD(dir.filePath("no/such/folder/x.psd"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/x.psd")));
}

TEST(TrelmoColorImage, Corrections) {
    Image rgb = image(2, 2, Cs::csRGB, 8, 3);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++)
            set(*rgb, r, c, {100, 200, 50});
    double f[3];
    ASSERT_TRUE(rgb->autoWhiteBalance(f));
    // Each factor is the mean of the three channels over the channel's own: (100 + 200 + 50) / 3 =
    // 116.67, and 116.67 / 100 = 1.1667.
    EXPECT_NEAR(f[0], 1.1666666, 1e-6);
    EXPECT_NEAR(f[1], 0.5833333, 1e-6);
    EXPECT_NEAR(f[2], 2.3333333, 1e-6);
    EXPECT_FALSE(rgb->autoWhiteBalance(f, 1, 1, 0, 2));
    EXPECT_FALSE(image(1, 1, Cs::csLab, 8, 3)->autoWhiteBalance(f));

    Image g = image(1, 1, Cs::csGray, 8, 1);
    set(*g, 0, 0, {128});
    ASSERT_TRUE(g->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 2.2, 1.0));
    // 255 * (128 / 255)^(1 / 2.2) is about 186.4. Equal gammas then leave the sample as it is.
    EXPECT_EQ(get(*g, 0, 0, 0), 186u);
    ASSERT_TRUE(g->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 1.0, 1.0));
    EXPECT_EQ(get(*g, 0, 0, 0), 186u);

    Image shaded = image(1, 1, Cs::csGray, 8, 1), ref = image(1, 1, Cs::csGray, 8, 1);
    set(*shaded, 0, 0, {200});
    set(*ref, 0, 0, {128});
    ASSERT_TRUE(shaded->applyShadingCorrection(*ref, 0.5, 0));
    // The sample is scaled by the target over the reference: 200 * 0.5 / (128 / 255) is about
    // 199.2.
    EXPECT_EQ(get(*shaded, 0, 0, 0), 199u);
    set(*ref, 0, 0, {0});
    // A reference of 0 cannot be divided by; the sample keeps its value and the call still
    // succeeds.
    ASSERT_TRUE(shaded->applyShadingCorrection(*ref, 0.5, 0));
    EXPECT_EQ(get(*shaded, 0, 0, 0), 199u);
    EXPECT_FALSE(shaded->applyShadingCorrection(*image(2, 1, Cs::csGray, 8, 1), 0.5, 0));
}

}   // namespace
