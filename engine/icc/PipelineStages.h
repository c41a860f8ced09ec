#pragma once

// A module's transform worked out as Little CMS works it out, its float pipeline stage
// after stage, without the transform's formats around it. Matrices, tone curves, colour
// tables and the changes between L*a*b* and XYZ are worked out here with Little CMS's own
// arithmetic and interpolation; other stages are left to Little CMS. Where the values each
// input channel takes are known beforehand (a grid's values), the first stage, a tone
// curve per channel, is evaluated once for each of those values; a sampled tone curve,
// which Little CMS evaluates through its 16-bit table, is looked up in a table of its
// 65,536 results, and where such curves stand beside a 16-bit colour table, their words go
// into it and come out of it without the floats between. Parametric tone curves and the
// change from XYZ to L*a*b* take a quicker power, guarded near the edges between floats
// (LcmsFormulas); 16-bit colour tables are interpolated inline in Little CMS's integer
// arithmetic (LcmsInterpolation). The results are IccCmm::Apply's bit for bit: they are
// checked against it when the stages are made; where the stages worked out here fail the
// check, Little CMS works out all but the sampled curves, and stages that fail the check
// then are not valid.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <lcms2.h>

#include "engine/icc/LcmsFormulas.h"
#include "engine/icc/LcmsInterpolation.h"
#include "engine/icc/LcmsRounding.h"
#include "engine/icc/StageLanes.h"
#include "engine/icc/UnclearedVector.h"

struct _cms_interp_struc;

namespace trelmo::lcmsformulas {
class CurveWords;
}

class IccCmm;

namespace trelmo {

class PipelineStages {
public:
    using ChannelValues = std::array<std::vector<float>, 3>;

    // values[c][i]: the value input channel c has at index i, for applyAt; none for apply.
    // Sampled tone curves are looked up only for a caller that expects to convert a few
    // thousand colours or more: below that, making a table costs more than it saves.
    PipelineStages(const IccCmm* cmm, const ChannelValues* values, long expectedColours = 0);
    ~PipelineStages();
    PipelineStages(const PipelineStages&) = delete;
    PipelineStages& operator=(const PipelineStages&) = delete;

    bool isValid() const { return mValid; }
    // Whether every stage is worked out here, none left to Little CMS's evaluation.
    bool isStageByStage() const { return mValid && mDepth == Depth::Stages; }
    // A colour in the module's float encodings, in and out, as IccCmm::Apply takes and
    // gives it.
    void apply(const float in[3], float out[3]) const;
    // apply for count colours, out[j] for in[j], kStageLanes colours at a time in lanes
    // (applyLanes). Where the pipeline ends in sampled curves, every colour's words are
    // found before any curve's result is read: those reads, from tables larger than the
    // nearer caches, then overlap instead of waiting one after the other.
    void applyEach(const float (*in)[3], float (*out)[3], int count) const;
    // apply for up to kStageLanes colours given channel by channel (v[c][j]: channel c of
    // colour j; v is worked on in place).
    void applyLanes(stagelanes::Lanes v[3], int colours) const;
    // The colour whose channels have the values at these indices.
    void applyAt(int i0, int i1, int i2, float out[3]) const;
    // applyAt for count colours, the indices of colour j at at[j], into out[j] (a row of an
    // image). Where a matrix and tone curves follow the first stage, the matrix goes colour
    // by colour and the curves channel by channel over a run of colours, parametric ones in
    // lanes (ParametricCurve::each).
    void applyAtEach(const int (*at)[3], float (*out)[3], int count) const;
    // Makes ready what applyToSamples takes where a matrix and tone curves follow the
    // first stage and give the module's results (RGB out): each curve's 16-bit samples by
    // thresholds where it is parametric (CurveWords), or from a table of the samples of
    // its 65,536 results where sampled. Before the stages are shared between threads.
    void prepareResultWords();
    // applyAtEach's results as 16-bit samples (resultWord), for count colours of three
    // 16-bit samples side by side in memory (an image's row, in the machine's byte order),
    // each colour at its samples, from in to out, sixteen colours at a time (the matrix in
    // lanes, StageLanes).
    void applyToSamples(const unsigned char* in, unsigned char* out, int count) const;
    // applyAt for the colours at (i0s[j], i1, i2), j from 0 to count - 1 (points of a row
    // of the grid), into out[j].
    void applyAlong(const int* i0s, int count, int i1, int i2, float (*out)[3]) const;
    // Where the conversion ends in each output looked up by a word of its own (a
    // separable table's step, for many colours): whether it does; the words applyAt
    // looks the outputs up at for the colour at these indices; and output c's value at a
    // word, as applyAt gives it. Together they give applyAt's floats.
    bool endsInLookups() const;
    void lookupWordsAt(int i0, int i1, int i2, uint16_t words[3]) const;
    // The words of each output c whose words[c] is given, as lookupWordsAt gives them,
    // for the colours at (i, i1, i2) for i from 0 to count - 1 (a row of the grid, channel
    // 0 running), or with along at (along[j], i1, i2) for j from 0 to count - 1; the
    // row's steps are taken once for all the outputs.
    void lookupWordsAlong(int i1, int i2, int count, uint16_t* const words[3], const int* along = nullptr) const;
    // The least and the greatest word lookupWordsAlong gives output c for any colour of
    // the values; false where they are not known beforehand, and any word may come.
    bool lookupWordRange(int c, uint16_t& least, uint16_t& greatest) const;
    float lookedUp(int c, uint16_t word) const;

    // Where the module ends in sampled tone curves (a display's): whether it does, and
    // each output as the curve's word whose float (wordValue) apply gives for it.
    bool endsInCurveWords() const { return mEndsInCurveWords; }
    void applyToCurveWords(const float in[3], uint16_t out[3]) const;
    // Its two halves: where each output is looked up in its curve (SampledCurve::lookup),
    // and the curve's word at each place.
    void applyToCurveLookups(const float in[3], unsigned at[3]) const;
    // The same for up to kStageLanes colours given channel by channel, in lanes
    // (StageLanes; v is worked on in place), the places into at[c][j].
    void applyToCurveLookupsLanes(stagelanes::Lanes v[3], uint32_t at[3][stagelanes::kStageLanes],
                                  int colours) const;
    const uint16_t* curveWords(int c) const { return (*mWhole.back().sampled)[size_t(c)].words(); }
    // Where the module starts with sampled tone curves: whether it does, and apply for
    // the inputs wordValue(in[c]), each curve's result read at its word.
    bool startsWithCurveWords() const { return mStartsWithCurveWords; }
    void applyFromCurveWords(const uint16_t in[3], float out[3]) const;
    // Its two halves: each curve's result at a word, and the rest of the module from the
    // curves' results.
    const float* curveResults(int c) const { return mWhole.front().results[size_t(c)]; }
    void applyFromCurveResults(const float v[3], float out[3]) const;
    // The same for up to kStageLanes colours given channel by channel, in place.
    void applyFromCurveResultsLanes(stagelanes::Lanes v[3], int colours) const;

    // Where the conversion goes channel by channel to one 16-bit colour table of its own
    // and channel by channel from it (a display's 3D tables, between L*a*b* and its
    // device): the table; each channel's word into it for each 16-bit word of the module's
    // input (an input of wordValue(w)); and each channel's output of the module for each
    // of the table's output words, as the 16-bit word its float makes (stagelanes::toWords,
    // the module's toWord). A colour of input words w goes through them as out[c][o[c]]
    // for the table's words o of in[c][w[c]]: the words of apply's floats, which are
    // checked bit for bit. None where the conversion has another shape.
    struct ThroughTable {
        const Table16Interpolation* table = nullptr;
        std::array<UnclearedVector<uint16_t>, 3> in, out;
    };
    std::optional<ThroughTable> throughTable() const;

    // A tone curve Little CMS evaluates in floats through its 16-bit table: its value at
    // v, as Little CMS gives it, from the table of the curve's 65,536 results.
    class SampledCurve {
    public:
        // Whether Little CMS evaluates the curve that way.
        static bool takes(const cmsToneCurve* curve);
        // None: the curve is evaluated as it is.
        SampledCurve() = default;
        // The table is shared with every other SampledCurve alive of a curve that holds
        // the same table.
        explicit SampledCurve(const cmsToneCurve* curve);
        float operator()(float v) const { return results()[lookup(v)]; }
        // Whether the curve is looked up (not empty).
        explicit operator bool() const { return bool(mTables); }
        // The 65,536 results, none where empty; and where a value's result lies in them.
        // They are worked out at the first call: a curve that goes into a 16-bit colour
        // table is read by its words alone.
        const float* results() const;
        // Each result as the 16-bit word Little CMS makes of it on the way into a 16-bit
        // colour table.
        const uint16_t* words() const { return mTables ? mTables->words.get() : nullptr; }
        static unsigned lookup(float v) { return lcmsSaturateWord(v * 65535.0); }

        // 65,536 of each; the results once asked for.
        struct Tables {
            TablePtr<uint16_t, 65536> words;
            mutable std::once_flag resultsMade;
            mutable TablePtr<float, 65536> results;
        };

    private:
        std::shared_ptr<const Tables> mTables;
    };

    // The float a 16-bit word stands for, float(w) / 65535.0f: the double product below
    // lies within 2^-52 of w / 65535 relatively, and w / 65535 (0 < w < 65535, the
    // divisor odd) lies more than 2^-41 relatively from any point halfway between two
    // floats, so the product rounds to the quotient's float (0 and 1 come out whole).
    static float wordValue(uint16_t w) { return float(double(w) * (1.0 / 65535.0)); }

    // A separable table's results of one output (Step::along), and whether each is its
    // own word's wordValue.
    struct AlongResults {
        UnclearedVector<float> results;
        bool wordsBack = true;
    };

private:
    // One stage worked out here as Little CMS's own evaluation of it works it out (a
    // matrix, tone curves, a colour table, a change between L*a*b* and XYZ), or a run of
    // stages left to Little CMS.
    struct Step {
        enum Kind { Run, Matrix, Curves, Table16, TableFloat, LabToXyz, XyzToLab } kind = Run;
        cmsPipeline* stages = nullptr;
        double matrix[9] = {};
        // The first two rows' entries, column by column.
        double rows01[3][2] = {};
        double offset[3] = {};
        bool hasOffset = false;
        // Curves: each channel's table of results where sampled, else the curve itself
        // (none where the step is a stage of sampled curves alone).
        std::shared_ptr<const std::array<SampledCurve, 3>> sampled;
        std::array<const float*, 3> results{};
        std::array<const cmsToneCurve*, 3> curves{};
        // Curves: parametric ones, worked out here.
        std::array<std::optional<lcmsformulas::ParametricCurve>, 3> parametric;
        // Curves, once prepareResultWords made them: each channel's 16-bit samples of its
        // results, by thresholds or from a table of the samples of a sampled curve's.
        std::array<std::shared_ptr<const lcmsformulas::CurveWords>, 3> words;
        std::array<std::shared_ptr<const std::vector<uint16_t>>, 3> resultWords;
        const _cms_interp_struc* table = nullptr;
        // Table16: Little CMS's interpolation worked out here, where it gives its words.
        std::optional<Table16Interpolation> interpolation;
        // Table16: the interpolation as made for every step alive of a table alike (the
        // display's tables in the export's conversions and checks), which it is copied from.
        std::shared_ptr<const std::optional<Table16Interpolation>> interpolationMade;
        // Table16: the sampled curves just before and just after it, taken into it. Their
        // words go straight into the table and its words straight to their results.
        std::shared_ptr<const std::array<SampledCurve, 3>> before, after;
        std::array<const uint16_t*, 3> inWords{};
        std::array<const float*, 3> outResults{};
        // Table16 of a separable table, for many colours: each output's result for each
        // word a float of its input is looked up at (SampledCurve::lookup), through the
        // curves before and after the table as the step works them out.
        std::array<std::shared_ptr<const AlongResults>, 3> along;
        // Table16 whose every output's result is its word's own float (wordValue): the
        // generic XYZ and L*a*b* profiles' tables and curves give each word back. The
        // step then works the results out instead of reading them from tables far bigger
        // than the processor's nearer caches.
        bool givesWordsBack = false;
    };
    using Steps = std::vector<Step>;

    // How far the stages are worked out here: not at all (runs of Little CMS's stages, and
    // sampled curves), or stage by stage wherever the kind of stage is known.
    enum class Depth { Runs, Stages };

    bool build(const cmsPipeline& whole, cmsStage* from, bool sample, Depth depth, Steps& steps);
    bool buildAll(const IccCmm& cmm, const cmsPipeline& whole, cmsStage* first, bool sample, Depth depth);
    void clear();
    static void fuse(Steps& steps);
    static void tabulateSeparable(Steps& steps);
    static void multiply(const Step& step, const float a[3], float b[3]);
    // Steps worked out one after the other: any steps by kind, or a known sequence of
    // kinds with the code of each in line.
    using Runner = void (*)(const Step* steps, size_t count, const float in[3], float out[3]);
    template <int K>
    static void evaluate(const Step& step, const float a[3], float b[3]);
    static void runSteps(const Step* steps, size_t count, const float in[3], float out[3]);
    template <int... K>
    static void runSequence(const Step* steps, size_t count, const float in[3], float out[3]);
    static Runner runnerFor(const Step* steps, size_t count);
    // Steps worked out for up to kStageLanes colours at once, channel by channel in lanes
    // (v[c][j]: channel c of colour j, in and out): the kinds StageLanes works out there
    // and 16-bit colour tables (Table16Interpolation::each), the others colour by colour.
    // Each colour's floats are runSteps's.
    static void runLanes(const Step* steps, size_t count, stagelanes::Lanes v[3], int colours);
    // The module's float input as the pipeline takes it (XYZ scaled), and the pipeline's
    // output as the module gives it (finish; v and out may be the same), one value, one
    // colour or kStageLanes colours in lanes.
    float pipelineInput(float v) const;
    void pipelineInputLanes(stagelanes::Lanes v[3]) const;
    void finish(const float v[3], float out[3]) const;
    void finishLanes(stagelanes::Lanes v[3], int colours) const;
    bool matchesModule(const IccCmm& cmm) const;

    // The stages the steps read their curves and colour tables from.
    cmsPipeline* mOwn = nullptr;
    ChannelValues mValues;
    ChannelValues mFirst;
    Steps mWhole;
    Steps mRest;
    Runner mWholeRunner = &runSteps;
    Runner mRestRunner = &runSteps;
    // The whole pipeline but its last step, and but its first, where those are curves
    // read by their words.
    Runner mHeadRunner = &runSteps;
    Runner mTailRunner = &runSteps;
    bool mEndsInCurveWords = false;
    bool mStartsWithCurveWords = false;
    // Where the conversion has its matrix alone before a table (lookupWordsAlong): for
    // each output, the first partial sum of its row at each of channel 0's values.
    std::array<std::vector<double>, 3> mRowStarts;
    std::vector<std::shared_ptr<const std::array<SampledCurve, 3>>> mSampled;
    bool mValid = false;
    // prepareResultWords found the matrix and curves it works on; and each channel's
    // first results, one table for channels whose tables are alike (an RGB profile's).
    bool mResultWords = false;
    std::array<const float*, 3> mFirstShared{};
    Depth mDepth = Depth::Runs;
    bool mTable = false;
    bool mXyzIn = false, mXyzOut = false;
};

}   // namespace trelmo
