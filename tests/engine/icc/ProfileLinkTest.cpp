// The engine's link of a chain of profiles is Little CMS's own: the same stages, each
// giving the same floats, for chains that end in a matrix-shaper of sampled or parametric
// curves and for those that do not, in every intent, with the black-point compensation
// Little CMS switches on for the steps from and to version-4 perceptual and saturation
// tables, and none between matrix-shapers.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2_plugin.h>

#include "engine/icc/LcmsContext.h"
#include "engine/icc/ProfileLink.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace {

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Handle = std::unique_ptr<void, ProfileClose>;
struct PipelineFree {
    void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
using Pipeline = std::unique_ptr<cmsPipeline, PipelineFree>;

Handle open(const char* name) {
    const QByteArray bytes = enginetest::builtin(name);
    return Handle(cmsOpenProfileFromMemTHR(trelmo::lcmsContext(), bytes.constData(), cmsUInt32Number(bytes.size())));
}

// A version-2 RGB input profile whose curves are one formula and two tables, and whose
// white is not the connection space's (the absolute intent scales by it).
Handle mixedCurves() {
    std::vector<cmsUInt16Number> t(1024);
    for (size_t i = 0; i < t.size(); i++)
        t[i] = cmsUInt16Number(std::lround(std::pow(double(i) / 1023.0, 1.9) * 65535.0));
    const double gamma = 2.2;
    cmsToneCurve* curves[3] = {cmsBuildParametricToneCurve(nullptr, 1, &gamma),
                               cmsBuildTabulatedToneCurve16(nullptr, 1024, t.data()),
                               cmsBuildTabulatedToneCurve16(nullptr, 1024, t.data())};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Handle p(cmsCreateRGBProfileTHR(trelmo::lcmsContext(), &white, &primaries, curves));
    cmsFreeToneCurveTriple(curves);
    if (p) {
        cmsSetDeviceClass(p.get(), cmsSigInputClass);
        cmsSetProfileVersion(p.get(), 2.1);
        const cmsCIEXYZ d65 = {0.9505, 1.0, 1.089};
        cmsWriteTag(p.get(), cmsSigMediaWhitePointTag, &d65);
    }
    return p;
}

Handle fromBytes(const QByteArray& bytes) {
    return Handle(cmsOpenProfileFromMemTHR(trelmo::lcmsContext(), bytes.constData(), cmsUInt32Number(bytes.size())));
}

// A version-4 display of tabulated curves whose black lies above zero: each curve starts
// at a word of 600.
Handle liftedBlack() {
    std::vector<cmsUInt16Number> t(1024);
    for (size_t i = 0; i < t.size(); i++)
        t[i] = cmsUInt16Number(std::lround(600 + std::pow(double(i) / 1023.0, 2.2) * (65535.0 - 600)));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 1024, t.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    Handle p(cmsCreateRGBProfileTHR(trelmo::lcmsContext(), &white, &primaries, curves));
    cmsFreeToneCurve(curve);
    if (p)
        cmsSetProfileVersion(p.get(), 4.3);
    return p;
}

std::vector<std::string> stageTypes(const cmsPipeline* p) {
    std::vector<std::string> types;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(p); s; s = cmsStageNext(s)) {
        const cmsStageSignature sig = cmsStageType(s);
        char text[5] = {char(sig >> 24), char(sig >> 16), char(sig >> 8), char(sig), 0};
        types.emplace_back(text);
    }
    return types;
}

// The tables of the last stage's curves, where it is a stage of curves.
std::vector<std::vector<cmsUInt16Number>> lastCurves(const cmsPipeline* p) {
    std::vector<std::vector<cmsUInt16Number>> tables;
    cmsStage* last = nullptr;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(p); s; s = cmsStageNext(s))
        last = s;
    if (!last || cmsStageType(last) != cmsSigCurveSetElemType)
        return tables;
    const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(last));
    for (cmsUInt32Number c = 0; c < data->nCurves; c++) {
        const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(data->TheCurves[c]);
        tables.emplace_back(t, t + cmsGetToneCurveEstimatedTableEntries(data->TheCurves[c]));
    }
    return tables;
}

TEST(ProfileLink, IsLittleCmsLinkStageForStageAndBitForBit) {
    struct Named {
        const char* name;
        Handle handle;
    };
    std::vector<Named> outputs;
    for (const char* name : {"sRGB Profile.icc", "AdobeRGB1998.icc", "KalvexRGB.icc", "P3D65.icc", "P3DCI.icc",
                             "Rec2020-Rec1886.icc", "SMPTE-C.icc", "Generic Lab Profile.icc",
                             "Generic XYZ Profile.icc"})
        outputs.push_back({name, open(name)});
    outputs.push_back({"one formula and two tables", mixedCurves()});
    outputs.push_back({"version-4 tables", fromBytes(exportprofiles::tableRgb(17))});
    outputs.push_back({"version-2 tables", fromBytes(exportprofiles::tableRgb(17, QByteArray(), 2.1))});
    outputs.push_back({"version-4 curves with black above zero", liftedBlack()});
    std::vector<Named> inputs;
    for (const char* name : {"Generic Lab Profile.icc", "Generic XYZ Profile.icc", "sRGB Profile.icc", "P3D65.icc"})
        inputs.push_back({name, open(name)});
    inputs.push_back({"version-4 tables", fromBytes(exportprofiles::tableRgb(17))});

    std::mt19937 random(3);
    std::uniform_real_distribution<float> wide(-0.1f, 1.1f);
    std::vector<std::array<float, 3>> colours;
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++)
            for (int k = 0; k <= 6; k++)
                colours.push_back({i / 6.0f, j / 6.0f, k / 6.0f});
    for (int i = 0; i < 3000; i++)
        colours.push_back({wide(random), wide(random), wide(random)});

    auto compare = [&](std::vector<cmsHPROFILE> chain, cmsUInt32Number intent) {
        const auto count = cmsUInt32Number(chain.size());
        std::vector<cmsUInt32Number> intents(count, intent);
        // Little CMS sets the flags before it links: on for the steps into version-4
        // profiles of the perceptual and saturation intents. Those of them that go from
        // or to version-4 tables (whose black is the perceptual reference medium's) are
        // compensated.
        const bool scales = intent == INTENT_PERCEPTUAL || intent == INTENT_SATURATION;
        auto tables4 = [&](cmsHPROFILE p) {
            return scales && cmsGetEncodedICCversion(p) >= 0x4000000 && !cmsIsMatrixShaper(p) &&
                   cmsGetDeviceClass(p) != cmsSigAbstractClass;
        };
        std::vector<cmsBool> bpc(count, FALSE), expectedBpc(count, FALSE);
        for (cmsUInt32Number i = 1; i < count; i++) {
            bpc[i] = scales && cmsGetEncodedICCversion(chain[i]) >= 0x4000000;
            expectedBpc[i] = bpc[i] && (tables4(chain[i - 1]) || tables4(chain[i]));
        }
        std::vector<cmsFloat64Number> adaptation(count, 1.0);
        const Pipeline expected(_cmsDefaultICCintents(trelmo::lcmsContext(), count, intents.data(), chain.data(),
                                                      expectedBpc.data(), adaptation.data(), cmsFLAGS_NOCACHE));
        const Pipeline got(trelmo::linkProfiles(trelmo::lcmsContext(), count, intents.data(), chain.data(),
                                                bpc.data(), adaptation.data(), cmsFLAGS_NOCACHE));
        ASSERT_TRUE(expected && got);
        ASSERT_EQ(stageTypes(got.get()), stageTypes(expected.get()));
        EXPECT_EQ(lastCurves(got.get()), lastCurves(expected.get()));
        int differ = 0;
        for (const auto& c : colours) {
            float a[3], b[3];
            cmsPipelineEvalFloat(c.data(), a, expected.get());
            cmsPipelineEvalFloat(c.data(), b, got.get());
            differ += std::memcmp(a, b, sizeof a) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differ, 0);
    };
    for (const Named& in : inputs)
        for (const Named& out : outputs)
            for (cmsUInt32Number intent = 0; intent <= 3; intent++) {
                SCOPED_TRACE(std::string(in.name) + " to " + out.name + ", intent " + std::to_string(intent));
                ASSERT_TRUE(in.handle && out.handle);
                compare({in.handle.get(), out.handle.get()}, intent);
            }
    // Longer chains: through L*a*b* into a display; one that ends taking a display profile
    // in its input direction, whose curves are not reversed.
    const Named& srgb = outputs[0];
    const Named& p3 = outputs[3];
    const Named& lab = inputs[0];
    const Named& adobe = outputs[1];
    for (cmsUInt32Number intent = 0; intent <= 3; intent++) {
        SCOPED_TRACE("intent " + std::to_string(intent));
        compare({p3.handle.get(), lab.handle.get(), srgb.handle.get()}, intent);
        compare({p3.handle.get(), adobe.handle.get(), srgb.handle.get()}, intent);
    }
}

}   // namespace
