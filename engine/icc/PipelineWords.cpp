// The staged pipelines' results as 16-bit samples, for images of 16-bit samples: where a
// matrix and tone curves follow the first stage, the curves' samples are found without
// their floats (CurveWords, or a table of a sampled curve's samples), each the sample of
// the float the curves step gives.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/icc/CurveWords.h"
#include "engine/icc/LcmsRounding.h"
#include "engine/icc/PipelineStages.h"
#include "engine/icc/StageLanes.h"

namespace trelmo {
namespace {

// Whether two parametric curves are the same formula (the same type and parameters).
bool sameFormula(const cmsToneCurve* a, const cmsToneCurve* b) {
    return cmsGetToneCurveParametricType(a) == cmsGetToneCurveParametricType(b) &&
           std::memcmp(cmsGetToneCurveParams(a), cmsGetToneCurveParams(b), 7 * sizeof(double)) == 0;
}

}   // namespace

void PipelineStages::prepareResultWords() {
    if (!(mValid && mTable && !mXyzOut && mRest.size() == 2 && mRest[0].kind == Step::Matrix &&
          mRest[1].kind == Step::Curves))
        return;
    Step& curves = mRest[1];
    // Fewer tables for the rows' reads to keep in the processor's caches: channels whose
    // first results are the same floats, bit for bit, read one table.
    for (size_t c = 0; c < 3; c++) {
        mFirstShared[c] = mFirst[c].data();
        for (size_t o = 0; o < c; o++)
            if (mFirst[o].size() == mFirst[c].size() &&
                std::memcmp(mFirst[o].data(), mFirst[c].data(), mFirst[c].size() * sizeof(float)) == 0)
                mFirstShared[c] = mFirstShared[o];
    }
    for (size_t c = 0; c < 3; c++) {
        // The channels of one curve (an RGB profile's three alike) share its samples.
        for (size_t o = 0; o < c; o++) {
            if (curves.results[c] && curves.results[o] == curves.results[c])
                curves.resultWords[c] = curves.resultWords[o];
            if (curves.words[o] && sameFormula(curves.curves[o], curves.curves[c]))
                curves.words[c] = curves.words[o];
        }
        if (curves.resultWords[c] || curves.words[c])
            continue;
        if (const float* results = curves.results[c]) {
            auto table = std::make_shared<std::vector<uint16_t>>(65536);
            for (size_t i = 0; i < table->size(); i++)
                (*table)[i] = resultWord(results[i]);
            curves.resultWords[c] = std::move(table);
        } else if (curves.parametric[c] && lcmsformulas::CurveWords::takes(curves.curves[c])) {
            auto words = std::make_shared<const lcmsformulas::CurveWords>(curves.curves[c]);
            if (words->isValid())
                curves.words[c] = std::move(words);
        }
    }
    mResultWords = true;
}

void PipelineStages::applyToSamples(const unsigned char* in, unsigned char* out, int count) const {
    using stagelanes::kStageLanes;
    constexpr size_t kColour = 3 * sizeof(uint16_t);
    if (!mResultWords) {
        int at[kStageLanes][3];
        float done[kStageLanes][3];
        for (int first = 0; first < count; first += kStageLanes) {
            const int n = std::min(kStageLanes, count - first);
            for (int j = 0; j < n; j++) {
                uint16_t words[3];
                std::memcpy(words, in + size_t(first + j) * kColour, kColour);
                for (int c = 0; c < 3; c++)
                    at[j][c] = words[c];
            }
            applyAtEach(at, done, n);
            for (int j = 0; j < n; j++) {
                const uint16_t words[3] = {resultWord(done[j][0]), resultWord(done[j][1]), resultWord(done[j][2])};
                std::memcpy(out + size_t(first + j) * kColour, words, kColour);
            }
        }
        return;
    }
    const Step& m = mRest[0];
    const Step& curves = mRest[1];
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        // The lanes past the last colour repeat it.
        stagelanes::Lanes v[3], mid[3];
        for (int j = 0; j < kStageLanes; j++) {
            uint16_t words[3];
            std::memcpy(words, in + size_t(first + std::min(j, n - 1)) * kColour, kColour);
            for (size_t c = 0; c < 3; c++)
                v[c][j] = mFirstShared[c][words[c]];
        }
        stagelanes::matrix(m.matrix, m.hasOffset ? m.offset : nullptr, v, mid);
        // Each channel as the curves step works it out (applyAtEach), then its sample.
        uint16_t samples[3][kStageLanes];
        for (size_t c = 0; c < 3; c++) {
            uint16_t* words = samples[c];
            if (const auto& table = curves.resultWords[c]) {
                uint32_t places[kStageLanes];
                stagelanes::lookups(mid[c], places);
                for (int j = 0; j < n; j++)
                    words[j] = (*table)[places[j]];
            } else if (const auto& thresholds = curves.words[c]) {
                thresholds->each(mid[c], words, n);
            } else {
                float r[kStageLanes];
                if (curves.parametric[c]) {
                    curves.parametric[c]->each(mid[c], r, n);
                } else {
                    for (int j = 0; j < n; j++)
                        r[j] = cmsEvalToneCurveFloat(curves.curves[c], mid[c][j]);
                }
                for (int j = 0; j < n; j++)
                    words[j] = resultWord(r[j]);
            }
        }
        for (int j = 0; j < n; j++) {
            const uint16_t colour[3] = {samples[0][j], samples[1][j], samples[2][j]};
            std::memcpy(out + size_t(first + j) * kColour, colour, kColour);
        }
    }
}

}   // namespace trelmo
