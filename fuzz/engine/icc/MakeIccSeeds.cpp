// Writes the seed profiles of engine_icc_profile_fuzz with Little CMS: small display
// profiles of both versions with 'vcgt' in table and formula form, descriptions as
// 'desc' and as multi-localized 'mluc', a gray profile with a plain 'text' tag and a
// version-4 Lab profile with a lut-based A2B0.

#include <cstdio>
#include <string>

#include <lcms2.h>

namespace {

bool save(cmsHPROFILE p, const std::string& path) {
    const bool ok = cmsSaveProfileToFile(p, path.c_str());
    cmsCloseProfile(p);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

cmsHPROFILE rgbDisplay(double version, double gamma) {
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* trc[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, trc);
    cmsFreeToneCurve(g);
    cmsSetProfileVersion(p, version);
    return p;
}

void describe(cmsHPROFILE p, const char* english, const char* german) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 2);
    if (german)
        cmsMLUsetASCII(mlu, "de", "DE", german);
    cmsMLUsetASCII(mlu, "en", "US", english);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

// A sampled 'vcgt': Little CMS writes curves that are not all type-5 formulas as tables.
void tableVcgt(cmsHPROFILE p) {
    cmsToneCurve* c[3];
    for (int k = 0; k < 3; k++) {
        cmsUInt16Number v[16];
        for (int i = 0; i < 16; i++)
            v[i] = cmsUInt16Number(i * 4369 * (10 - k) / 10);
        c[k] = cmsBuildTabulatedToneCurve16(nullptr, 16, v);
    }
    cmsWriteTag(p, cmsSigVcgtTag, c);
    for (auto* t : c)
        cmsFreeToneCurve(t);
}

// Three type-5 parametric curves become the formula form (gamma, minimum, maximum).
void formulaVcgt(cmsHPROFILE p) {
    cmsToneCurve* c[3];
    for (int k = 0; k < 3; k++) {
        const cmsFloat64Number params[7] = {1.0 + 0.1 * k, 0.95, 0.02 * k, 0, 0, 0, 0};
        c[k] = cmsBuildParametricToneCurve(nullptr, 5, params);
    }
    cmsWriteTag(p, cmsSigVcgtTag, c);
    for (auto* t : c)
        cmsFreeToneCurve(t);
}

}   // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? std::string(argv[1]) + "/" : std::string();
    bool ok = true;

    cmsHPROFILE v2 = rgbDisplay(2.1, 2.2);
    describe(v2, "Display v2 table vcgt", nullptr);
    tableVcgt(v2);
    ok &= save(v2, dir + "display-v2-table-vcgt.icc");

    cmsHPROFILE v4 = rgbDisplay(4.3, 1.8);
    describe(v4, "Display v4 formula vcgt", "Bildschirm v4");
    formulaVcgt(v4);
    ok &= save(v4, dir + "display-v4-formula-vcgt-mluc.icc");

    cmsHPROFILE v4t = rgbDisplay(4.3, 2.4);
    describe(v4t, "Display v4 table vcgt", "Bildschirm Tabelle");
    tableVcgt(v4t);
    ok &= save(v4t, dir + "display-v4-table-vcgt-mluc.icc");

    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), g);
    cmsFreeToneCurve(g);
    cmsSetProfileVersion(gray, 2.1);
    describe(gray, "Gray v2", nullptr);
    cmsMLU* copyright = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(copyright, "en", "US", "No copyright, use freely");
    cmsWriteTag(gray, cmsSigCopyrightTag, copyright);   // a 'text' tag in a version-2 profile
    cmsMLUfree(copyright);
    ok &= save(gray, dir + "gray-v2.icc");

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    describe(lab, "Lab v4", nullptr);
    ok &= save(lab, dir + "lab-v4.icc");
    return ok ? 0 : 1;
}
