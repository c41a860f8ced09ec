#pragma once

// A module's transform worked out as Little CMS works it out, its float pipeline stage
// after stage, without the transform's formats around it and, where the values each
// input channel takes are known beforehand (a grid's values, 16-bit samples), with the
// first stage, a tone curve per channel, evaluated once for each of those values. The
// results are IccCmm::Apply's bit for bit: they are checked against it when the stages are
// made, and stages that fail the check are not valid.

#include <array>
#include <vector>

#include <lcms2.h>

class IccCmm;

namespace trelmo {

class PipelineStages {
public:
    using ChannelValues = std::array<std::vector<float>, 3>;

    // values[c][i]: the value input channel c has at index i, for applyAt; none for apply.
    PipelineStages(const IccCmm* cmm, const ChannelValues* values);
    ~PipelineStages();
    PipelineStages(const PipelineStages&) = delete;
    PipelineStages& operator=(const PipelineStages&) = delete;

    bool isValid() const { return mRest != nullptr; }
    // A colour in the module's float encodings, in and out, as IccCmm::Apply takes and
    // gives it.
    void apply(const float in[3], float out[3]) const;
    // The colour whose channels have the values at these indices.
    void applyAt(int i0, int i1, int i2, float out[3]) const;

private:
    void finish(const float v[3], float out[3]) const;
    bool matchesModule(const IccCmm& cmm) const;

    ChannelValues mValues;
    ChannelValues mFirst;
    cmsPipeline* mWhole = nullptr;
    cmsPipeline* mRest = nullptr;
    bool mTable = false;
    bool mXyzIn = false, mXyzOut = false;
};

}   // namespace trelmo
