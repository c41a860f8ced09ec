// The module's pipeline evaluated stage by stage gives the module's own results, bit for
// bit, for every kind of conversion the 3D-LUT export and the gamut checker take it for;
// and it is there to be taken (a Little CMS that no longer hands its pipeline over would
// leave every export on the slow path without a visible fault).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/IccRawTags.h"
#include "engine/icc/LcmsFormulas.h"
#include "engine/icc/PipelineStages.h"
#include "engine/icc/StageLanes.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "tests/engine/icc/EngineTestSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

using namespace enginetest;

namespace {

using Profile = std::unique_ptr<tsk_ColorProfileIF>;

cmsHPROFILE handle(const Profile& p) {
    auto* icc = dynamic_cast<const tsk_ColorProfile_MAX*>(p.get());
    return icc ? icc->iccProfile() : nullptr;
}

TEST(PipelineStages, GiveTheModulesResultsBitForBit) {
    const Profile lab(tsk_ColorProfileIF::createLabProfile());
    const Profile xyz(tsk_ColorProfileIF::createXYZProfile());
    const Profile srgb(tsk_ColorProfileIF::createProfile(builtin("sRGB Profile.icc")));
    const Profile p3(tsk_ColorProfileIF::createProfile(builtin("P3D65.icc")));
    const Profile adobe(tsk_ColorProfileIF::createProfile(builtin("AdobeRGB1998.icc")));
    const Profile tables(tsk_ColorProfileIF::createProfile(exportprofiles::tableRgb(17, QByteArray(), 2.1)));
    struct Case {
        const char* name;
        const Profile& from;
        const Profile& to;
        cmsUInt32Number intent;
    };
    const Case cases[] = {
        {"RGB to XYZ, a tabulated tone curve", srgb, xyz, INTENT_RELATIVE_COLORIMETRIC},
        {"RGB to XYZ, a parametric tone curve", p3, xyz, INTENT_RELATIVE_COLORIMETRIC},
        {"RGB to RGB, perceptual", p3, srgb, INTENT_PERCEPTUAL},
        {"RGB to RGB, version 2 to version 2", adobe, srgb, INTENT_PERCEPTUAL},
        {"XYZ to RGB", xyz, srgb, INTENT_RELATIVE_COLORIMETRIC},
        {"L*a*b* to RGB", lab, srgb, INTENT_RELATIVE_COLORIMETRIC},
        {"RGB to L*a*b*", p3, lab, INTENT_RELATIVE_COLORIMETRIC},
        {"RGB to L*a*b*, a tabulated tone curve", srgb, lab, INTENT_RELATIVE_COLORIMETRIC},
        {"RGB to a display of 3D tables, perceptual", p3, tables, INTENT_PERCEPTUAL},
        {"a display of 3D tables to XYZ", tables, xyz, INTENT_RELATIVE_COLORIMETRIC},
    };
    std::mt19937 random(7), wordsRandom(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int lookedUpDiffer = 0, endingInLookups = 0, alongDiffer = 0, wordRanges = 0;
    int curveWordsDiffer = 0, endingInCurveWords = 0, startingWithCurveWords = 0, eachDiffer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cmm = tsk_ColorWorld_MAX::createIccCmm(handle(c.from), handle(c.to), c.intent);
        ASSERT_TRUE(cmm);
        ASSERT_TRUE(cmm->pipeline()) << "Little CMS did not hand the pipeline over";

        // A few colours, and enough of them that sampled tone curves are looked up.
        for (long colours : {0L, 1L << 20}) {
            SCOPED_TRACE(colours);
            // Any colour, through the whole pipeline.
            const trelmo::PipelineStages stages(cmm.get(), nullptr, colours);
            ASSERT_TRUE(stages.isValid());
            // Every kind of stage these conversions hold is worked out stage by stage: one
            // left to Little CMS would cost its speed without a visible fault.
            EXPECT_TRUE(stages.isStageByStage());
            int differ = 0;
            for (int i = 0; i < 20000; i++) {
                const float in[3] = {unit(random), unit(random), unit(random)};
                float expected[3], got[3];
                ASSERT_EQ(cmm->Apply(expected, in, 1), icCmmStatOk);
                stages.apply(in, got);
                differ += std::memcmp(expected, got, sizeof got) != 0 ? 1 : 0;
            }
            EXPECT_EQ(differ, 0);
            // Many colours at once (more than one batch) as each alone.
            {
                float in[150][3], got[150][3];
                for (auto& colour : in)
                    for (float& v : colour)
                        v = unit(wordsRandom) * 1.2f - 0.1f;
                stages.applyEach(in, got, 150);
                for (int j = 0; j < 150; j++) {
                    float alone[3];
                    stages.apply(in[j], alone);
                    eachDiffer += std::memcmp(alone, got[j], sizeof alone) != 0 ? 1 : 0;
                }
            }

            // Where the curves at either end are read by their words, each word's float is
            // what apply gives, and a colour of words goes as the floats of those words.
            endingInCurveWords += stages.endsInCurveWords() ? 1 : 0;
            startingWithCurveWords += stages.startsWithCurveWords() ? 1 : 0;
            for (int i = 0; i < 20000 && (stages.endsInCurveWords() || stages.startsWithCurveWords()); i++) {
                const uint16_t words[3] = {uint16_t(wordsRandom()), uint16_t(wordsRandom()),
                                           uint16_t(i < 2 ? 65535 * i : wordsRandom())};
                float in[3];
                for (int ch = 0; ch < 3; ch++)
                    in[ch] = trelmo::PipelineStages::wordValue(words[ch]);
                float expected[3];
                stages.apply(in, expected);
                if (stages.endsInCurveWords()) {
                    uint16_t out[3];
                    stages.applyToCurveWords(in, out);
                    for (int ch = 0; ch < 3; ch++) {
                        const float got = trelmo::PipelineStages::wordValue(out[ch]);
                        curveWordsDiffer += std::memcmp(&got, &expected[ch], sizeof got) != 0 ? 1 : 0;
                    }
                }
                if (stages.startsWithCurveWords()) {
                    float got[3];
                    stages.applyFromCurveWords(words, got);
                    curveWordsDiffer += std::memcmp(got, expected, sizeof got) != 0 ? 1 : 0;
                }
            }

            // The grid's colours, with each channel's first stage worked out beforehand.
            trelmo::PipelineStages::ChannelValues values;
            for (int ch = 0; ch < 3; ch++)
                for (int i = 0; i < 65; i++)
                    values[size_t(ch)].push_back(float(i) / 64.0f * (1.0f - 0.1f * ch));
            const trelmo::PipelineStages grid(cmm.get(), &values, colours);
            ASSERT_TRUE(grid.isValid());
            EXPECT_TRUE(grid.isStageByStage());
            differ = 0;
            for (int r = 0; r < 65; r++)
                for (int g = 0; g < 65; g += 3)
                    for (int b = 0; b < 65; b += 5) {
                        const float in[3] = {values[0][size_t(r)], values[1][size_t(g)], values[2][size_t(b)]};
                        float expected[3], got[3];
                        ASSERT_EQ(cmm->Apply(expected, in, 1), icCmmStatOk);
                        grid.applyAt(r, g, b, got);
                        differ += std::memcmp(expected, got, sizeof got) != 0 ? 1 : 0;
                        // Where the outputs are looked up word by word, each output's word
                        // (all three at once, or one alone) gives the same float.
                        if (grid.endsInLookups()) {
                            uint16_t words[3];
                            grid.lookupWordsAt(r, g, b, words);
                            for (int ch = 0; ch < 3; ch++) {
                                uint16_t along[65];
                                uint16_t* alone[3] = {};
                                alone[ch] = along;
                                grid.lookupWordsAlong(g, b, r + 1, alone);
                                const float byWord = grid.lookedUp(ch, along[r]);
                                lookedUpDiffer += along[r] != words[ch] ? 1 : 0;
                                lookedUpDiffer += std::memcmp(&byWord, &got[ch], sizeof byWord) != 0 ? 1 : 0;
                            }
                            // Every output at once, for colours picked out of the row in
                            // any order, as each colour's words alone.
                            const int picked[3] = {r, 64 - r, r / 2};
                            uint16_t each[3][3];
                            uint16_t* const outputs[3] = {each[0], each[1], each[2]};
                            grid.lookupWordsAlong(g, b, 3, outputs, picked);
                            for (int k = 0; k < 3; k++) {
                                uint16_t alone[3];
                                grid.lookupWordsAt(picked[k], g, b, alone);
                                for (int ch = 0; ch < 3; ch++)
                                    lookedUpDiffer += each[ch][k] != alone[ch] ? 1 : 0;
                            }
                        }
                    }
            EXPECT_EQ(differ, 0);
            endingInLookups += grid.endsInLookups() ? 1 : 0;

            // The words known beforehand are those the grid's colours are looked up at:
            // each lies within them, and some colour reaches each end.
            for (int ch = 0; grid.endsInLookups() && ch < 3; ch++) {
                uint16_t least = 0, greatest = 0;
                if (!grid.lookupWordRange(ch, least, greatest))
                    continue;
                wordRanges++;
                uint16_t low = 65535, high = 0;
                for (int g = 0; g < 65; g++)
                    for (int b = 0; b < 65; b++) {
                        uint16_t words[65];
                        uint16_t* alone[3] = {};
                        alone[ch] = words;
                        grid.lookupWordsAlong(g, b, 65, alone);
                        for (uint16_t w : words) {
                            low = std::min(low, w);
                            high = std::max(high, w);
                        }
                    }
                EXPECT_EQ(low, least) << "output " << ch;
                EXPECT_EQ(high, greatest) << "output " << ch;
            }

            // Colours of any indices at once (a row of an image), as each alone.
            {
                int at[150][3];
                float got[150][3];
                for (auto& colour : at)
                    for (int& i : colour)
                        i = int(wordsRandom() % 65);
                grid.applyAtEach(at, got, 150);
                for (int j = 0; j < 150; j++) {
                    float alone[3];
                    grid.applyAt(at[j][0], at[j][1], at[j][2], alone);
                    eachDiffer += std::memcmp(alone, got[j], sizeof alone) != 0 ? 1 : 0;
                }
            }

            // A row's points at once, some of them in any order, as each alone: fewer than
            // a lane's worth, and a whole row and more.
            std::vector<int> along = {64, 0, 1, 2, 33, 7, 63, 5, 40, 12};
            std::vector<int> row;
            for (int i = 0; i < 65; i++)
                row.push_back((i * 29) % 65);
            for (const std::vector<int>* points : {&along, &row})
                for (int g = 0; g < 65; g += 4)
                    for (int b = 0; b < 65; b += 9) {
                        std::vector<std::array<float, 3>> got(points->size());
                        grid.applyAlong(points->data(), int(points->size()), g, b,
                                        reinterpret_cast<float(*)[3]>(got.data()));
                        for (size_t j = 0; j < points->size(); j++) {
                            float alone[3];
                            grid.applyAt((*points)[j], g, b, alone);
                            alongDiffer += std::memcmp(alone, got[j].data(), sizeof alone) != 0 ? 1 : 0;
                        }
                    }
        }
    }
    EXPECT_EQ(lookedUpDiffer, 0);
    EXPECT_EQ(alongDiffer, 0);
    EXPECT_EQ(curveWordsDiffer, 0);
    EXPECT_EQ(eachDiffer, 0);
    // A display's tabulated curves are read by their words, into it (from L*a*b* and XYZ)
    // and out of it (to XYZ and L*a*b*), for many colours.
    EXPECT_GE(endingInCurveWords, 2);
    EXPECT_GE(startingWithCurveWords, 2);
    // The conversions to XYZ of many colours end in lookups.
    EXPECT_GE(endingInLookups, 2);
    // and the words they are looked up at are known beforehand.
    EXPECT_GE(wordRanges, 6);
}

// Every word's float worked out without a table is the one a table of the generic
// profiles' identity steps holds, float(w) / 65535.0f.
// A 16-bit sample's float, as the transform worlds read it, comes back to the same sample
// (the gamut checker passes a display's colour between its conversions as words).
TEST(PipelineStages, AWordsValueIsItsQuotientAsAFloat) {
    int differ = 0, notBack = 0;
    for (uint32_t w = 0; w < 65536; w++) {
        const float expected = float(w) / 65535.0f, got = trelmo::PipelineStages::wordValue(uint16_t(w));
        differ += std::memcmp(&expected, &got, sizeof got) != 0 ? 1 : 0;
        notBack += tsk_ColorWorld_MAX::toWord(got) != w ? 1 : 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(notBack, 0);
}

// The interpolation of a 16-bit colour table is made once for the conversions alive that
// hold a table alike (an export's conversions and checks of one display, each from its own
// copy of the profile), and only for those: displays whose 3D tables part in one word, or
// in how Little CMS interpolates them (L*a*b* in, trilinear; RGB in, tetrahedral), each
// convert as their own module does, bit for bit, while the others are alive.
TEST(PipelineStages, ConversionsOfTablesAlikeAndApartGiveTheirOwnModulesResults) {
    const QByteArray original = exportprofiles::tableRgb(17, QByteArray(), 2.1);
    // The same bytes with one word of the A2B0 table's grid moved by one.
    QByteArray moved = original;
    {
        const auto* b = reinterpret_cast<const unsigned char*>(original.constData());
        auto be32 = [b](size_t at) { return icsBe32(b + at); };
        size_t grid = 0;
        for (uint32_t i = 0, n = be32(128); i < n; i++)
            if (be32(132 + 12 * i) == 0x41324230u) {   // 'A2B0', an 'mft2'
                const size_t tag = be32(136 + 12 * i);
                ASSERT_EQ(be32(tag), 0x6d667432u);
                const size_t inEntries = icsBe16(b + tag + 48);
                grid = tag + 52 + 3 * inEntries * 2;
            }
        ASSERT_GT(grid, 0u);
        const size_t word = grid + 2 * (3 * (17 * 17 * 8 + 17 * 8 + 8) + 1);
        moved[int(word) + 1] = char(moved[int(word) + 1] ^ 1);
    }
    const Profile lab(tsk_ColorProfileIF::createLabProfile());
    const Profile xyz(tsk_ColorProfileIF::createXYZProfile());
    std::vector<Profile> displays;
    for (const QByteArray* bytes : std::initializer_list<const QByteArray*>{&original, &original, &moved})
        displays.emplace_back(tsk_ColorProfileIF::createProfile(*bytes));
    std::vector<std::unique_ptr<IccCmm>> cmms;
    for (const Profile& d : displays) {
        ASSERT_TRUE(d);
        cmms.push_back(tsk_ColorWorld_MAX::createIccCmm(handle(d), handle(xyz), INTENT_RELATIVE_COLORIMETRIC));
        cmms.push_back(tsk_ColorWorld_MAX::createIccCmm(handle(lab), handle(d), INTENT_RELATIVE_COLORIMETRIC));
    }
    std::vector<std::unique_ptr<trelmo::PipelineStages>> stages;
    for (const auto& cmm : cmms) {
        ASSERT_TRUE(cmm && cmm->pipeline());
        stages.push_back(std::make_unique<trelmo::PipelineStages>(cmm.get(), nullptr, 1L << 20));
    }
    // The same colours through each: the moved word shows in the displays' modules for
    // some of them, so that a conversion given the other table's interpolation would too.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<int> differ(stages.size(), 0);
    int apart = 0;
    for (int k = 0; k < 40000; k++) {
        const float in[3] = {unit(random), unit(random), unit(random)};
        float expected[6][3];
        for (size_t i = 0; i < stages.size(); i++) {
            float got[3];
            ASSERT_EQ(cmms[i]->Apply(expected[i], in, 1), icCmmStatOk);
            stages[i]->apply(in, got);
            differ[i] += std::memcmp(expected[i], got, sizeof got) != 0 ? 1 : 0;
        }
        apart += std::memcmp(expected[0], expected[4], sizeof expected[0]) != 0 ? 1 : 0;
    }
    for (size_t i = 0; i < stages.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(stages[i]->isStageByStage());
        EXPECT_EQ(differ[i], 0);
    }
    EXPECT_GT(apart, 0);
}

// A sampled tone curve looked up in its table gives Little CMS's own float evaluation,
// also for values on and beside the edges between two 16-bit samples, where Little CMS's
// rounding decides, and beyond 0..1.
TEST(PipelineStages, SampledCurvesGiveLittleCmsFloatValues) {
    std::vector<cmsUInt16Number> table(1024);
    for (size_t i = 0; i < table.size(); i++)
        table[i] = cmsUInt16Number(std::lround(std::pow(double(i) / 1023.0, 2.2) * 65535.0));
    cmsToneCurve* sampled = cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* reversed = cmsReverseToneCurve(sampled);
    const double gamma = 2.2;
    cmsToneCurve* parametric = cmsBuildParametricToneCurve(nullptr, 1, &gamma);
    ASSERT_TRUE(sampled && reversed && parametric);
    EXPECT_FALSE(trelmo::PipelineStages::SampledCurve::takes(parametric));
    // Tables of other lengths, their entries rising and falling by steps of any size: two
    // entries, 777, and the longest interpolated here, and one longer (left to Little CMS).
    std::vector<cmsToneCurve*> others;
    for (size_t entries : {size_t(2), size_t(777), size_t(32768), size_t(32769)}) {
        std::vector<cmsUInt16Number> other(entries);
        for (size_t i = 0; i < entries; i++)
            other[i] = cmsUInt16Number(65535 - (i * i * 7919) % 65536 / (i % 3 + 1));
        others.push_back(cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), other.data()));
        ASSERT_TRUE(others.back());
    }
    for (cmsToneCurve* curve : {sampled, reversed, others[0], others[1], others[2], others[3]}) {
        ASSERT_TRUE(trelmo::PipelineStages::SampledCurve::takes(curve));
        const trelmo::PipelineStages::SampledCurve lookedUp(curve);
        int differ = 0;
        auto check = [&](float v) {
            const float expected = cmsEvalToneCurveFloat(curve, v), got = lookedUp(v);
            differ += std::memcmp(&expected, &got, sizeof got) != 0 ? 1 : 0;
        };
        for (int w = 0; w < 65536; w++) {
            const float edge = float((w + 0.5) / 65535.0);
            check(float(w / 65535.0));
            check(edge);
            check(std::nextafter(edge, 0.0f));
            check(std::nextafter(edge, 2.0f));
        }
        for (float v : {-1.0f, -1e-9f, 0.0f, 1.0f, 1.0000001f, 3.0f})
            check(v);
        EXPECT_EQ(differ, 0);
        // Each result's word is the one Little CMS makes of that float on the way into a
        // 16-bit colour table, and Little CMS's 16-bit evaluation of the curve.
        int wordsDiffer = 0;
        for (int w = 0; w < 65536; w++) {
            const uint16_t word = lookedUp.words()[w];
            wordsDiffer += word != trelmo::lcmsSaturateWord(lookedUp.results()[w] * 65535.0) ? 1 : 0;
            wordsDiffer += word != cmsEvalToneCurve16(curve, uint16_t(w)) ? 1 : 0;
        }
        EXPECT_EQ(wordsDiffer, 0);
    }
    cmsFreeToneCurve(sampled);
    cmsFreeToneCurve(reversed);
    cmsFreeToneCurve(parametric);
    for (cmsToneCurve* curve : others)
        cmsFreeToneCurve(curve);
}


// Each stage worked out for many colours at once gives each colour the floats of the
// one-colour code, to the bit: at the edges of each formula (the words' halfway points
// and the ends of their range, the bend of L*a*b*'s f, zero and below, beyond the cube
// root's range, NaN and infinities) and at random. The change to L*a*b* either gives
// those floats or leaves the colour to the caller's path where the one-colour code
// itself may decline.
TEST(PipelineStages, StagesInLanesGiveEachColourItsOwnFloats) {
    using trelmo::stagelanes::kStageLanes;
    constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;
    std::vector<float> values = {0.0f, -0.0f, -1e-9f, -0.5f, 1e-9f, 1.0f, 1.0000001f, 0.99999994f, 2.0f, 40.0f,
                                 std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f};
    for (int w : {0, 1, 2, 32767, 32768, 65534, 65535}) {
        const float edge = float((w + 0.5) / 65535.0);
        values.insert(values.end(), {float(w / 65535.0), edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 2.0f)});
    }
    const double bend = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    for (double white : {cmsD50X, cmsD50Y, cmsD50Z}) {
        float v = float(bend * white / kMaxEncodableXyz);
        for (int i = 0; i < 3; i++)
            v = std::nextafter(v, 0.0f);
        for (int i = 0; i < 7; i++, v = std::nextafter(v, 1.0f))
            values.push_back(v);
    }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> usual(-0.05f, 1.05f);
    for (int i = 0; i < 30000; i++)
        values.push_back(usual(random));
    auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const double m[9] = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786, 0.0606169,
                         0.0139322, 0.0971045, 0.7141733};
    const double offset[3] = {0.125, -0.5, 1e-9};
    long differ = 0, taken = 0, leftOut = 0, wrongfullyTaken = 0;
    std::uniform_int_distribution<size_t> anyValue(0, values.size() - 1);
    for (size_t first = 0; first < 3 * values.size(); first += kStageLanes) {
        // Each channel of each colour: the values in turn, and any of them beside them.
        trelmo::stagelanes::Lanes in[3], out[3];
        for (int j = 0; j < kStageLanes; j++)
            for (int c = 0; c < 3; c++)
                in[c][j] = c == 0 ? values[(first + size_t(j)) % values.size()] : values[anyValue(random)];
        uint16_t words[kStageLanes];
        trelmo::stagelanes::toWords(in[2], words);
        for (int j = 0; j < kStageLanes; j++)
            differ += words[j] != tsk_ColorWorld_MAX::toWord(in[2][j]) ? 1 : 0;
        uint32_t at[kStageLanes];
        trelmo::stagelanes::lookups(in[0], at);
        trelmo::stagelanes::wordsBack(in[1], out[1]);
        for (int j = 0; j < kStageLanes; j++) {
            const unsigned word = trelmo::PipelineStages::SampledCurve::lookup(in[0][j]);
            differ += at[j] != word ? 1 : 0;
            const float back = trelmo::PipelineStages::wordValue(
                uint16_t(trelmo::PipelineStages::SampledCurve::lookup(in[1][j])));
            differ += sameBits(out[1][j], back) ? 0 : 1;
        }
        for (const double* off : {static_cast<const double*>(nullptr), offset}) {
            trelmo::stagelanes::matrix(m, off, in, out);
            for (int j = 0; j < kStageLanes; j++)
                for (int r = 0; r < 3; r++) {
                    double t = 0;
                    for (int k = 0; k < 3; k++)
                        t += in[k][j] * m[3 * r + k];
                    if (off)
                        t += off[r];
                    differ += sameBits(out[r][j], float(t)) ? 0 : 1;
                }
        }
        trelmo::stagelanes::labToXyz(in, out);
        for (int j = 0; j < kStageLanes; j++) {
            const cmsCIELab lab = {in[0][j] * 100.0, in[1][j] * 255.0 - 128.0, in[2][j] * 255.0 - 128.0};
            cmsCIEXYZ xyz;
            trelmo::lcmsformulas::labToXyz(lab, xyz);
            const float expected[3] = {float(xyz.X / kMaxEncodableXyz), float(xyz.Y / kMaxEncodableXyz),
                                       float(xyz.Z / kMaxEncodableXyz)};
            for (int c = 0; c < 3; c++)
                differ += sameBits(out[c][j], expected[c]) ? 0 : 1;
        }
        const unsigned done = trelmo::stagelanes::xyzToLab(in, out);
        for (int j = 0; j < kStageLanes; j++) {
            const float x[3] = {in[0][j], in[1][j], in[2][j]};
            float expected[3];
            const bool quick = trelmo::lcmsformulas::xyzToLabEncoded(x, expected);
            if (!(done >> j & 1u)) {
                leftOut += quick ? 1 : 0;
                continue;
            }
            taken++;
            wrongfullyTaken += quick ? 0 : 1;
            for (int c = 0; quick && c < 3; c++)
                differ += sameBits(out[c][j], expected[c]) ? 0 : 1;
        }
    }
    // Every word's float, and every word decoded as L*, a* and b*.
    for (uint32_t w = 0; w < 65536; w += kStageLanes) {
        uint16_t words[kStageLanes];
        for (int j = 0; j < kStageLanes; j++)
            words[j] = uint16_t(w + uint32_t(j));
        trelmo::stagelanes::Lanes floats;
        trelmo::stagelanes::fromWords(words, floats);
        // The float a table's word makes, looked up.
        trelmo::stagelanes::Lanes quotients;
        for (int j = 0; j < kStageLanes; j++)
            quotients[j] = float(words[j]) / 65535.0f;
        uint32_t at[kStageLanes];
        trelmo::stagelanes::lookups(quotients, at);
        for (int j = 0; j < kStageLanes; j++)
            differ += at[j] != trelmo::PipelineStages::SampledCurve::lookup(quotients[j]) ? 1 : 0;
        double L[kStageLanes], a[kStageLanes], b[kStageLanes];
        trelmo::stagelanes::decodeLab(words, words, words, L, a, b);
        for (int j = 0; j < kStageLanes; j++) {
            differ += sameBits(floats[j], trelmo::PipelineStages::wordValue(words[j])) ? 0 : 1;
            const uint16_t lab[3] = {words[j], words[j], words[j]};
            double expected[3];
            tsk_GamutChecker::decodeLab(lab, &expected[0], &expected[1], &expected[2]);
            differ += L[j] != expected[0] || a[j] != expected[1] || b[j] != expected[2] ? 1 : 0;
        }
    }
    // Colours encoded as words: each word's value and those half a word either side (where
    // the rounding turns), past both ends, NaN and the infinities.
    std::vector<double> coordinates = {-0.0, -1e-300, -200.0, 1e9, NAN, INFINITY, -INFINITY, 127.0, 128.0, -128.0};
    for (uint32_t w = 0; w < 65536; w += 7)
        for (double half : {-0.5, 0.0, 0.5})
            coordinates.push_back((w + half) / 65535.0 * 100.0);
    for (size_t first = 0; first < coordinates.size(); first += kStageLanes) {
        double L[kStageLanes], a[kStageLanes], b[kStageLanes];
        for (int j = 0; j < kStageLanes; j++) {
            L[j] = coordinates[std::min(coordinates.size() - 1, first + size_t(j))];
            a[j] = L[j] * 2.55 - 128.0;
            b[j] = 127.5 - L[j] * 2.55;
        }
        uint16_t words[3][kStageLanes];
        trelmo::stagelanes::encodeLab(L, a, b, words[0], words[1], words[2]);
        for (int j = 0; j < kStageLanes; j++) {
            uint16_t expected[3];
            tsk_GamutChecker::encodeLab(L[j], a[j], b[j], expected);
            for (int c = 0; c < 3; c++)
                differ += words[c][j] != expected[c] ? 1 : 0;
        }
        // The same colours against words near their own, decoded: which lie within a bound
        // by the squared difference. The bounds include one lane's own square, which that
        // lane is not below, and the next double up, which it is.
        std::uniform_int_distribution<int> near(-300, 300);
        for (int j = 0; j < kStageLanes; j++)
            for (int c = 0; c < 3; c++)
                words[c][j] = uint16_t(std::clamp(int(words[c][j]) + near(random), 0, 65535));
        double square[kStageLanes];
        for (int j = 0; j < kStageLanes; j++) {
            const uint16_t lab[3] = {words[0][j], words[1][j], words[2][j]};
            double back[3];
            tsk_GamutChecker::decodeLab(lab, &back[0], &back[1], &back[2]);
            const double dL = L[j] - back[0], da = a[j] - back[1], db = b[j] - back[2];
            square[j] = dL * dL + da * da + db * db;
        }
        const double own = square[first / kStageLanes % kStageLanes];
        for (double bound : {own, std::nextafter(own, HUGE_VAL), 0.0, 2.25, 400.0, HUGE_VAL, double(NAN)}) {
            const unsigned within = trelmo::stagelanes::labWithin(L, a, b, words[0], words[1], words[2], bound);
            for (int j = 0; j < kStageLanes; j++)
                differ += (within >> j & 1) != unsigned(square[j] < bound) ? 1 : 0;
            differ += within >> kStageLanes != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(wrongfullyTaken, 0);
    // The lanes leave to the caller only the colours whose L*a*b* has a zero (black).
    EXPECT_GT(taken, 3 * long(values.size()) / 2);
    EXPECT_LT(leftOut, taken / 100);
}

}   // namespace
