#pragma once

// Profiles made with Little CMS for the 3D-LUT export's tests, benchmarks and reference
// tables: RGB displays described by tone-curve tables of any length and by 3D tables
// (A2B0/B2A0), the kinds of profile the export cannot make an RGB table from (grey,
// CMYK, named colour, L*a*b*), and RGB profiles that give it nothing to convert with.

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <QByteArray>

namespace exportprofiles {

inline QByteArray saved(cmsHPROFILE h) {
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (h && cmsSaveProfileToMem(h, nullptr, &size)) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(h, bytes.data(), &size))
            bytes.clear();
    }
    if (h)
        cmsCloseProfile(h);
    return bytes;
}

inline void describe(cmsHPROFILE h, const char* text) {
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(desc, "en", "US", text);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, desc);
    cmsMLUfree(desc);
}

// Replaces a tag's data in a profile's bytes: the data goes at the end, the tag table
// points there and the header's size follows.
inline void replaceTag(QByteArray& icc, uint32_t sig, const QByteArray& data) {
    auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(icc.constData()) + at;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; k++)
            icc[at + k] = char(v >> (24 - 8 * k));
    };
    while (icc.size() % 4)
        icc.append('\0');
    const uint32_t count = be32(128);
    for (uint32_t i = 0; i < count; i++) {
        const int entry = 132 + int(i) * 12;
        if (be32(entry) == sig) {
            put32(entry + 4, uint32_t(icc.size()));
            put32(entry + 8, uint32_t(data.size()));
        }
    }
    icc.append(data);
    while (icc.size() % 4)
        icc.append('\0');
    put32(0, uint32_t(icc.size()));
}

// A 'curv' tag of the entries.
inline QByteArray curvTag(const std::vector<uint16_t>& entries) {
    QByteArray tag("curv\0\0\0\0", 8);
    const uint32_t n = uint32_t(entries.size());
    for (int k = 0; k < 4; k++)
        tag.append(char(n >> (24 - 8 * k)));
    for (uint16_t e : entries) {
        tag.append(char(e >> 8));
        tag.append(char(e & 0xff));
    }
    return tag;
}

// The gammas of the made RGB displays' channels.
constexpr double kGammas[3] = {2.2, 2.4, 1.8};

// The sRGB primaries and white, with each channel's tone curve (a gamma of 2.2 for red,
// 2.4 for green, 1.8 for blue) given by `make`.
template <typename Make>
QByteArray srgbPrimariesWith(Make make, int version, const char* text) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3];
    for (int c = 0; c < 3; c++)
        curves[c] = make(kGammas[c]);
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    for (cmsToneCurve* c : curves)
        cmsFreeToneCurve(c);
    if (h) {
        cmsSetProfileVersion(h, version == 2 ? 2.4 : 4.3);
        describe(h, text);
    }
    return saved(h);
}

// The made RGB display with its tone curves as tables of `entries` 16-bit samples of
// their gammas. A table of more than 32,767 entries (which Little CMS neither reads nor
// makes) is written into the profile's bytes directly; past 32,768 entries is where
// Little CMS's 16-bit evaluation overflows.
inline QByteArray tabulatedRgb(unsigned entries, int version = 4) {
    auto table = [](unsigned n, double gamma) {
        std::vector<uint16_t> t(n);
        for (unsigned i = 0; i < n; i++)
            t[i] = uint16_t(std::lround(std::pow(double(i) / (n - 1), gamma) * 65535.0));
        return t;
    };
    constexpr unsigned kLongestMade = 0x7fff;
    QByteArray bytes = srgbPrimariesWith(
        [&](double gamma) {
            const std::vector<uint16_t> t = table(std::min(entries, kLongestMade), gamma);
            return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(t.size()), t.data());
        },
        version, "Tabulated curves");
    if (entries > kLongestMade && !bytes.isEmpty()) {
        const uint32_t trc[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        for (int c = 0; c < 3; c++)
            replaceTag(bytes, trc[c], curvTag(table(entries, kGammas[c])));
    }
    return bytes;
}

// The same display with its curves as the gammas themselves.
inline QByteArray gammaRgb() {
    return srgbPrimariesWith([](double gamma) { return cmsBuildGamma(nullptr, gamma); }, 4, "Gamma curves");
}

namespace detail {

inline int sampleThrough(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, out, 1);
    return 1;
}

// A pipeline of one table of `points` a side sampled from the sampler, between identity
// curves (the table types want curves on both sides).
inline cmsPipeline* sampled(cmsSAMPLER16 sampler, void* cargo, int in, int out, int points) {
    cmsPipeline* p = cmsPipelineAlloc(nullptr, cmsUInt32Number(in), cmsUInt32Number(out));
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), cmsUInt32Number(in),
                                            cmsUInt32Number(out), nullptr);
    cmsStageSampleCLut16bit(clut, sampler, cargo, 0);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(in), nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(out), nullptr));
    return p;
}

// A device profile of the class and space whose A2B0 and B2A0 are 3D tables sampled from
// the device space's conversions to and from L*a*b* given (in the version's encoding of
// L*a*b*: Little CMS writes a version-2 profile's tables as 16-bit 'mft2' tags, as
// profiling programs do).
inline QByteArray tableProfile(cmsProfileClassSignature cls, cmsColorSpaceSignature space,
                               cmsHTRANSFORM toLab, cmsHTRANSFORM fromLab, int channels, int points,
                               const char* text, double version = 4.3) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cls);
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    cmsPipeline* a2b = sampled(sampleThrough, toLab, channels, 3, points);
    cmsPipeline* b2a = sampled(sampleThrough, fromLab, 3, channels, 33);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    describe(h, text);
    return saved(h);
}

}   // namespace detail

// An RGB display described by 3D tables alone: an RGB profile's colours (sRGB's where
// none is given) sampled on a grid of `points` a side to L*a*b* and back, no matrix and no
// tone curves, in a profile of the version given.
inline QByteArray tableRgb(int points = 17, const QByteArray& sampled = QByteArray(), double version = 4.3) {
    cmsHPROFILE rgb = sampled.isEmpty() ? cmsCreate_sRGBProfile()
                                        : cmsOpenProfileFromMem(sampled.constData(), cmsUInt32Number(sampled.size()));
    const bool v2 = version < 4;
    cmsHPROFILE lab = v2 ? cmsCreateLab2Profile(nullptr) : cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number labWords = v2 ? TYPE_LabV2_16 : TYPE_Lab_16;
    cmsHTRANSFORM to = cmsCreateTransform(rgb, TYPE_RGB_16, lab, labWords, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM from = cmsCreateTransform(lab, labWords, rgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    QByteArray bytes =
        detail::tableProfile(cmsSigDisplayClass, cmsSigRgbData, to, from, 3, points, "RGB tables", version);
    cmsDeleteTransform(to);
    cmsDeleteTransform(from);
    cmsCloseProfile(rgb);
    cmsCloseProfile(lab);
    return bytes;
}

// The profile rewritten by Little CMS as the version given, its tags as they were.
inline QByteArray asVersion(const QByteArray& bytes, double version) {
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (h)
        cmsSetProfileVersion(h, version);
    return saved(h);
}

// A printer's CMYK: the 3D tables of a simple ink model.
inline QByteArray cmyk() {
    // Ink mixed as a subtractive RGB: each colorant takes its share of the light, black
    // takes all three.
    struct Ink {
        static int toLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
            const double k = 1.0 - in[3] / 65535.0;
            const double rgb[3] = {(1.0 - in[0] / 65535.0) * k, (1.0 - in[1] / 65535.0) * k,
                                   (1.0 - in[2] / 65535.0) * k};
            const double L = 100.0 * (0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]);
            const cmsCIELab lab = {L, 60.0 * (rgb[0] - rgb[1]), 60.0 * (rgb[1] - rgb[2])};
            cmsFloat2LabEncoded(out, &lab);
            return 1;
        }
        static int fromLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
            cmsCIELab lab;
            cmsLabEncoded2Float(&lab, in);
            const double grey = 1.0 - lab.L / 100.0;
            out[0] = out[1] = out[2] = 0;
            out[3] = cmsUInt16Number(std::lround(std::fmin(1.0, std::fmax(0.0, grey)) * 65535.0));
            return 1;
        }
    };
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsPipeline* a2b = detail::sampled(Ink::toLab, nullptr, 4, 3, 9);
    cmsPipeline* b2a = detail::sampled(Ink::fromLab, nullptr, 3, 4, 17);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsWriteTag(h, cmsSigAToB1Tag, a2b);
    cmsWriteTag(h, cmsSigBToA1Tag, b2a);
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    describe(h, "Ink");
    return saved(h);
}

// A grey display of gamma 2.2 under D65.
inline QByteArray grey() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE h = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    describe(h, "Grey");
    return saved(h);
}

// A list of named colours whose device values are RGB: a display class would not make it
// a device's description.
inline QByteArray namedRgb() {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigNamedColorClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, 2, 3, "", "");
    cmsUInt16Number redPcs[3] = {0x8000, 0xc000, 0xa000}, red[3] = {0xffff, 0, 0};
    cmsUInt16Number greyPcs[3] = {0x8000, 0x8080, 0x8080}, greyRgb[3] = {0x8000, 0x8000, 0x8000};
    cmsAppendNamedColor(list, "red", redPcs, red);
    cmsAppendNamedColor(list, "grey", greyPcs, greyRgb);
    cmsWriteTag(h, cmsSigNamedColor2Tag, list);
    cmsFreeNamedColorList(list);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    describe(h, "Named colours");
    return saved(h);
}

// An RGB device link of gamma curves: RGB in and out, no connection space.
inline QByteArray rgbLink() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
    cmsFreeToneCurve(curve);
    if (h)
        describe(h, "RGB link");
    return saved(h);
}

// A display whose device space is L*a*b* itself.
inline QByteArray labDisplay() {
    cmsHPROFILE h = cmsCreateLab4Profile(nullptr);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    describe(h, "Lab display");
    return saved(h);
}

// The profile of the bytes, changed by edit, saved again.
template <typename Edit>
QByteArray edited(const QByteArray& bytes, Edit edit) {
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (h)
        edit(h);
    return saved(h);
}

// The profile without these tags, and of this class where one is given.
inline QByteArray withoutTags(const QByteArray& bytes, std::initializer_list<cmsTagSignature> tags,
                              cmsProfileClassSignature cls = cmsProfileClassSignature(0)) {
    return edited(bytes, [&](cmsHPROFILE h) {
        for (cmsTagSignature t : tags)
            cmsWriteTag(h, t, nullptr);
        if (cls)
            cmsSetDeviceClass(h, cls);
    });
}

// A tag of the type signature and the body (the four reserved bytes come between).
inline QByteArray rawTag(const char type[4], const QByteArray& body) {
    return QByteArray(type, 4) + QByteArray(4, '\0') + body;
}

// Tags the engine's readers refuse: a 'curv' that counts more entries than it holds
// (a long table is read only as far as its tag holds it), a 'para' of a function type
// that does not exist, and an 'mft2' that ends before its matrix.
inline QByteArray shortCurve() { return rawTag("curv", QByteArray("\x00\x00\x9c\x40\x12\x34\x56\x78", 8)); }
inline QByteArray unknownParametricCurve() {
    return rawTag("para", QByteArray("\x00\x05\x00\x00\x00\x02\x33\x33", 8));
}
inline QByteArray truncatedTable() { return rawTag("mft2", QByteArray("\x03\x03\x11\x00", 4)); }

// The profile with the tag's data replaced by these bytes.
inline QByteArray withTag(QByteArray bytes, cmsTagSignature sig, const QByteArray& data) {
    replaceTag(bytes, uint32_t(sig), data);
    return bytes;
}

// The gamma display with colorants of zero: every RGB value is black.
inline QByteArray zeroColorantsRgb() {
    return edited(gammaRgb(), [](cmsHPROFILE h) {
        const cmsCIEXYZ zero = {0, 0, 0};
        for (cmsTagSignature t : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
            cmsWriteTag(h, t, &zero);
    });
}

// The display of 3D tables with its way back from colours for the colorimetric intents
// alone (B2A1), none for the perceptual one.
inline QByteArray colorimetricOnlyTableRgb() {
    return edited(tableRgb(), [](cmsHPROFILE h) {
        if (void* b2a = cmsReadTag(h, cmsSigBToA0Tag))
            cmsWriteTag(h, cmsSigBToA1Tag, b2a);
        cmsWriteTag(h, cmsSigBToA0Tag, nullptr);
    });
}

}   // namespace exportprofiles
