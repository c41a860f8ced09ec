/*
 * Turns a calibration tag's bytes into three curves and evaluates them. fromVcgt checks header and
 * length before it reads an entry, then has spl1init prepare each channel's table, which apply
 * only reads. A refused tag leaves the curves empty, so isEmpty is asked before apply.
 */
#include "engine/lut/CalibrationCurves.h"

#include "engine/icc/IccRawTags.h"

CalibrationCurves CalibrationCurves::fromVcgt(const QByteArray& tag) {
    CalibrationCurves curves;
    const auto* p = reinterpret_cast<const unsigned char*>(tag.constData());
    if (tag.size() < 18 || icsBe32(p) != 0x76636774u /* 'vcgt' */ || icsBe32(p + 8) != 0)
        return curves;
    const unsigned channels = icsBe16(p + 12), n = icsBe16(p + 14), entrySize = icsBe16(p + 16);
    const unsigned width = entrySize == 2 ? 2 : 1;
    // Two entries or more keep n - 1 above zero below. With 256 two-byte entries a channel, the
    // tag needs 18 + 3 * 256 * 2 = 1554 bytes.
    if (channels != 3 || n < 2 || 18 + qint64(channels) * n * width > qint64(tag.size()))
        return curves;
    for (unsigned c = 0; c < 3; c++) {
        auto& pts = curves.mPoints[c];
        pts.reserve(n);
        for (unsigned i = 0; i < n; i++) {
            const unsigned char* e = p + 18 + (c * n + i) * width;
            // Times 257 spreads a byte over the 16-bit range, 255 giving 65535, so both widths
            // share one divisor.
            unsigned v = width == 2 ? icsBe16(e) : e[0] * 257u;
            pts.push_back({float(double(i) / double(n - 1)), float(v / 65535.0)});
        }
        curves.mX[c].resize(n);
        curves.mY[c].resize(n);
        curves.mY2[c].resize(n);
        for (unsigned i = 0; i < n; i++) {
            curves.mX[c][i] = pts[i].x;
            curves.mY[c][i] = pts[i].y;
        }
        spl1init(curves.mX[c].data(), curves.mY[c].data(), int(n), true, curves.mY2[c].data());
    }
    return curves;
}

float CalibrationCurves::apply(int channel, float v) const {
    float out;
    spl1inter(mX[channel].data(), mY[channel].data(), mY2[channel].data(),
              int(mX[channel].size()), v, &out);
    return out;
}
