// Writes the ICC profiles that libTrelmo carries in its resources and the working-space
// profiles of the utility's 3D-LUT export. Run it whenever a profile below changes and
// commit the files it writes (see README.md next to this file).
//
// Every profile is written with a fixed creation date and its profile ID, so that running
// the tool twice gives the same bytes.

#include <lcms2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Chromaticity {
    double x, y;
};

struct RgbSpace {
    const char* fileName;
    const char* description;
    double version;
    Chromaticity red, green, blue, white;
    double gamma;   // 0: the sRGB curve
};

constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kD50{0.3457, 0.3585};
constexpr Chromaticity kD60{0.32168, 0.33767};
constexpr Chromaticity kDciWhite{0.314, 0.351};

const RgbSpace kRgbSpaces[] = {
    // Adobe RGB (1998): gamma 563/256.
    {"AdobeRGB1998.icc", "Adobe RGB (1998)", 2.1, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, kD65,
     563.0 / 256.0},
    {"sRGB Profile.icc", "sRGB IEC61966-2.1", 2.1, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65,
     0.0},
    // The wide-gamut working space: ROMM RGB (ISO 22028-2) primaries, D50, gamma 1.8.
    {"KalvexRGB.icc", "KalvexRGB", 2.1, {0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, kD50,
     1.8},
    {"P3DCI.icc", "P3DCI", 4.3, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kDciWhite, 2.6},
    {"P3D65.icc", "P3D65", 4.3, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65, 2.6},
    {"P3D60.icc", "P3D60", 4.3, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD60, 2.6},
    // Working spaces of the 3D-LUT export: video primaries with the reference display's
    // gamma 2.4 (zero black level).
    {"Rec709-Rec1886.icc", "Rec709-Rec1886", 4.3, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, kD65,
     2.4},
    {"Rec2020-Rec1886.icc", "Rec2020-Rec1886", 4.3, {0.708, 0.292}, {0.170, 0.797},
     {0.131, 0.046}, kD65, 2.4},
    {"SMPTE-C.icc", "SMPTE-C", 4.3, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, kD65, 2.4},
};

void setText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(profile, tag, mlu);
    cmsMLUfree(mlu);
}

// Fixes the creation date (2024-01-01 00:00:00), computes the profile ID and writes the file.
bool saveReproducibly(cmsHPROFILE profile, const std::string& path) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return false;
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return false;
    const unsigned char date[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(&bytes[24], date, sizeof date);
    cmsHPROFILE again = cmsOpenProfileFromMem(bytes.data(), size);
    if (!again)
        return false;
    bool ok = cmsMD5computeID(again) && cmsSaveProfileToFile(again, path.c_str());
    cmsCloseProfile(again);
    return ok;
}

cmsHPROFILE makeRgb(const RgbSpace& s) {
    cmsCIExyY white{s.white.x, s.white.y, 1.0};
    cmsCIExyYTRIPLE primaries{{s.red.x, s.red.y, 1.0}, {s.green.x, s.green.y, 1.0},
                              {s.blue.x, s.blue.y, 1.0}};
    cmsToneCurve* curve;
    if (s.gamma > 0) {
        curve = cmsBuildGamma(nullptr, s.gamma);
    } else {
        const double p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, s.version);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    setText(h, cmsSigProfileDescriptionTag, s.description);
    setText(h, cmsSigCopyrightTag, "No copyright, use freely");
    return h;
}

// A colour-space profile whose data space is its own connection space (Lab or XYZ), with
// identity A2B0 and B2A0 tables (a 2-point grid between identity curves, exact under
// linear interpolation).
cmsHPROFILE makeIdentity(bool lab, const char* description) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, 2.2);
    cmsSetDeviceClass(h, cmsSigColorSpaceClass);
    const cmsColorSpaceSignature space = lab ? cmsSigLabData : cmsSigXYZData;
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, space);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsUInt16Number grid[8 * 3];
    for (int i = 0; i < 8; i++) {
        grid[3 * i] = (i & 4) ? 0xFFFF : 0;
        grid[3 * i + 1] = (i & 2) ? 0xFFFF : 0;
        grid[3 * i + 2] = (i & 1) ? 0xFFFF : 0;
    }
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, grid));
        cmsWriteTag(h, tag, lut);
        cmsPipelineFree(lut);
    }
    setText(h, cmsSigProfileDescriptionTag, description);
    setText(h, cmsSigCopyrightTag, "No copyright, use freely");
    return h;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = true;
    auto write = [&](cmsHPROFILE h, const char* name) {
        ok = h && saveReproducibly(h, folder + name) && ok;
        if (h)
            cmsCloseProfile(h);
        std::printf("%s\n", name);
    };
    write(makeIdentity(true, "Generic Lab Profile"), "Generic Lab Profile.icc");
    write(makeIdentity(false, "Generic XYZ Profile"), "Generic XYZ Profile.icc");
    for (const RgbSpace& s : kRgbSpaces)
        write(makeRgb(s), s.fileName);
    return ok ? 0 : 1;
}
