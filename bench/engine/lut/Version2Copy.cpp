// Writes a version-2 RGB display profile with the white point, primaries and tone curves
// of another RGB matrix/shaper profile, for peers that read no version 4 (Debian's
// collink 2.3.1 ends with a segmentation fault on the version-4 Display P3 profile).
// Little CMS writes the tone curves as 'curv' and the description as 'desc', the
// version-2 types. Each tone curve goes in as the table of 16-bit samples Little CMS
// keeps of it: a version-2 'curv' holds a gamma only to 1/256 (2.6 would become
// 2.59765625), a table follows the curve itself.
//   engine_lut_version2_copy in.icc out.icc

#include <cstdio>

#include <lcms2.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s in.icc out.icc\n", argv[0]);
        return 2;
    }
    cmsHPROFILE in = cmsOpenProfileFromFile(argv[1], "r");
    if (!in) {
        std::fprintf(stderr, "%s: not a profile\n", argv[1]);
        return 1;
    }
    cmsHPROFILE out = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(out, 2.4);
    cmsSetDeviceClass(out, cmsSigDisplayClass);
    cmsSetColorSpace(out, cmsSigRgbData);
    cmsSetPCS(out, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(out, INTENT_PERCEPTUAL);
    bool ok = out != nullptr;
    const cmsTagSignature tags[] = {cmsSigMediaWhitePointTag, cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                    cmsSigBlueColorantTag,    cmsSigRedTRCTag,      cmsSigGreenTRCTag,
                                    cmsSigBlueTRCTag};
    for (cmsTagSignature tag : tags) {
        void* data = cmsReadTag(in, tag);
        cmsToneCurve* sampled = nullptr;
        if (data &&
            (tag == cmsSigRedTRCTag || tag == cmsSigGreenTRCTag || tag == cmsSigBlueTRCTag)) {
            const auto* curve = static_cast<const cmsToneCurve*>(data);
            sampled = cmsBuildTabulatedToneCurve16(nullptr, cmsGetToneCurveEstimatedTableEntries(curve),
                                                   cmsGetToneCurveEstimatedTable(curve));
            data = sampled;
        }
        const bool written = data && cmsWriteTag(out, tag, data);
        if (sampled)
            cmsFreeToneCurve(sampled);
        if (!written) {
            std::fprintf(stderr, "%s: no tag %08x to copy\n", argv[1], unsigned(tag));
            ok = false;
            break;
        }
    }
    cmsMLU* desc = cmsMLUalloc(nullptr, 1);
    ok = ok && desc && cmsMLUsetASCII(desc, "en", "US", "Version-2 copy") &&
         cmsWriteTag(out, cmsSigProfileDescriptionTag, desc);
    if (desc)
        cmsMLUfree(desc);
    ok = ok && cmsSaveProfileToFile(out, argv[2]);
    if (out)
        cmsCloseProfile(out);
    cmsCloseProfile(in);
    if (!ok) {
        std::fprintf(stderr, "%s: not written\n", argv[2]);
        return 1;
    }
    return 0;
}
