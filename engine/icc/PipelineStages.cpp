#include "engine/icc/PipelineStages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <lcms2_plugin.h>

#include "engine/icc/IccCmm.h"
#include "engine/icc/LcmsRounding.h"

namespace trelmo {
namespace {

// Little CMS's largest XYZ value in its float encoding of XYZ.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

// Where the module's input is RGB or L*a*b*, its float encoding crosses the transform's
// double formats unchanged; XYZ is scaled on the way.
bool knownSpace(cmsColorSpaceSignature space) {
    return space == cmsSigRgbData || space == cmsSigLabData || space == cmsSigXYZData;
}

const cmsToneCurve* const* curvesOf(cmsStage* stage) {
    if (cmsStageType(stage) != cmsSigCurveSetElemType || cmsStageInputChannels(stage) != 3 ||
        cmsStageOutputChannels(stage) != 3)
        return nullptr;
    const auto* data = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(stage));
    return data && data->nCurves == 3 && data->TheCurves ? data->TheCurves : nullptr;
}

}   // namespace

bool PipelineStages::SampledCurve::takes(const cmsToneCurve* curve) {
    return curve && cmsGetToneCurveParametricType(curve) == 0 && !cmsIsToneCurveMultisegment(curve);
}

PipelineStages::SampledCurve::SampledCurve(const cmsToneCurve* curve) {
    auto results = std::make_shared<std::vector<float>>(65536);
    for (size_t w = 0; w < results->size(); w++)
        (*results)[w] = float(cmsEvalToneCurve16(curve, uint16_t(w)) / 65535.0);
    mResults = std::move(results);
}

PipelineStages::SampledCurve::SampledCurve(const cmsToneCurve* curve, const cmsToneCurve* otherCurve,
                                           const SampledCurve& other) {
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* a = cmsGetToneCurveEstimatedTable(curve);
    const cmsUInt16Number* b = cmsGetToneCurveEstimatedTable(otherCurve);
    if (n > 0 && a && b && n == cmsGetToneCurveEstimatedTableEntries(otherCurve) &&
        std::memcmp(a, b, n * sizeof *a) == 0)
        mResults = other.mResults;
    else
        *this = SampledCurve(curve);
}

unsigned PipelineStages::SampledCurve::lookup(float v) { return lcmsSaturateWord(v * 65535.0); }

PipelineStages::PipelineStages(const IccCmm* cmm, const ChannelValues* values, long expectedColours) {
    const cmsPipeline* whole = cmm ? cmm->pipeline() : nullptr;
    if (!whole || cmm->inputChannels() != 3 || cmm->outputChannels() != 3 ||
        !knownSpace(cmm->inputSpace()) || !knownSpace(cmm->outputSpace()) ||
        cmsPipelineInputChannels(whole) != 3 || cmsPipelineOutputChannels(whole) != 3)
        return;
    mXyzIn = cmm->inputSpace() == cmsSigXYZData;
    mXyzOut = cmm->outputSpace() == cmsSigXYZData;
    cmsStage* first = cmsPipelineGetPtrToFirstStage(whole);
    mTable = values && !mXyzIn && first && curvesOf(first);
    const bool sample = expectedColours >= 65536;
    // With a first stage worked out for the values, the whole pipeline is only checked.
    bool built = build(*whole, first, sample && !mTable, mWhole);
    if (built && values) {
        mValues = *values;
        mFirst = mValues;
        if (mTable) {
            built = build(*whole, cmsStageNext(first), sample, mRest);
            cmsPipeline* head = cmsPipelineAlloc(cmsGetPipelineContextID(whole), 3, 3);
            cmsStage* copy = head ? cmsStageDup(first) : nullptr;
            built = built && copy && cmsPipelineInsertStage(head, cmsAT_END, copy);
            const size_t n = std::max({mValues[0].size(), mValues[1].size(), mValues[2].size()});
            for (size_t i = 0; built && i < n; i++) {
                float in[3], out[3];
                for (int c = 0; c < 3; c++)
                    in[c] = i < mValues[size_t(c)].size() ? mValues[size_t(c)][i] : 0.0f;
                cmsPipelineEvalFloat(in, out, head);
                for (int c = 0; c < 3; c++)
                    if (i < mFirst[size_t(c)].size())
                        mFirst[size_t(c)][i] = out[c];
            }
            if (head)
                cmsPipelineFree(head);
        }
    }
    mValid = built && matchesModule(*cmm);
}

PipelineStages::~PipelineStages() {
    for (Steps* steps : {&mWhole, &mRest})
        for (Step& step : *steps)
            if (step.stages)
                cmsPipelineFree(step.stages);
}

// The stages from `from` to the end as steps: runs of stages for Little CMS, and, where
// asked, each stage of three sampled curves on its own.
bool PipelineStages::build(const cmsPipeline& whole, cmsStage* from, bool sample, Steps& steps) {
    const cmsContext context = cmsGetPipelineContextID(&whole);
    int index = 0;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(&whole); s && s != from; s = cmsStageNext(s))
        index++;
    for (cmsStage* s = from; s; s = cmsStageNext(s), index++) {
        const cmsToneCurve* const* curves = curvesOf(s);
        if (sample && curves && SampledCurve::takes(curves[0]) && SampledCurve::takes(curves[1]) &&
            SampledCurve::takes(curves[2])) {
            if (mSampled.size() <= size_t(index))
                mSampled.resize(size_t(index) + 1);
            if (!mSampled[size_t(index)]) {
                // Neutral curves, one table for all three.
                const SampledCurve red(curves[0]);
                const SampledCurve green(curves[1], curves[0], red);
                const SampledCurve blue(curves[2], curves[0], red);
                mSampled[size_t(index)] =
                    std::make_shared<const std::array<SampledCurve, 3>>(std::array<SampledCurve, 3>{red, green, blue});
            }
            steps.push_back({nullptr, mSampled[size_t(index)]});
            continue;
        }
        if (steps.empty() || !steps.back().stages) {
            cmsPipeline* run = cmsPipelineAlloc(context, cmsStageInputChannels(s), cmsPipelineOutputChannels(&whole));
            if (!run)
                return false;
            steps.push_back({run, nullptr});
        }
        cmsStage* copy = cmsStageDup(s);
        if (!copy || !cmsPipelineInsertStage(steps.back().stages, cmsAT_END, copy))
            return false;
    }
    return true;
}

void PipelineStages::run(const Steps& steps, const float in[3], float out[3]) const {
    float a[3] = {in[0], in[1], in[2]}, b[3];
    for (const Step& step : steps) {
        if (step.curves) {
            for (int c = 0; c < 3; c++)
                b[c] = (*step.curves)[size_t(c)](a[c]);
        } else {
            cmsPipelineEvalFloat(a, b, step.stages);
        }
        std::memcpy(a, b, sizeof a);
    }
    std::memcpy(out, a, sizeof a);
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
    run(mWhole, x, v);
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
    run(mRest, in, v);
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
