// The engine's context reads an 'mft2' tag as Little CMS does: the same stages with the
// same words for every tag Little CMS reads, nothing for every tag it refuses, and the
// profile written back byte for byte alike; what the type cannot hold is refused when
// written, where Little CMS writes it wrong.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/icc/LcmsContext.h"
#include "tests/engine/icc/LcmsProfileSupport.h"
#include "tests/engine/lut/ExportProfiles.h"

namespace lut16tagtypetest {
namespace {

using lcmsprofiles::LcmsProfile;
using lcmsprofiles::open;
using lcmsprofiles::savedBytes;

// Runs the same tag bytes and the same pipelines through two Little CMS contexts, the engine's and
// the default one that a null context selects. The reading test turns a Tag into raw bytes with
// mft2, puts them into a base profile, opens that in both contexts and hands the two parsed
// pipelines to expectSamePipeline before saving both profiles. The writing test goes the other
// way: it builds pipelines out of stages and saves them through savedWith, where an empty result
// stands for a refusal. The reference results come from Little CMS at run time, so the case lists
// state only whether a tag is read or a pipeline can be held.
struct Tag {
    const char* name;
    int inputs, outputs, points;
    std::vector<int32_t> matrix;   // nine s15.16 numbers
    int inputEntries, outputEntries;
    // Words left out at the end (a tag that ends early), and whether Little CMS reads it.
    int missing = 0;
    // Checked against Little CMS's own context, so a change in the library shows up apart from a
    // fault in the engine's reader.
    bool expectRead = true;
};

const std::vector<int32_t> kIdentity = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
// In s15.16 0x10000 is 1.0, so the first row is 0.875, 0.0625 and -0.03125; negative entries
// exercise the sign.
const std::vector<int32_t> kMatrix = {0xe000, 0x1000, -0x800, 0x2000, 0xd000, 0x300, 0, -0x1200, 0x11000};

// The tag's bytes: its words from a fixed sequence, the curves rising.
QByteArray mft2(const Tag& t) {
    // The explicit length keeps the four zero bytes after the signature; without it the array
    // would end at the first zero.
    QByteArray tag("mft2\0\0\0\0", 8);
    tag.append(char(t.inputs)).append(char(t.outputs)).append(char(t.points)).append('\0');
    // Most significant byte first, as ICC numbers are stored: 0x10000 goes out as 00 01 00 00, and
    // a negative entry such as -0x800 as ff ff f8 00.
    auto put32 = [&](uint32_t v) {
        for (int k = 0; k < 4; k++)
            tag.append(char(v >> (24 - 8 * k)));
    };
    auto put16 = [&](uint32_t v) { tag.append(char(v >> 8)).append(char(v)); };
    for (int32_t m : t.matrix)
        put32(uint32_t(m));
    put16(uint32_t(t.inputEntries));
    put16(uint32_t(t.outputEntries));
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps and the seed is fixed, so a given Tag yields the same bytes on
    // each run; the upper half of the state is the word.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<uint16_t> words;
    // A curve of one entry gets a zero, which avoids dividing by entries - 1, and a count of zero
    // adds nothing. The shift of c * 7 tells the channels apart and wraps at 16 bits: two entries
    // in channel 1 become 7 and 65542 & 0xffff = 6.
    auto curves = [&](int channels, int entries) {
        for (int c = 0; c < channels; c++)
            for (int i = 0; i < entries; i++)
                words.push_back(uint16_t(entries > 1 ? (uint64_t(i) * 65535 / (entries - 1) + c * 7) & 0xffff : 0));
    };
    curves(t.inputs, t.inputEntries);
    // Zero points means no table at all, so the product starts at zero and the loop below is
    // skipped.
    uint64_t table = t.points ? uint64_t(t.outputs) : 0;
    for (int i = 0; i < t.inputs && table; i++)
        table *= uint64_t(t.points);
    // The cap keeps impossible tables small in memory: 3 inputs, 8 outputs and 120 points claim
    // 13,824,000 words, but only 4,000,000 are written, so the tag ends before its table does.
    for (uint64_t i = 0; i < table && i < 4000000; i++)
        words.push_back(uint16_t(next()));
    curves(t.outputs, t.outputEntries);
    // Words are dropped from the very end, so 1024 * 3 + 1 removes all three output curves and the
    // last word of the table. The size check keeps the unsigned subtraction from wrapping.
    words.resize(words.size() > size_t(t.missing) ? words.size() - size_t(t.missing) : 0);
    for (uint16_t w : words)
        put16(w);
    return tag;
}

// Both pipelines' stages alike, word for word, and their evaluations alike bit for bit.
void expectSamePipeline(const cmsPipeline* ours, const cmsPipeline* theirs) {
    // A failed ASSERT leaves only this helper, not the test that called it. The counts are
    // asserted because the walk over the stages and the comparison of outputs below rely on them
    // being equal.
    ASSERT_EQ(cmsPipelineStageCount(ours), cmsPipelineStageCount(theirs));
    ASSERT_EQ(cmsPipelineInputChannels(ours), cmsPipelineInputChannels(theirs));
    ASSERT_EQ(cmsPipelineOutputChannels(ours), cmsPipelineOutputChannels(theirs));
    cmsStage* a = cmsPipelineGetPtrToFirstStage(ours);
    cmsStage* b = cmsPipelineGetPtrToFirstStage(theirs);
    for (; a && b; a = cmsStageNext(a), b = cmsStageNext(b)) {
        ASSERT_EQ(cmsStageType(a), cmsStageType(b));
        ASSERT_EQ(cmsStageInputChannels(a), cmsStageInputChannels(b));
        ASSERT_EQ(cmsStageOutputChannels(a), cmsStageOutputChannels(b));
        if (cmsStageType(a) == cmsSigCurveSetElemType) {
            const auto* ca = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(a));
            const auto* cb = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(b));
            ASSERT_EQ(ca->nCurves, cb->nCurves);
            for (cmsUInt32Number c = 0; c < ca->nCurves; c++) {
                // The table lengths must agree before the memcmp, which reads n 16-bit entries
                // from both sides.
                const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(ca->TheCurves[c]);
                ASSERT_EQ(n, cmsGetToneCurveEstimatedTableEntries(cb->TheCurves[c]));
                EXPECT_EQ(std::memcmp(cmsGetToneCurveEstimatedTable(ca->TheCurves[c]),
                                      cmsGetToneCurveEstimatedTable(cb->TheCurves[c]), n * 2),
                          0);
            }
        } else if (cmsStageType(a) == cmsSigCLutElemType) {
            const auto* ta = static_cast<const _cmsStageCLutData*>(cmsStageData(a));
            const auto* tb = static_cast<const _cmsStageCLutData*>(cmsStageData(b));
            // nEntries counts output words over the whole grid, so twice that is the byte length
            // of a 16-bit table; both sides must agree on it before the tables are compared.
            ASSERT_EQ(ta->nEntries, tb->nEntries);
            EXPECT_EQ(ta->HasFloatValues, tb->HasFloatValues);
            EXPECT_EQ(std::memcmp(ta->Params->nSamples, tb->Params->nSamples, sizeof ta->Params->nSamples), 0);
            EXPECT_EQ(std::memcmp(ta->Tab.T, tb->Tab.T, ta->nEntries * 2), 0);
        } else if (cmsStageType(a) == cmsSigMatrixElemType) {
            const auto* ma = static_cast<const _cmsStageMatrixData*>(cmsStageData(a));
            const auto* mb = static_cast<const _cmsStageMatrixData*>(cmsStageData(b));
            // Nine doubles are a 3 by 3 matrix, the one size an 'mft2' tag stores. The tag has no
            // field for an offset, so only its presence is compared.
            EXPECT_EQ(std::memcmp(ma->Double, mb->Double, 9 * sizeof(double)), 0);
            EXPECT_EQ(ma->Offset == nullptr, mb->Offset == nullptr);
        }
    }
    const cmsUInt32Number in = cmsPipelineInputChannels(ours), out = cmsPipelineOutputChannels(ours);
    uint32_t seed = 99;
    int differ = 0;
    for (int k = 0; k < 2000; k++) {
        cmsUInt16Number w[cmsMAXCHANNELS], wa[cmsMAXCHANNELS], wb[cmsMAXCHANNELS];
        cmsFloat32Number f[cmsMAXCHANNELS], fa[cmsMAXCHANNELS], fb[cmsMAXCHANNELS];
        for (cmsUInt32Number c = 0; c < in; c++) {
            seed = seed * 1664525u + 1013904223u;
            // The first two colours are all zeros and all 0xffff, so both ends of the range are
            // covered; the rest are pseudo-random. The float input is the same colour scaled to
            // 0..1.
            w[c] = k < 2 ? cmsUInt16Number(k * 0xffff) : cmsUInt16Number(seed >> 16);
            f[c] = float(w[c]) / 65535.0f;
        }
        cmsPipelineEval16(w, wa, ours);
        cmsPipelineEval16(w, wb, theirs);
        cmsPipelineEvalFloat(f, fa, ours);
        cmsPipelineEvalFloat(f, fb, theirs);
        // Only the first out channels are compared, since the evaluations leave the rest of these
        // arrays unset. A colour counts once even if both its word and float results differ.
        differ += std::memcmp(wa, wb, out * 2) != 0 || std::memcmp(fa, fb, out * 4) != 0;
    }
    EXPECT_EQ(differ, 0);
}

TEST(TrelmoLut16TagType, ReadsAndWritesBackEveryTagAsLittleCmsDoesAndRefusesWhatItRefuses) {
    const QByteArray base = exportprofiles::tableRgb(9, QByteArray(), 2.2);
    const std::vector<Tag> tags = {
        {"a profiling program's display", 3, 3, 17, kIdentity, 1024, 1024},
        {"a matrix before the curves", 3, 3, 9, kMatrix, 256, 4096},
        {"a matrix where there are four inputs", 4, 3, 9, kMatrix, 2, 2},
        {"no curves (none counted)", 3, 4, 33, kIdentity, 0, 0},
        {"one input, the most points", 1, 3, 255, kIdentity, 2, 3},
        {"no table", 3, 3, 0, kMatrix, 2, 2},
        {"the longest curves", 3, 3, 2, kIdentity, 0x7fff, 0x7fff},
        {"fifteen inputs", 15, 1, 2, kIdentity, 2, 2},
        {"curves longer than Little CMS reads", 3, 3, 2, kIdentity, 0x8000, 2, 0, false},
        {"no input channel", 0, 3, 9, kIdentity, 2, 2, 0, false},
        {"sixteen output channels", 3, 16, 2, kIdentity, 2, 2, 0, false},
        {"seventeen input channels", 17, 3, 2, kIdentity, 2, 2, 0, false},
        {"a grid of one point", 3, 3, 1, kIdentity, 2, 2, 0, false},
        {"curves of one entry", 3, 3, 9, kIdentity, 1, 2, 0, false},
        {"a table one word short", 3, 3, 17, kIdentity, 1024, 1024, 1024 * 3 + 1, false},
        {"output curves one word short", 3, 3, 17, kIdentity, 1024, 1024, 1, false},
        {"a table the file cannot hold", 3, 8, 120, kIdentity, 2, 2, 0, false},
        {"a table whose count overflows", 15, 3, 255, kIdentity, 2, 2, 0, false},
    };
    for (const Tag& t : tags) {
        SCOPED_TRACE(t.name);
        const QByteArray bytes = exportprofiles::withTag(base, cmsSigAToB0Tag, mft2(t));
        const LcmsProfile ours = open(trelmo::lcmsContext(), bytes), theirs = open(nullptr, bytes);
        // Even a profile with a refused tag has to open, because the tag is parsed only when
        // cmsReadTag asks for it.
        ASSERT_TRUE(ours && theirs);
        // The pipelines belong to their profiles, so they are not freed here and are valid only
        // while ours and theirs are open.
        const auto* a = static_cast<const cmsPipeline*>(cmsReadTag(ours.get(), cmsSigAToB0Tag));
        const auto* b = static_cast<const cmsPipeline*>(cmsReadTag(theirs.get(), cmsSigAToB0Tag));
        EXPECT_EQ(b != nullptr, t.expectRead) << "Little CMS reads it otherwise now";
        // Both contexts must agree on refusal; where both refuse, there is no pipeline to compare
        // and the case ends.
        ASSERT_EQ(a != nullptr, b != nullptr);
        if (!a)
            continue;
        expectSamePipeline(a, b);
        // Saving comes after reading on purpose: Little CMS copies an unread tag's bytes as they
        // are, and only a tag that has been read goes through the type's writer.
        const QByteArray savedA = savedBytes(ours), savedB = savedBytes(theirs);
        // Two failed saves would both be empty and compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(savedA.isEmpty());
        EXPECT_TRUE(savedA == savedB);
    }
    // The tag of a real display's profile ('mft2' both ways), read and written back alike.
    const QByteArray display = exportprofiles::tableRgb(17, QByteArray(), 2.2);
    const LcmsProfile ours = open(trelmo::lcmsContext(), display), theirs = open(nullptr, display);
    for (cmsTagSignature sig : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        const auto* a = static_cast<const cmsPipeline*>(cmsReadTag(ours.get(), sig));
        const auto* b = static_cast<const cmsPipeline*>(cmsReadTag(theirs.get(), sig));
        ASSERT_TRUE(a && b);
        expectSamePipeline(a, b);
    }
    // Compared with the original bytes, not with the other context's output; both tags were read
    // above, so both are written anew.
    EXPECT_TRUE(savedBytes(ours) == display);
}

// A version-2 placeholder holding the pipeline as its A2B0, saved.
QByteArray savedWith(cmsContext context, const cmsPipeline* lut) {
    LcmsProfile h(cmsCreateProfilePlaceholder(context));
    // The version has to be set before the tag is written: below version 4, Little CMS chooses the
    // 'mft2' type for a 16-bit A2B0 pipeline instead of the newer one.
    cmsSetProfileVersion(h.get(), 2.2);
    cmsSetDeviceClass(h.get(), cmsSigColorSpaceClass);
    cmsSetColorSpace(h.get(), cmsSigRgbData);
    cmsSetPCS(h.get(), cmsSigLabData);
    // The profile keeps its own copy of the pipeline, so the caller still owns lut and can save it
    // again in another context.
    if (!cmsWriteTag(h.get(), cmsSigAToB0Tag, lut))
        return {};
    return savedBytes(h);
}

TEST(TrelmoLut16TagType, WritesWhatTheTypeHoldsAsLittleCmsDoesAndRefusesWhatItWouldWriteWrong) {
    // Needs at least two entries, because of the division by entries - 1. Channel i is scaled down
    // by i + 1, so the third curve ends at 21845 and swapped channels would show.
    auto curves = [](cmsUInt32Number entries, cmsUInt32Number channels) {
        std::vector<cmsToneCurve*> c(channels);
        for (cmsUInt32Number i = 0; i < channels; i++) {
            std::vector<cmsUInt16Number> w(entries);
            for (cmsUInt32Number k = 0; k < entries; k++)
                w[k] = cmsUInt16Number(uint64_t(k) * 65535 / (entries - 1) / (i + 1));
            c[i] = cmsBuildTabulatedToneCurve16(nullptr, entries, w.data());
        }
        cmsStage* s = cmsStageAllocToneCurves(nullptr, channels, c.data());
        // The stage holds duplicates of the curves, so these are freed here.
        for (cmsToneCurve* t : c)
            cmsFreeToneCurve(t);
        return s;
    };
    auto table = [] {
        std::vector<cmsUInt16Number> grid(5 * 5 * 5 * 3);
        // The words wrap at 16 bits, which makes the 375 values jump about: entry 67 is 65459 and
        // entry 68 is 900.
        for (size_t i = 0; i < grid.size(); i++)
            grid[i] = cmsUInt16Number(i * 977);
        return cmsStageAllocCLut16bit(nullptr, 5, 3, 3, grid.data());
    };
    const double matrix[9] = {0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.1, 0.9}, offset[3] = {0.01, 0, 0};
    struct Case {
        const char* name;
        // Allocated while the list is built and owned by nobody until inserted into a pipeline,
        // which then frees them.
        std::vector<cmsStage*> stages;
        bool held;
    };
    const std::vector<Case> cases = {
        {"a table alone", {table()}, true},
        {"curves, a table and curves", {curves(256, 3), table(), curves(1024, 3)}, true},
        {"a matrix and curves", {cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr), curves(2, 3)}, true},
        {"curves alone", {curves(4096, 3)}, true},
        {"a matrix with an offset", {cmsStageAllocMatrix(nullptr, 3, 3, matrix, offset), table()}, false},
        {"curves of unlike lengths", {curves(256, 1), table()}, false},
        {"a table of floats", {cmsStageAllocCLutFloat(nullptr, 5, 3, 3, nullptr)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        // The branch is picked by the case's name, so the two strings must stay identical;
        // otherwise the one-channel stage from the list would go into this three-channel pipeline.
        if (std::string(c.name) == "curves of unlike lengths") {
            // Three curves, the last two longer than the first.
            cmsToneCurve* t[3];
            const cmsUInt16Number shortWords[2] = {0, 0xffff};
            std::vector<cmsUInt16Number> longWords(512);
            for (size_t k = 0; k < longWords.size(); k++)
                longWords[k] = cmsUInt16Number(k * 128);
            t[0] = cmsBuildTabulatedToneCurve16(nullptr, 2, shortWords);
            t[1] = cmsBuildTabulatedToneCurve16(nullptr, 512, longWords.data());
            t[2] = cmsBuildTabulatedToneCurve16(nullptr, 512, longWords.data());
            // This stage only fills its place in the list and is never inserted, so no pipeline
            // would free it.
            cmsStageFree(c.stages[0]);
            ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, t)));
            for (cmsToneCurve* k : t)
                cmsFreeToneCurve(k);
            ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, c.stages[1]));
        } else {
            for (cmsStage* s : c.stages)
                ASSERT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, s));
        }
        const QByteArray ours = savedWith(trelmo::lcmsContext(), lut);
        if (c.held) {
            EXPECT_FALSE(ours.isEmpty());
            // The same pipeline is written by Little CMS's own context, and the whole profiles
            // must match, not just the tag.
            EXPECT_TRUE(ours == savedWith(nullptr, lut));
            // And read back as written.
            const LcmsProfile back = open(trelmo::lcmsContext(), ours);
            EXPECT_TRUE(back && cmsReadTag(back.get(), cmsSigAToB0Tag));
        } else {
            EXPECT_TRUE(ours.isEmpty());
        }
        // Frees the inserted stages too, so the pointers left in c.stages must not be used after
        // this.
        cmsPipelineFree(lut);
    }
}

}   // namespace
}   // namespace lut16tagtypetest
