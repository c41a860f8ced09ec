// Little CMS's 16-bit interpolation of a colour table, worked out by the engine, gives
// Little CMS's own words: tetrahedral and trilinear, in the tables of real conversions
// and in made ones of uneven grids and steep steps between nodes; and, for a table whose
// every output follows its own input alone, along that input by itself, word by word and
// for many words at once.

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <lcms2_plugin.h>

#include "engine/icc/LcmsInterpolation.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "tests/engine/icc/EngineTestSupport.h"

// Little CMS makes the interpolation of a table here; exported, not declared in its headers.
extern "C" cmsInterpParams* _cmsComputeInterpParams(cmsContext, cmsUInt32Number nSamples, cmsUInt32Number inputs,
                                                    cmsUInt32Number outputs, const void* table, cmsUInt32Number flags);
extern "C" void _cmsFreeInterpParams(cmsInterpParams* p);

namespace lcmsinterpolationtest {
namespace {

using Profile = std::unique_ptr<tsk_ColorProfileIF>;

cmsHPROFILE handle(const Profile& p) {
    auto* icc = dynamic_cast<const tsk_ColorProfile_MAX*>(p.get());
    return icc ? icc->iccProfile() : nullptr;
}

const cmsInterpParams* paramsOf(cmsStage* stage) {
    if (cmsStageType(stage) != cmsSigCLutElemType)
        return nullptr;
    const auto* data = static_cast<const _cmsStageCLutData*>(cmsStageData(stage));
    return data && !data->HasFloatValues ? data->Params : nullptr;
}

// Every input word of a few lines through the table and random ones: the number of
// words that differ from Little CMS's, colour by colour and for all the colours at once
// (each, eight at a time in lanes).
long differences(const cmsInterpParams* table, const trelmo::Table16Interpolation& worked) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> word(0, 0xffff);
    long differ = 0;
    std::vector<uint16_t> inputs[3], expectedAll[3];
    auto check = [&](uint16_t a, uint16_t b, uint16_t c) {
        const uint16_t in[3] = {a, b, c};
        uint16_t expected[3], got[3];
        table->Interpolation.Lerp16(in, expected, table);
        worked(in, got);
        for (int i = 0; i < 3; i++) {
            differ += expected[i] != got[i] ? 1 : 0;
            if (worked.separable())
                differ += expected[i] != worked.along(i, in[i]) ? 1 : 0;
            inputs[i].push_back(in[i]);
            expectedAll[i].push_back(expected[i]);
        }
    };
    for (int w = 0; w <= 0xffff; w++) {
        const uint16_t v = uint16_t(w), u = uint16_t(0xffff - w);
        check(v, v, v);
        check(v, u, uint16_t(w / 3));
        check(0xffff, v, u);
        check(u, 0, 0xffff);
    }
    for (int i = 0; i < 200000; i++)
        check(uint16_t(word(random)), uint16_t(word(random)), uint16_t(word(random)));
    // Words that lie a half, a quarter or an eighth of the way along their cell, where a
    // product's rounding comes out exactly at the edge between two words.
    std::vector<uint16_t> even[3];
    for (int axis = 0; axis < 3; axis++)
        for (int w = 0; w <= 0xffff && even[axis].size() < 40; w += 1 + w % 7) {
            const int scaled = w * int(table->Domain[axis]);
            if (((scaled + (scaled + 0x7fff) / 0xffff) & 0x1fff) == 0)
                even[axis].push_back(uint16_t(w));
        }
    for (uint16_t a : even[0])
        for (uint16_t b : even[1])
            for (uint16_t c : even[2])
                check(a, b, c);
    // Runs of every length up to 24 from each start: whole lanes and the colours after them.
    const int n = int(inputs[0].size());
    std::vector<uint16_t> got[3];
    for (auto& g : got)
        g.assign(size_t(n), 0);
    for (int from = 0; from < n;) {
        const int count = std::min(n - from, 1 + from % 24);
        const uint16_t* const in[3] = {&inputs[0][size_t(from)], &inputs[1][size_t(from)], &inputs[2][size_t(from)]};
        uint16_t* const out[3] = {&got[0][size_t(from)], &got[1][size_t(from)], &got[2][size_t(from)]};
        worked.each(in, out, count);
        from += count;
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < n; j++)
            differ += got[i][size_t(j)] != expectedAll[i][size_t(j)] ? 1 : 0;
    if (worked.separable()) {
        // Along each input alone for the same words in runs of every length up to 24, and
        // for every word in order (no words given), which the lines above checked one by one.
        for (int i = 0; i < 3; i++) {
            std::vector<uint16_t> along(size_t(n), 0);
            for (int from = 0; from < n;) {
                const int count = std::min(n - from, 1 + from % 24);
                worked.alongEach(i, &inputs[i][size_t(from)], &along[size_t(from)], count);
                from += count;
            }
            for (int j = 0; j < n; j++)
                differ += along[size_t(j)] != expectedAll[i][size_t(j)] ? 1 : 0;
            std::vector<uint16_t> every(65536, 0);
            worked.alongEach(i, nullptr, every.data(), 65536);
            for (int w = 0; w <= 0xffff; w++)
                differ += every[size_t(w)] != worked.along(i, uint16_t(w)) ? 1 : 0;
        }
    }
    return differ;
}

TEST(LcmsInterpolation, GivesLittleCmsWordsInRealConversionsTables) {
    const Profile lab(tsk_ColorProfileIF::createLabProfile());
    const Profile xyz(tsk_ColorProfileIF::createXYZProfile());
    const Profile srgb(tsk_ColorProfileIF::createProfile(enginetest::builtin("sRGB Profile.icc")));
    const Profile p3(tsk_ColorProfileIF::createProfile(enginetest::builtin("P3D65.icc")));
    const Profile adobe(tsk_ColorProfileIF::createProfile(enginetest::builtin("AdobeRGB1998.icc")));
    struct Case {
        const Profile& from;
        const Profile& to;
        cmsUInt32Number intent;
    };
    const Case cases[] = {
        {p3, xyz, INTENT_RELATIVE_COLORIMETRIC}, {p3, srgb, INTENT_PERCEPTUAL},
        {adobe, srgb, INTENT_PERCEPTUAL},        {xyz, srgb, INTENT_RELATIVE_COLORIMETRIC},
        {lab, srgb, INTENT_RELATIVE_COLORIMETRIC}, {srgb, lab, INTENT_RELATIVE_COLORIMETRIC},
    };
    int tetrahedral = 0, trilinear = 0, separable = 0;
    for (const Case& c : cases) {
        const auto cmm = tsk_ColorWorld_MAX::createIccCmm(handle(c.from), handle(c.to), c.intent);
        ASSERT_TRUE(cmm && cmm->pipeline());
        for (cmsStage* s = cmsPipelineGetPtrToFirstStage(cmm->pipeline()); s; s = cmsStageNext(s)) {
            const cmsInterpParams* table = paramsOf(s);
            if (!table || table->nInputs != 3 || table->nOutputs != 3)
                continue;
            const auto worked = trelmo::Table16Interpolation::of(table);
            // Every table these conversions hold is worked out here.
            ASSERT_TRUE(worked);
            ((table->dwFlags & CMS_LERP_FLAGS_TRILINEAR) ? trilinear : tetrahedral)++;
            separable += worked->separable() ? 1 : 0;
            EXPECT_EQ(differences(table, *worked), 0);
        }
    }
    EXPECT_GT(tetrahedral, 0);
    EXPECT_GT(trilinear, 0);
    // The generic XYZ and L*a*b* profiles' tables.
    EXPECT_GT(separable, 0);
}

struct StageFree {
    void operator()(cmsStage* s) const { cmsStageFree(s); }
};

TEST(LcmsInterpolation, GivesLittleCmsWordsInUnevenAndSteepTables) {
    struct Case {
        const char* name;
        cmsUInt32Number grid[3];
        bool steep;
    } cases[] = {
        {"17 nodes", {17, 17, 17}, false},
        {"uneven nodes", {9, 33, 5}, false},
        {"two nodes", {2, 2, 2}, false},
        {"steps from 0 to 65535 between nodes", {5, 5, 5}, true},
    };
    std::mt19937 random(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t entries = size_t(c.grid[0]) * c.grid[1] * c.grid[2] * 3;
        std::vector<cmsUInt16Number> values(entries);
        std::uniform_int_distribution<int> word(0, 0xffff), coin(0, 1);
        for (auto& v : values)
            v = cmsUInt16Number(c.steep ? coin(random) * 0xffff : word(random));
        std::unique_ptr<cmsStage, StageFree> stage(cmsStageAllocCLut16bitGranular(nullptr, c.grid, 3, 3, values.data()));
        ASSERT_TRUE(stage);
        const cmsInterpParams* table = paramsOf(stage.get());
        ASSERT_TRUE(table);
        const auto worked = trelmo::Table16Interpolation::of(table);
        ASSERT_TRUE(worked);
        EXPECT_EQ(differences(table, *worked), 0);

        // The same table interpolated trilinearly, as Little CMS does for L*a*b* inputs.
        if (c.grid[0] == c.grid[1] && c.grid[1] == c.grid[2]) {
            cmsInterpParams* trilinear =
                _cmsComputeInterpParams(nullptr, c.grid[0], 3, 3, table->Table, CMS_LERP_FLAGS_TRILINEAR);
            ASSERT_TRUE(trilinear);
            const auto workedTrilinear = trelmo::Table16Interpolation::of(trilinear);
            EXPECT_TRUE(workedTrilinear);
            if (workedTrilinear) {
                EXPECT_EQ(differences(trilinear, *workedTrilinear), 0);
            }
            _cmsFreeInterpParams(trilinear);
        }
    }
}

// A table is taken along each input alone only where every node says so: a table made of
// one curve per output, on even and uneven grids and with steep steps, is; the same table
// with one word changed at one node, anywhere, is not, and still gives Little CMS's words.
TEST(LcmsInterpolation, TakesEachOutputAlongItsOwnInputOnlyWhereEveryNodeAgrees) {
    struct Case {
        const char* name;
        cmsUInt32Number grid[3];
        bool steep;
    } cases[] = {
        {"two nodes", {2, 2, 2}, false},
        {"17 nodes", {17, 17, 17}, false},
        {"uneven nodes", {9, 33, 5}, false},
        {"steps from 0 to 65535 between nodes", {5, 5, 5}, true},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int> word(0, 0xffff), coin(0, 1);
        // Output k's word at each node along input k.
        std::vector<cmsUInt16Number> curve[3];
        for (int k = 0; k < 3; k++)
            for (cmsUInt32Number i = 0; i < c.grid[k]; i++)
                curve[k].push_back(cmsUInt16Number(c.steep ? coin(random) * 0xffff : word(random)));
        std::vector<cmsUInt16Number> values;
        for (cmsUInt32Number i = 0; i < c.grid[0]; i++)
            for (cmsUInt32Number j = 0; j < c.grid[1]; j++)
                for (cmsUInt32Number k = 0; k < c.grid[2]; k++)
                    values.insert(values.end(), {curve[0][i], curve[1][j], curve[2][k]});
        const size_t nodes = values.size() / 3;
        std::vector<std::vector<cmsUInt16Number>> tables = {values};
        for (size_t node : {size_t(0), nodes / 2, nodes - 1}) {
            tables.push_back(values);
            tables.back()[node * 3 + node % 3] ^= 0x0100;
        }
        for (size_t t = 0; t < tables.size(); t++) {
            SCOPED_TRACE(t == 0 ? "one curve per output" : "one node changed");
            // Tetrahedral, the stage's own interpolation; trilinear, as for L*a*b* inputs.
            std::unique_ptr<cmsStage, StageFree> stage(
                cmsStageAllocCLut16bitGranular(nullptr, c.grid, 3, 3, tables[t].data()));
            ASSERT_TRUE(stage);
            const cmsInterpParams* tetrahedral = paramsOf(stage.get());
            ASSERT_TRUE(tetrahedral);
            cmsInterpParams* trilinear = c.grid[0] == c.grid[1] && c.grid[1] == c.grid[2]
                ? _cmsComputeInterpParams(nullptr, c.grid[0], 3, 3, tables[t].data(), CMS_LERP_FLAGS_TRILINEAR)
                : nullptr;
            for (const cmsInterpParams* params : {tetrahedral, static_cast<const cmsInterpParams*>(trilinear)}) {
                if (!params)
                    continue;
                const auto worked = trelmo::Table16Interpolation::of(params);
                EXPECT_TRUE(worked);
                if (worked) {
                    EXPECT_EQ(worked->separable(), t == 0);
                    EXPECT_EQ(differences(params, *worked), 0);
                }
            }
            if (trilinear)
                _cmsFreeInterpParams(trilinear);
        }
    }
}

}   // namespace
}   // namespace lcmsinterpolationtest
