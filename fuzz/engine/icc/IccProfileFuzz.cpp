// Arbitrary bytes as an ICC profile, the way profiles from the user's folders reach the
// engine: the raw tag table, the profile object and its queries, the calibration curves
// of its 'vcgt' tag, and the byte-level helpers that patch or point into profile bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QByteArray>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/lut/CalibrationCurves.h"

namespace {

void exerciseCurves(const QByteArray& vcgt) {
    const CalibrationCurves curves = CalibrationCurves::fromVcgt(vcgt);
    if (curves.isEmpty())
        return;
    for (int c = 0; c < 3; c++)
        for (float v : {0.0f, 0.37f, 1.0f})
            (void)curves.apply(c, v);
}

// The tag table as the raw layer sees it; every tag it lists must be handed out whole and
// equal to the copy taken when the table was loaded.
void exerciseRawTags(const uint8_t* data, size_t size) {
    ICS_PROFILE profile{};
    profile.bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (!profile.bytes)
        return;
    if (size)
        std::memcpy(profile.bytes, data, size);
    profile.length = size;
    if (ICC_PB_Load_Profile(profile.bytes, profile.length, &profile) == kIcsOk) {
        for (long i = 0; i < profile.tagCount; i++) {
            const unsigned sig = unsigned(profile.tagSignature[i]);
            unsigned tagSize = 0;
            if (ICC_PB_Load_Tag(profile.bytes, profile.length, sig, &tagSize, nullptr) != kIcsOk)
                std::abort();
            // The first entry of a signature wins; later duplicates are not compared.
            long first = 0;
            while (profile.tagSignature[first] != sig)
                first++;
            if (first != i)
                continue;
            if (tagSize != profile.tagSize[i])
                std::abort();
            std::unique_ptr<char[]> buffer(new char[tagSize ? tagSize : 1]);
            if (ICC_PB_Load_Tag(profile.bytes, profile.length, sig, &tagSize, buffer.get()) !=
                    kIcsOk ||
                std::memcmp(buffer.get(), reinterpret_cast<const char*>(profile.tagCopy[i]),
                            tagSize) != 0)
                std::abort();
        }
    }
    unsigned char id[16];
    ICC_PB_ComputeProfileID(reinterpret_cast<const unsigned char*>(profile.bytes), size, id);
    ICC_PB_DisposeProfileInMemory(&profile);
}

void exerciseProfile(const QByteArray& bytes) {
    std::unique_ptr<tsk_ColorProfileIF> profile(tsk_ColorProfileIF::createProfile(bytes));
    if (!profile)
        return;
    (void)profile->description();
    const auto space = profile->dataColorSpace();
    (void)tsk_ColorProfileIF::colorChannelsFromSpace(space);
    (void)tsk_ColorProfileIF::isMultiChannelSpace(space);
    (void)tsk_ColorProfile_MAX::ColorSpace(unsigned(space));
    (void)tsk_ColorProfile_MAX::ProfileClass(unsigned(profile->profileClass()));
    (void)profile->profileConnectionSpace();
    (void)profile->privateData();
    double m[3][3];
    (void)profile->getColorants(m);
    (void)profile->getMatrixTag(tsk_ColorProfileIF::tagChad, m);
    tsk_ColorimetryIF::xyzColor white;
    (void)profile->getXYZTag(tsk_ColorProfileIF::tagWtpt, white);
    QString text;
    (void)profile->getTextTag(tsk_ColorProfileIF::tagCprt, text);
    if (const auto* icc = dynamic_cast<const tsk_ColorProfile_MAX*>(profile.get()))
        exerciseCurves(icc->rawTag(tsk_ColorProfileIF::tagVcgt));
}

// The helpers that work on profile bytes directly: every curve pointer handed out must
// address bytes inside the profile.
void exerciseByteHelpers(const QByteArray& bytes) {
    QByteArray copy = bytes;
    (void)tsk_ColorProfileIF::isLutType(copy);
    int channels = 0, entries = 0, bits = 0;
    bool is16 = false;
    void* curves[3] = {nullptr, nullptr, nullptr};
    if (tsk_ColorProfileIF::dataA2BxCurve(copy, tsk_ColorProfileIF::tagA2B0, &channels, &entries,
                                          &bits, &is16, &curves[0], &curves[1], &curves[2])) {
        const auto* begin = reinterpret_cast<const unsigned char*>(copy.constData());
        const auto* end = begin + copy.size();
        unsigned sum = 0;
        for (int c = 0; c < 3 && c < channels; c++) {
            const auto* p = static_cast<const unsigned char*>(curves[c]);
            if (!p || p < begin || p + 2 * qint64(entries) > end)
                std::abort();
            for (int k = 0; k < 2 * entries; k++)
                sum += p[k];
        }
        (void)sum;
    }
    if (tsk_ColorProfileIF::setDescription(copy, QStringLiteral("Fuzzed \u00e9 name")))
        std::unique_ptr<tsk_ColorProfileIF>(tsk_ColorProfileIF::createProfile(copy));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    exerciseRawTags(data, size);
    exerciseProfile(bytes);
    exerciseCurves(bytes);   // the tag parser on its own reaches corners a profile hides
    exerciseByteHelpers(bytes);
    return 0;
}
