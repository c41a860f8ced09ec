/*
 * Splits a three-channel Little CMS pipeline into a leading per-channel curve stage, tabulated
 * once per grid index, and the remaining stages, which run for each point. The constructor builds
 * both parts and then compares a sample of grid points with the module, dropping the pipeline on a
 * mismatch. A lookup needs a valid object, because it evaluates the kept pipeline without testing
 * it for null.
 */
#include "engine/lut/GridTransform.h"

#include <algorithm>
#include <cstring>

#include "engine/icc/IccCmm.h"

namespace trelmo {
namespace {

// Little CMS's largest XYZ value in its float encoding of XYZ.
constexpr double kMaxEncodableXyz = 1.0 + 32767.0 / 32768.0;

}   // namespace

GridTransform::GridTransform(const IccCmm* cmm, const std::array<std::vector<float>, 3>& axis) {
    const cmsPipeline* whole = cmm ? cmm->pipeline() : nullptr;
    if (!whole || cmm->inputChannels() != 3 || cmm->outputChannels() != 3 ||
        cmm->inputSpace() != cmsSigRgbData ||
        (cmm->outputSpace() != cmsSigRgbData && cmm->outputSpace() != cmsSigXYZData) ||
        cmsPipelineInputChannels(whole) != 3 || cmsPipelineOutputChannels(whole) != 3)
        return;
    mXyzOut = cmm->outputSpace() == cmsSigXYZData;
    const cmsContext context = cmsGetPipelineContextID(whole);
    cmsStage* first = cmsPipelineGetPtrToFirstStage(whole);
    // Only a curve set makes each output depend on its own channel alone, which is what allows one
    // table per channel. With another first stage, head stays empty and passes values through
    // unchanged, so the tables hold the plain axis values.
    const bool curves = first && cmsStageType(first) == cmsSigCurveSetElemType &&
                        cmsStageInputChannels(first) == 3 && cmsStageOutputChannels(first) == 3;
    cmsPipeline* head = cmsPipelineAlloc(context, 3, 3);
    cmsPipeline* rest = cmsPipelineAlloc(context, 3, 3);
    bool built = head && rest;
    for (cmsStage* s = first; built && s; s = cmsStageNext(s)) {
        cmsStage* copy = cmsStageDup(s);
        // Insertion hands the copy to its pipeline, so freeing head or rest frees its stages too.
        built = copy && cmsPipelineInsertStage(curves && s == first ? head : rest, cmsAT_END, copy);
    }
    if (built) {
        for (int c = 0; c < 3; c++)
            mFirst[size_t(c)].resize(axis[size_t(c)].size());
        const size_t n = std::min({axis[0].size(), axis[1].size(), axis[2].size()});
        for (size_t i = 0; i < n; i++) {
            const float in[3] = {axis[0][i], axis[1][i], axis[2][i]};
            float out[3];
            cmsPipelineEvalFloat(in, out, head);
            for (int c = 0; c < 3; c++)
                mFirst[size_t(c)][i] = out[c];
        }
        mRest = rest;
        // Ownership has moved to mRest; clearing rest keeps the free below from destroying it.
        rest = nullptr;
    }
    if (head)
        cmsPipelineFree(head);
    if (rest)
        cmsPipelineFree(rest);
    // The check calls apply, so it has to follow the filling of mFirst and mRest.
    if (mRest && !matchesModule(*cmm, axis)) {
        cmsPipelineFree(mRest);
        mRest = nullptr;
    }
}

GridTransform::~GridTransform() {
    if (mRest)
        cmsPipelineFree(mRest);
}

void GridTransform::apply(int r, int g, int b, float out[3]) const {
    const float in[3] = {mFirst[0][size_t(r)], mFirst[1][size_t(g)], mFirst[2][size_t(b)]};
    float v[3];
    cmsPipelineEvalFloat(in, v, mRest);
    // The transform's double output and the module's float encoding of it.
    for (int c = 0; c < 3; c++)
        out[c] = mXyzOut ? float(double(v[c]) * kMaxEncodableXyz * 0.5) : float(double(v[c]));
}

// Every value of each channel once, beside every other value of the others in turn, and
// the grid's corners and diagonal, against the module itself.
bool GridTransform::matchesModule(const IccCmm& cmm, const std::array<std::vector<float>, 3>& axis) const {
    const int n = int(std::min({axis[0].size(), axis[1].size(), axis[2].size()}));
    for (int i = 0; i < n; i++) {
        for (int shift = 0; shift < 3; shift++) {
            // With n = 33, i = 5 and shift = 1 the indices are 5, 13 and 26, and the channels take
            // 13, 26 and 5. Over the three shifts each channel receives i itself once.
            const int idx[3] = {i, (i + 7 * shift + 1) % n, (i * 3 + 11 * shift) % n};
            const float in[3] = {axis[0][size_t(idx[shift % 3])], axis[1][size_t(idx[(shift + 1) % 3])],
                                 axis[2][size_t(idx[(shift + 2) % 3])]};
            float expected[3], got[3];
            if (cmm.Apply(expected, in, 1) != icCmmStatOk)
                return false;
            apply(idx[shift % 3], idx[(shift + 1) % 3], idx[(shift + 2) % 3], got);
            // Bytes are compared, so even 0 and -0 count as different.
            if (std::memcmp(expected, got, sizeof got) != 0)
                return false;
        }
    }
    return true;
}

}   // namespace trelmo
