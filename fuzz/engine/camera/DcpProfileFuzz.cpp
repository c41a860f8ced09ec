// Arbitrary bytes as a camera profile (".dcp"): the tag reader, the queries and colour
// conversion of what it read, the byte-level helpers, and the writer, whose output must
// read back with the same names.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QByteArray>

#include "engine/camera/tsk_ColorProfileDCP.h"

namespace {

void convert(const tsk_ColorProfileDCP& profile) {
    const tsk_ColorimetryIF::rgbColor in[3] = {{0, 0, 0}, {0.2, 0.5, 0.9}, {1, 1, 1}};
    tsk_ColorimetryIF::xyzColor out[3];
    (void)profile.matchColors(in, out, 3, nullptr);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    tsk_ColorProfileDCP profile(bytes);
    (void)profile.isTwoIlluminant();
    (void)profile.dataColorSpace();
    (void)profile.description();
    (void)profile.uniqueCameraModel();
    double m[3][3];
    (void)profile.getColorMatrix(m);
    (void)profile.getForwardMatrix(m);
    const double neutral[3] = {0.5, 1.0, 0.7};
    (void)profile.getCam2xyz(neutral, m);
    convert(profile);
    profile.setTemperature(5000);
    convert(profile);

    QByteArray copy = bytes;
    int channels = 0, entries = 0, bits = 0;
    bool is16 = false;
    void* curve = nullptr;
    if (tsk_ColorProfileDCP::dataDCPCurve(copy, &channels, &entries, &bits, &is16, &curve,
                                          nullptr, nullptr)) {
        const char* p = static_cast<const char*>(curve);
        if (p < copy.constData() || p + 8 * qint64(entries) > copy.constData() + copy.size())
            std::abort();
    }
    if (tsk_ColorProfileDCP::setDescription(copy, QStringLiteral("Fuzzed name")))
        tsk_ColorProfileDCP again(copy);

    // What the reader took in, the writer must give back.
    if (!profile.updateBuffer())
        return 0;
    tsk_ColorProfileDCP written(profile.buffer());
    if (written.description() != profile.description() ||
        written.uniqueCameraModel() != profile.uniqueCameraModel() ||
        written.copyright() != profile.copyright() ||
        written.privateData() != profile.privateData())
        std::abort();
    return 0;
}
