#pragma once

// A module's transform worked out as Little CMS works it out, its float pipeline stage
// after stage, without the transform's formats around it. Where the values each input
// channel takes are known beforehand (a grid's values), the first stage, a tone curve per
// channel, is evaluated once for each of those values; a stage of sampled tone curves,
// which Little CMS evaluates through its 16-bit table, is looked up in a table of its
// 65,536 results. The results are IccCmm::Apply's bit for bit: they are checked against it
// when the stages are made, and stages that fail the check are not valid.

#include <array>
#include <memory>
#include <vector>

#include <lcms2.h>

class IccCmm;

namespace trelmo {

class PipelineStages {
public:
    using ChannelValues = std::array<std::vector<float>, 3>;

    // values[c][i]: the value input channel c has at index i, for applyAt; none for apply.
    // Sampled tone curves are looked up only for a caller that expects to convert at
    // least as many colours as a table holds results: below that, making the table costs
    // more than it saves.
    PipelineStages(const IccCmm* cmm, const ChannelValues* values, long expectedColours = 0);
    ~PipelineStages();
    PipelineStages(const PipelineStages&) = delete;
    PipelineStages& operator=(const PipelineStages&) = delete;

    bool isValid() const { return mValid; }
    // A colour in the module's float encodings, in and out, as IccCmm::Apply takes and
    // gives it.
    void apply(const float in[3], float out[3]) const;
    // The colour whose channels have the values at these indices.
    void applyAt(int i0, int i1, int i2, float out[3]) const;

    // A tone curve Little CMS evaluates in floats through its 16-bit table: its value at
    // v, as Little CMS gives it, from the table of the curve's 65,536 results.
    class SampledCurve {
    public:
        // Whether Little CMS evaluates the curve that way.
        static bool takes(const cmsToneCurve* curve);
        explicit SampledCurve(const cmsToneCurve* curve);
        // The same results as `other`'s where the two curves hold the same table.
        SampledCurve(const cmsToneCurve* curve, const cmsToneCurve* otherCurve, const SampledCurve& other);
        float operator()(float v) const { return (*mResults)[lookup(v)]; }

    private:
        static unsigned lookup(float v);
        std::shared_ptr<const std::vector<float>> mResults;
    };

private:
    // Stages Little CMS evaluates, or one stage of sampled curves.
    struct Step {
        cmsPipeline* stages = nullptr;
        std::shared_ptr<const std::array<SampledCurve, 3>> curves;
    };
    using Steps = std::vector<Step>;

    bool build(const cmsPipeline& whole, cmsStage* from, bool sample, Steps& steps);
    void run(const Steps& steps, const float in[3], float out[3]) const;
    void finish(const float v[3], float out[3]) const;
    bool matchesModule(const IccCmm& cmm) const;

    ChannelValues mValues;
    ChannelValues mFirst;
    Steps mWhole;
    Steps mRest;
    std::vector<std::shared_ptr<const std::array<SampledCurve, 3>>> mSampled;
    bool mValid = false;
    bool mTable = false;
    bool mXyzIn = false, mXyzOut = false;
};

}   // namespace trelmo
