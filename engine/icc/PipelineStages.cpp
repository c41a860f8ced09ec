#include "engine/icc/PipelineStages.h"

#include <algorithm>
#include <cstring>

#include "engine/icc/IccCmm.h"

namespace trelmo {
namespace {

// Little CMS's largest XYZ value in its float encoding of XYZ.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

// Where the module's input is RGB or L*a*b*, its float encoding crosses the transform's
// double formats unchanged; XYZ is scaled on the way.
bool knownSpace(cmsColorSpaceSignature space) {
    return space == cmsSigRgbData || space == cmsSigLabData || space == cmsSigXYZData;
}

}   // namespace

PipelineStages::PipelineStages(const IccCmm* cmm, const ChannelValues* values) {
    const cmsPipeline* whole = cmm ? cmm->pipeline() : nullptr;
    if (!whole || cmm->inputChannels() != 3 || cmm->outputChannels() != 3 ||
        !knownSpace(cmm->inputSpace()) || !knownSpace(cmm->outputSpace()) ||
        cmsPipelineInputChannels(whole) != 3 || cmsPipelineOutputChannels(whole) != 3)
        return;
    mXyzIn = cmm->inputSpace() == cmsSigXYZData;
    mXyzOut = cmm->outputSpace() == cmsSigXYZData;
    const cmsContext context = cmsGetPipelineContextID(whole);
    cmsStage* first = cmsPipelineGetPtrToFirstStage(whole);
    const bool table = values && !mXyzIn && first && cmsStageType(first) == cmsSigCurveSetElemType &&
                       cmsStageInputChannels(first) == 3 && cmsStageOutputChannels(first) == 3;
    cmsPipeline* head = cmsPipelineAlloc(context, 3, 3);
    cmsPipeline* rest = cmsPipelineAlloc(context, 3, 3);
    mWhole = cmsPipelineDup(whole);
    bool built = head && rest && mWhole;
    for (cmsStage* s = first; built && s; s = cmsStageNext(s)) {
        cmsStage* copy = cmsStageDup(s);
        built = copy && cmsPipelineInsertStage(table && s == first ? head : rest, cmsAT_END, copy);
    }
    if (built && values) {
        mValues = *values;
        for (int c = 0; c < 3; c++)
            mFirst[size_t(c)] = mValues[size_t(c)];
        if (table) {
            const size_t n = std::max({mValues[0].size(), mValues[1].size(), mValues[2].size()});
            for (size_t i = 0; i < n; i++) {
                float in[3], out[3];
                for (int c = 0; c < 3; c++)
                    in[c] = i < mValues[size_t(c)].size() ? mValues[size_t(c)][i] : 0.0f;
                cmsPipelineEvalFloat(in, out, head);
                for (int c = 0; c < 3; c++)
                    if (i < mFirst[size_t(c)].size())
                        mFirst[size_t(c)][i] = out[c];
            }
        }
        mTable = table;
    }
    if (built) {
        mRest = rest;
        rest = nullptr;
    }
    if (head)
        cmsPipelineFree(head);
    if (rest)
        cmsPipelineFree(rest);
    if (mRest && !matchesModule(*cmm)) {
        cmsPipelineFree(mRest);
        mRest = nullptr;
    }
}

PipelineStages::~PipelineStages() {
    if (mRest)
        cmsPipelineFree(mRest);
    if (mWhole)
        cmsPipelineFree(mWhole);
}

void PipelineStages::finish(const float v[3], float out[3]) const {
    // The transform's double output and the module's float encoding of it.
    for (int c = 0; c < 3; c++)
        out[c] = mXyzOut ? float(double(v[c]) * kMaxEncodableXyz * 0.5) : v[c];
}

void PipelineStages::apply(const float in[3], float out[3]) const {
    float x[3], v[3];
    for (int c = 0; c < 3; c++)
        x[c] = mXyzIn ? float(double(in[c]) * 2.0 / kMaxEncodableXyz) : in[c];
    cmsPipelineEvalFloat(x, v, mWhole);
    finish(v, out);
}

void PipelineStages::applyAt(int i0, int i1, int i2, float out[3]) const {
    const float in[3] = {mFirst[0][size_t(i0)], mFirst[1][size_t(i1)], mFirst[2][size_t(i2)]};
    // Without a first stage of curves the whole pipeline follows the values.
    if (!mTable) {
        apply(in, out);
        return;
    }
    float v[3];
    cmsPipelineEvalFloat(in, v, mRest);
    finish(v, out);
}

// Samples across each channel's values (or across the unit cube), each beside other
// values of the other channels, against the module itself.
bool PipelineStages::matchesModule(const IccCmm& cmm) const {
    auto same = [&](const float in[3], const float got[3]) {
        float expected[3];
        return cmm.Apply(expected, in, 1) == icCmmStatOk && std::memcmp(expected, got, sizeof expected) == 0;
    };
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8; j++)
            for (int k = 0; k <= 8; k++) {
                const float in[3] = {i / 8.0f, j / 8.0f, k / 8.0f};
                float got[3];
                apply(in, got);
                if (!same(in, got))
                    return false;
            }
    const int n = int(std::min({mValues[0].size(), mValues[1].size(), mValues[2].size()}));
    const int stride = std::max(1, n / 512);
    for (int i = 0; i < n; i += stride) {
        for (int shift = 0; shift < 3; shift++) {
            const int idx[3] = {i, int((i * 7LL + 1 + 13 * shift) % n), int((i * 31LL + 11 * shift) % n)};
            const int at[3] = {idx[shift % 3], idx[(shift + 1) % 3], idx[(shift + 2) % 3]};
            const float in[3] = {mValues[0][size_t(at[0])], mValues[1][size_t(at[1])], mValues[2][size_t(at[2])]};
            float got[3];
            applyAt(at[0], at[1], at[2], got);
            if (!same(in, got))
                return false;
        }
    }
    return true;
}

}   // namespace trelmo
