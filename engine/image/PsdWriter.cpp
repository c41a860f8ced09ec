// Writes colour images as Photoshop documents (version 1): a header, no colour-mode
// data, no resources, no layers, and the raw pixel data one plane per channel.

#include <cstdio>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/files/FileReplace.h"

#include "engine/image/tsk_ColorImage.h"

void tsk_ColorImage::saveAsPSD(const QString& path) const {
    const int channels = mChannels, w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    const bool wide = mBits > 8;
    const int sampleBytes = wide ? 2 : 1;
    // Planes are gathered by the image's own steps, so every layout is written correctly.
    std::vector<unsigned char> block(size_t(channels) * w * h * sampleBytes);
    size_t at = 0;
    for (int k = 0; k < channels; k++) {
        for (int r = 0; r < h; r++) {
            for (int c = 0; c < w; c++) {
                const unsigned char* p = data(r, c, k);
                if (wide) {
                    uint16_t v = readWord(p);
                    if (mBits < 16)
                        v = uint16_t(v << (16 - mBits));
                    block[at++] = uint8_t(v >> 8);
                    block[at++] = uint8_t(v & 0xFF);
                } else {
                    block[at++] = *p;
                }
            }
        }
    }
    unsigned char header[40] = {'8', 'B', 'P', 'S', 0, 1};
    header[13] = uint8_t(channels & 0xFF);
    auto put32 = [&](int at4, uint32_t v) {
        header[at4] = uint8_t(v >> 24);
        header[at4 + 1] = uint8_t(v >> 16);
        header[at4 + 2] = uint8_t(v >> 8);
        header[at4 + 3] = uint8_t(v);
    };
    put32(14, uint32_t(h));
    put32(18, uint32_t(w));
    header[23] = wide ? 16 : 8;
    header[25] = channels == 3 ? 3 : channels == 4 ? 4 : channels == 1 ? 1 : 0;
    QByteArray bytes(reinterpret_cast<const char*>(header), int(sizeof header));
    if (!block.empty())
        bytes.append(reinterpret_cast<const char*>(block.data()), int(block.size()));
    // The interface answers nothing: a document that could not be put in place is
    // said where the library's diagnostics go, and the old file stays.
    QString why;
    if (!trelmo::replaceFile(path, bytes, &why))
        std::fprintf(stderr, "%s\n", qPrintable(why));
}
