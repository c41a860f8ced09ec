// Not a benchmark: every float from 0 to 1 through each built-in profile's tone curves and
// their reversals (and the sRGB formula's), evaluated as the staged pipelines evaluate
// parametric curves (quick power, guarded) and by Little CMS. Prints, per curve, how many
// inputs the quick power declined and how many results differ from Little CMS's, one at
// a time and a row at a time (ParametricCurve::each, the powers in lanes); ends
// with status 1 if any differs. Curves of the same formula are taken once. About a minute
// per curve on one core; a share of the curves (the first and how many) can go to each
// of a few processes:
//   build/bench/bench-bin/engine_curve_formulas_check [first [count]]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/icc/CurveWords.h"
#include "engine/icc/LcmsFormulas.h"
#include "engine/icc/LcmsRounding.h"
#include "tests/engine/icc/EngineTestSupport.h"

namespace {

struct CurveFree {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

const char* const kProfiles[] = {"AdobeRGB1998.icc", "KalvexRGB.icc",        "P3D60.icc",
                                 "P3D65.icc",        "P3DCI.icc",            "Rec2020-Rec1886.icc",
                                 "Rec709-Rec1886.icc", "SMPTE-C.icc",         "sRGB Profile.icc"};

}   // namespace

int main(int argc, char** argv) {
    if (argc > 3 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: %s [first [count]]\n", argv[0]);
        return 2;
    }
    const size_t first = argc > 1 ? size_t(std::atoi(argv[1])) : 0;
    const size_t count = argc > 2 ? size_t(std::atoi(argv[2])) : size_t(-1);
    std::vector<std::pair<std::string, Curve>> curves;
    for (const char* name : kProfiles) {
        const QByteArray bytes = enginetest::builtin(name);
        cmsHPROFILE p = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        const auto* trc = p ? static_cast<const cmsToneCurve*>(cmsReadTag(p, cmsSigGreenTRCTag)) : nullptr;
        bool seen = false;
        for (const auto& [known, c] : curves)
            seen = seen || (trc && cmsGetToneCurveParametricType(c.get()) == cmsGetToneCurveParametricType(trc) &&
                            cmsGetToneCurveParams(c.get())[0] == cmsGetToneCurveParams(trc)[0]);
        if (trc && !seen && trelmo::lcmsformulas::ParametricCurve::takes(trc)) {
            curves.emplace_back(name, Curve(cmsDupToneCurve(trc)));
            curves.emplace_back(std::string(name) + ", reversed", Curve(cmsReverseToneCurve(trc)));
        }
        if (p)
            cmsCloseProfile(p);
    }
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    curves.emplace_back("the sRGB formula", Curve(cmsBuildParametricToneCurve(nullptr, 4, srgb)));
    curves.emplace_back("the sRGB formula, reversed", Curve(cmsBuildParametricToneCurve(nullptr, -4, srgb)));

    long differing = 0;
    for (size_t i = first; i < curves.size() && i - first < count; i++) {
        const cmsToneCurve* curve = curves[i].second.get();
        const trelmo::lcmsformulas::ParametricCurve worked(curve);
        long declined = 0, differ = 0, rowsDiffer = 0;
        // The floats a block at a time, as a row of an image goes through the curve too.
        constexpr uint32_t kBlock = 4096;
        std::vector<float> in(kBlock), expected(kBlock), row(kBlock);
        for (uint64_t start = 0; start <= 0x3f800000u; start += kBlock) {
            const uint32_t n = uint32_t(std::min<uint64_t>(kBlock, 0x3f800001u - start));
            for (uint32_t j = 0; j < n; j++) {
                const uint32_t bits = uint32_t(start + j);
                float v, quick;
                std::memcpy(&v, &bits, sizeof v);
                in[j] = v;
                expected[j] = cmsEvalToneCurveFloat(curve, v);
                const float got = worked(v);
                if (!worked.quick(v, quick))
                    declined++;
                differ += std::memcmp(&expected[j], &got, sizeof got) != 0 ? 1 : 0;
            }
            worked.each(in.data(), row.data(), int(n));
            for (uint32_t j = 0; j < n; j++)
                rowsDiffer += std::memcmp(&expected[j], &row[j], sizeof row[j]) != 0 ? 1 : 0;
        }
        std::printf("%s (type %d): 1065353217 floats, %ld declined, %ld differ, %ld differ a row at a time\n",
                    curves[i].first.c_str(), cmsGetToneCurveParametricType(curve), declined, differ, rowsDiffer);
        long wordsDiffer = 0;
        if (trelmo::lcmsformulas::CurveWords::takes(curve)) {
            const trelmo::lcmsformulas::CurveWords words(curve);
            if (!words.isValid()) {
                std::printf("  its thresholds could not be made\n");
                wordsDiffer++;
            }
            std::vector<uint16_t> got(kBlock);
            long checked = 0;
            // From 0 to 2 (the floats' bits from 0 to 0x40000000), and the same count of
            // floats just below zero and from -1 down.
            for (uint32_t from : {0u, 0x80000000u, 0xbf800000u})
                for (uint64_t start = from; start <= uint64_t(from) + (from ? 0x00ffffffu : 0x40000000u);
                     start += kBlock) {
                    for (uint32_t j = 0; j < kBlock; j++) {
                        const uint32_t bits = uint32_t(start + j);
                        std::memcpy(&in[j], &bits, sizeof bits);
                    }
                    if (words.isValid())
                        words.each(in.data(), got.data(), int(kBlock));
                    for (uint32_t j = 0; j < kBlock; j++)
                        wordsDiffer += words.isValid() &&
                                               got[j] != trelmo::resultWord(cmsEvalToneCurveFloat(curve, in[j]))
                                           ? 1
                                           : 0;
                    checked += kBlock;
                }
            std::printf("  16-bit samples by thresholds (%zu buckets): %ld floats, %ld differ\n", words.buckets(),
                        checked, wordsDiffer);
        }
        std::fflush(stdout);
        differing += differ + rowsDiffer + wordsDiffer;
    }
    return differing ? 1 : 0;
}
