#include "engine/icc/PipelineStages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <future>
#include <map>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <lcms2_plugin.h>

#include "engine/icc/IccCmm.h"
#include "engine/icc/LcmsRounding.h"
#include "engine/icc/SampledCurveWords.h"

namespace trelmo {
namespace {

// A table of a curve's 65,536 results costs about what 15,000 colours through one stage
// of its curves cost, and it is shared by every pipeline alive that holds the curve (an
// export's conversions and checks hold the same few): from this many colours on, it pays.
constexpr long kSampleFrom = 4096;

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

namespace {

// Tables made so far, by what they are made of, each shared by every pipeline alive that
// holds the same; a table goes with the last pipeline that holds it. A table being made
// is made once: a thread that asks for it meanwhile (an export builds its conversions
// side by side, several of them holding the same curves) takes it when it is made.
template <typename Key, typename Table>
class SharedTables {
public:
    template <typename Make>
    std::shared_ptr<const Table> of(const Key& key, Make make) {
        using Made = std::shared_ptr<const Table>;
        std::promise<Made> mine;
        std::unique_lock<std::mutex> lock(mMutex);
        auto found = mTables.find(key);
        if (found != mTables.end())
            if (auto table = found->second.lock())
                return table;
        auto pending = mPending.find(key);
        if (pending != mPending.end()) {
            const std::shared_future<Made> theirs = pending->second;
            lock.unlock();
            return theirs.get();
        }
        mPending.emplace(key, mine.get_future().share());
        lock.unlock();
        Made table;
        try {
            table = make();
        } catch (...) {
            lock.lock();
            mPending.erase(key);
            lock.unlock();
            mine.set_exception(std::current_exception());
            throw;
        }
        lock.lock();
        for (auto it = mTables.begin(); it != mTables.end();)
            it = it->second.expired() ? mTables.erase(it) : std::next(it);
        mTables[key] = table;
        mPending.erase(key);
        lock.unlock();
        mine.set_value(table);
        return table;
    }

private:
    std::mutex mMutex;
    std::map<Key, std::weak_ptr<const Table>> mTables;
    std::map<Key, std::shared_future<std::shared_ptr<const Table>>> mPending;
};

// The tables of results of sampled curves, by the curve's own table: a display's tone
// curve in each of an export's conversions and checks, the neutral curves of a
// colour-space profile share one.
class SampledTables {
public:
    using Tables = PipelineStages::SampledCurve::Tables;

    std::shared_ptr<const Tables> of(const cmsToneCurve* curve) {
        const cmsUInt16Number* t = cmsGetToneCurveEstimatedTable(curve);
        const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
        // The table's bytes, which the tables made so far are told apart by at the speed of
        // memcmp.
        const std::string key(reinterpret_cast<const char*>(t), size_t(entries) * sizeof *t);
        return mShared.of(key, [curve, t, entries] {
            // Written whole below: the table is not cleared first.
            auto results = std::make_shared<Tables>();
            results->words = newTable<uint16_t, 65536>();
            uint16_t* evaluated = results->words.get();
            // The interpolation here is checked against Little CMS's at both ends of every
            // cell of the table; should any word differ, Little CMS evaluates every word.
            std::vector<uint32_t> cellStarts;
            bool same = lerpEveryWord(t, entries, evaluated, cellStarts);
            cellStarts.push_back(65535);
            auto sameAt = [&](uint32_t w) { return evaluated[w] == cmsEvalToneCurve16(curve, uint16_t(w)); };
            same = same && sameAt(0);
            for (size_t i = 0; same && i < cellStarts.size(); i++)
                same = sameAt(cellStarts[i] - 1) && sameAt(cellStarts[i]);
            if (!same)
                for (uint32_t w = 0; w < 65536; w++)
                    evaluated[w] = cmsEvalToneCurve16(curve, uint16_t(w));
            return results;
        });
    }

private:
    SharedTables<std::string, Tables> mShared;
};

SampledTables& sampledTables() {
    static SampledTables tables;
    return tables;
}

// The interpolations of 16-bit colour tables made so far, by all Table16Interpolation::of
// reads of a table: its shape, its flags, Little CMS's interpolation of it and its words.
// An export's conversions and checks read the display's few tables again and again, each
// from its own copy of the profile.
class TableInterpolations {
public:
    using Made = std::optional<Table16Interpolation>;

    std::shared_ptr<const Made> of(const _cms_interp_struc* table) {
        auto make = [table] { return std::make_shared<const Made>(Table16Interpolation::of(table)); };
        if (!table || table->nInputs != 3 || table->nOutputs != 3 || !table->Table || !table->Interpolation.Lerp16)
            return make();
        for (int i = 0; i < 3; i++)
            if (table->Domain[i] < 1 || table->Domain[i] > 255)
                return make();
        const size_t words = size_t(table->Domain[0] + 1) * (table->Domain[1] + 1) * (table->Domain[2] + 1) * 3;
        const _cmsInterpFn16 lerp = table->Interpolation.Lerp16;
        std::string key;
        key.reserve(sizeof table->dwFlags + sizeof table->Domain + sizeof table->opta + sizeof lerp + 2 * words);
        auto put = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
        put(&table->dwFlags, sizeof table->dwFlags);
        put(table->Domain, 3 * sizeof table->Domain[0]);
        put(table->opta, 3 * sizeof table->opta[0]);
        put(&lerp, sizeof lerp);
        put(table->Table, words * sizeof(uint16_t));
        return mShared.of(key, make);
    }

private:
    SharedTables<std::string, Made> mShared;
};

TableInterpolations& tableInterpolations() {
    static TableInterpolations tables;
    return tables;
}

}   // namespace

PipelineStages::SampledCurve::SampledCurve(const cmsToneCurve* curve) : mTables(sampledTables().of(curve)) {}

const float* PipelineStages::SampledCurve::results() const {
    if (!mTables)
        return nullptr;
    const Tables& t = *mTables;
    // Each word comes back from its float: float(t / 65535.0) lies within a part in 2^24
    // of t / 65535, so 65535 times it lies within 0.004 of t, which lcmsSaturateWord
    // rounds to t. (wordValue gives the quotient's float by a product.)
    std::call_once(t.resultsMade, [&t] {
        t.results = newTable<float, 65536>();
        wordValues(t.words.get(), t.results.get(), 65536);
    });
    return t.results.get();
}

namespace {

// Whether a 16-bit table's output word, as the float Little CMS makes of it, is looked up
// in a sampled curve's results at that same word: the float is within a part in 2^24 of
// w / 65535, so that the lookup's rounding lands on w again. Checked once for every word,
// in lanes (stagelanes::lookups gives SampledCurve::lookup's words).
bool wordsComeBackWhole() {
    static const bool whole = [] {
        using stagelanes::kStageLanes;
        for (uint32_t first = 0; first < 65536; first += kStageLanes) {
            stagelanes::Lanes v;
            for (int j = 0; j < kStageLanes; j++)
                v[j] = float(first + uint32_t(j)) / 65535.0f;
            uint32_t at[kStageLanes];
            stagelanes::lookups(v, at);
            for (int j = 0; j < kStageLanes; j++)
                if (at[j] != first + uint32_t(j))
                    return false;
        }
        return true;
    }();
    return whole;
}

}   // namespace

// A 16-bit colour table with sampled curves before it takes their results as the words it
// would make of them; with sampled curves after it, its words are looked up in their
// results without the float between. Each result is the one the steps apart give.
void PipelineStages::fuse(Steps& steps) {
    auto allSampled = [](const Step& step) {
        return step.kind == Step::Curves && step.sampled && (*step.sampled)[0] && (*step.sampled)[1] &&
               (*step.sampled)[2];
    };
    Steps fused;
    for (size_t i = 0; i < steps.size(); i++) {
        Step& step = steps[i];
        if (step.kind == Step::Table16) {
            if (!fused.empty() && allSampled(fused.back())) {
                step.before = fused.back().sampled;
                for (size_t c = 0; c < 3; c++)
                    step.inWords[c] = (*step.before)[c].words();
                fused.pop_back();
            }
            if (i + 1 < steps.size() && allSampled(steps[i + 1]) && wordsComeBackWhole()) {
                step.after = steps[i + 1].sampled;
                for (size_t c = 0; c < 3; c++)
                    step.outResults[c] = (*step.after)[c].results();
                i++;
            }
        }
        fused.push_back(std::move(step));
    }
    // The curves left standing are read by their results.
    for (Step& step : fused)
        if (step.kind == Step::Curves && step.sampled)
            for (size_t c = 0; c < 3; c++)
                step.results[c] = (*step.sampled)[c].results();
    steps = std::move(fused);
}

PipelineStages::PipelineStages(const IccCmm* cmm, const ChannelValues* values, long expectedColours) {
    const cmsPipeline* whole = cmm ? cmm->pipeline() : nullptr;
    if (!whole || cmm->inputChannels() != 3 || cmm->outputChannels() != 3 ||
        !knownSpace(cmm->inputSpace()) || !knownSpace(cmm->outputSpace()) ||
        cmsPipelineInputChannels(whole) != 3 || cmsPipelineOutputChannels(whole) != 3)
        return;
    mXyzIn = cmm->inputSpace() == cmsSigXYZData;
    mXyzOut = cmm->outputSpace() == cmsSigXYZData;
    mOwn = cmsPipelineDup(whole);
    if (!mOwn)
        return;
    cmsStage* first = cmsPipelineGetPtrToFirstStage(mOwn);
    mTable = values && !mXyzIn && first && curvesOf(first);
    if (values)
        mValues = *values;
    const bool sample = expectedColours >= kSampleFrom;
    // Stage by stage first; should that not give the module's results, Little CMS works
    // out every stage but the sampled curves.
    for (Depth depth : {Depth::Stages, Depth::Runs}) {
        mDepth = depth;
        if ((mValid = buildAll(*cmm, *mOwn, first, sample, depth)))
            break;
    }
}

PipelineStages::~PipelineStages() {
    clear();
    if (mOwn)
        cmsPipelineFree(mOwn);
}

void PipelineStages::clear() {
    for (Steps* steps : {&mWhole, &mRest}) {
        for (Step& step : *steps)
            if (step.stages)
                cmsPipelineFree(step.stages);
        steps->clear();
    }
}

bool PipelineStages::buildAll(const IccCmm& cmm, const cmsPipeline& whole, cmsStage* first, bool sample,
                              Depth depth) {
    clear();
    // With a first stage worked out for the values, the whole pipeline is only checked.
    bool built = build(whole, first, sample && !mTable, depth, mWhole);
    mFirst = mValues;
    if (built && mTable) {
        built = build(whole, cmsStageNext(first), sample, depth, mRest);
        cmsPipeline* head = cmsPipelineAlloc(cmsGetPipelineContextID(&whole), 3, 3);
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
    mWholeRunner = runnerFor(mWhole.data(), mWhole.size());
    mRestRunner = runnerFor(mRest.data(), mRest.size());
    // Sampled curves whose words come back from their floats at the ends of the pipeline
    // (see endsInCurveWords).
    auto sampledWords = [](const Step& step) {
        return step.kind == Step::Curves && step.results[0] && step.results[1] && step.results[2] &&
               wordsComeBackWhole();
    };
    mEndsInCurveWords = mWhole.size() > 1 && !mXyzOut && sampledWords(mWhole.back());
    mStartsWithCurveWords = mWhole.size() > 1 && !mXyzIn && sampledWords(mWhole.front());
    if (mEndsInCurveWords)
        mHeadRunner = runnerFor(mWhole.data(), mWhole.size() - 1);
    if (mStartsWithCurveWords)
        mTailRunner = runnerFor(mWhole.data() + 1, mWhole.size() - 1);
    const Steps& looked = mTable ? mRest : mWhole;
    for (size_t c = 0; c < 3; c++) {
        mRowStarts[c].clear();
        if (looked.size() == 2 && looked[0].kind == Step::Matrix)
            for (float x : mFirst[0]) {
                double t = 0;
                t += x * looked[0].matrix[3 * c];
                mRowStarts[c].push_back(t);
            }
    }
    return built && matchesModule(cmm);
}

// The stages from `from` to the end as steps. Little CMS's own runs of stages take what
// is not worked out here: at Depth::Runs, every stage but those of sampled curves.
bool PipelineStages::build(const cmsPipeline& whole, cmsStage* from, bool sample, Depth depth, Steps& steps) {
    const cmsContext context = cmsGetPipelineContextID(&whole);
    int index = 0;
    for (cmsStage* s = cmsPipelineGetPtrToFirstStage(&whole); s && s != from; s = cmsStageNext(s))
        index++;
    for (cmsStage* s = from; s; s = cmsStageNext(s), index++) {
        const bool threeWay = cmsStageInputChannels(s) == 3 && cmsStageOutputChannels(s) == 3;
        const cmsStageSignature type = cmsStageType(s);
        const cmsToneCurve* const* curves = curvesOf(s);
        const bool sampledCurves = curves && SampledCurve::takes(curves[0]) && SampledCurve::takes(curves[1]) &&
                                   SampledCurve::takes(curves[2]);
        Step step;
        if (curves && (sample || depth == Depth::Stages) && (sampledCurves || depth == Depth::Stages)) {
            step.kind = Step::Curves;
            if (sample) {
                if (mSampled.size() <= size_t(index))
                    mSampled.resize(size_t(index) + 1);
                if (!mSampled[size_t(index)]) {
                    std::array<SampledCurve, 3> each;
                    for (int c = 0; c < 3; c++)
                        if (SampledCurve::takes(curves[c]))
                            each[size_t(c)] = SampledCurve(curves[c]);
                    mSampled[size_t(index)] = std::make_shared<const std::array<SampledCurve, 3>>(each);
                }
                step.sampled = mSampled[size_t(index)];
            }
            for (size_t c = 0; c < 3; c++) {
                step.curves[c] = curves[c];
                if (!(step.sampled && (*step.sampled)[c]) && lcmsformulas::ParametricCurve::takes(curves[c]))
                    step.parametric[c].emplace(curves[c]);
            }
        } else if (depth == Depth::Stages && threeWay && type == cmsSigMatrixElemType) {
            const auto* data = static_cast<const _cmsStageMatrixData*>(cmsStageData(s));
            if (!data || !data->Double)
                return false;
            step.kind = Step::Matrix;
            std::memcpy(step.matrix, data->Double, sizeof step.matrix);
            for (int j = 0; j < 3; j++) {
                step.rows01[j][0] = step.matrix[j];
                step.rows01[j][1] = step.matrix[3 + j];
            }
            step.hasOffset = data->Offset != nullptr;
            if (step.hasOffset)
                std::memcpy(step.offset, data->Offset, sizeof step.offset);
        } else if (depth == Depth::Stages && threeWay && type == cmsSigCLutElemType) {
            const auto* data = static_cast<const _cmsStageCLutData*>(cmsStageData(s));
            if (!data || !data->Params || !data->Tab.T)
                return false;
            step.kind = data->HasFloatValues ? Step::TableFloat : Step::Table16;
            step.table = data->Params;
            if (step.kind == Step::Table16) {
                step.interpolationMade = tableInterpolations().of(step.table);
                step.interpolation = *step.interpolationMade;
            }
        } else if (depth == Depth::Stages && threeWay && type == cmsSigLab2XYZElemType) {
            step.kind = Step::LabToXyz;
        } else if (depth == Depth::Stages && threeWay && type == cmsSigXYZ2LabElemType) {
            step.kind = Step::XyzToLab;
        }
        if (step.kind != Step::Run) {
            steps.push_back(std::move(step));
            continue;
        }
        if (steps.empty() || steps.back().kind != Step::Run) {
            cmsPipeline* run = cmsPipelineAlloc(context, cmsStageInputChannels(s), cmsPipelineOutputChannels(&whole));
            if (!run)
                return false;
            steps.push_back(Step{});
            steps.back().stages = run;
        }
        cmsStage* copy = cmsStageDup(s);
        if (!copy || !cmsPipelineInsertStage(steps.back().stages, cmsAT_END, copy))
            return false;
    }
    fuse(steps);
    if (sample)
        tabulateSeparable(steps);
    return true;
}

namespace {

// The results of separable tables' outputs, by what they are made of: an export's
// conversions to and from the generic XYZ profile, its checks' through the generic
// L*a*b* profile share them. The curves' tables are named by where they lie: a result
// alive belongs to a step that holds those curves, so no other table lies there then.
using AlongTables = SharedTables<std::vector<uint64_t>, PipelineStages::AlongResults>;

AlongTables& alongTables() {
    static AlongTables tables;
    return tables;
}

}   // namespace

// A separable table's step depends, output by output, on one input's lookup word alone:
// its 65,536 results per output are worked out once, each as the step works it out.
void PipelineStages::tabulateSeparable(Steps& steps) {
    for (Step& step : steps) {
        if (step.kind != Step::Table16 || !step.interpolation || !step.interpolation->separable())
            continue;
        for (size_t c = 0; c < 3; c++) {
            std::vector<uint64_t> key = {uint64_t(reinterpret_cast<uintptr_t>(step.inWords[c])),
                                         uint64_t(reinterpret_cast<uintptr_t>(step.outResults[c]))};
            for (uint16_t v : step.interpolation->alongKey(int(c)))
                key.push_back(v);
            step.along[c] = alongTables().of(key, [&] {
                auto along = std::make_shared<AlongResults>();
                along->results.resize(65536);
                // The table's word for each word, then each word's result.
                UnclearedVector<uint16_t> words(65536);
                step.interpolation->alongEach(int(c), step.inWords[c], words.data(), 65536);
                float* const results = along->results.data();
                if (const float* out = step.outResults[c])
                    for (uint32_t w = 0; w < 65536; w++)
                        results[w] = out[words[w]];
                else
                    for (uint32_t w = 0; w < 65536; w++)
                        results[w] = float(words[w]) / 65535.0f;
                // Apart, and without a branch, so that the compiler takes the words side by side.
                int differ = 0;
                for (uint32_t w = 0; w < 65536; w++)
                    differ |= along->results[w] != wordValue(uint16_t(w));
                along->wordsBack = differ == 0;
                return along;
            });
        }
        step.givesWordsBack = step.along[0]->wordsBack && step.along[1]->wordsBack && step.along[2]->wordsBack;
    }
}

// Each row's sum as Little CMS's matrix stage works it out: from zero, adding each
// column's product in turn, then the offset. The first two rows go side by side in the
// two lanes of SSE2's doubles, each lane the same IEEE operations in the same order.
[[gnu::always_inline]] inline void PipelineStages::multiply(const Step& step, const float a[3], float b[3]) {
#if defined(__SSE2__)
    const __m128d x0 = _mm_set1_pd(a[0]), x1 = _mm_set1_pd(a[1]), x2 = _mm_set1_pd(a[2]);
    __m128d t = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(x0, _mm_loadu_pd(step.rows01[0])));
    t = _mm_add_pd(t, _mm_mul_pd(x1, _mm_loadu_pd(step.rows01[1])));
    t = _mm_add_pd(t, _mm_mul_pd(x2, _mm_loadu_pd(step.rows01[2])));
    double t2 = 0;
    t2 += a[0] * step.matrix[6];
    t2 += a[1] * step.matrix[7];
    t2 += a[2] * step.matrix[8];
    if (step.hasOffset) {
        t = _mm_add_pd(t, _mm_loadu_pd(step.offset));
        t2 += step.offset[2];
    }
    double t01[2];
    _mm_storeu_pd(t01, t);
    b[0] = float(t01[0]);
    b[1] = float(t01[1]);
    b[2] = float(t2);
#else
    for (int i = 0; i < 3; i++) {
        double t = 0;
        for (int j = 0; j < 3; j++)
            t += a[j] * step.matrix[i * 3 + j];
        if (step.hasOffset)
            t += step.offset[i];
        b[i] = float(t);
    }
#endif
}

// Each kind of step as Little CMS evaluates that kind of stage in floats.
template <int K>
[[gnu::always_inline]] inline void PipelineStages::evaluate(const Step& step, const float a[3], float b[3]) {
    if constexpr (K == Step::Run) {
        cmsPipelineEvalFloat(a, b, step.stages);
    } else if constexpr (K == Step::Matrix) {
        multiply(step, a, b);
    } else if constexpr (K == Step::Curves) {
        for (size_t c = 0; c < 3; c++) {
            if (const float* results = step.results[c])
                b[c] = results[SampledCurve::lookup(a[c])];
            else if (step.parametric[c])
                b[c] = (*step.parametric[c])(a[c]);
            else
                b[c] = cmsEvalToneCurveFloat(step.curves[c], a[c]);
        }
    } else if constexpr (K == Step::Table16) {
        if (step.givesWordsBack) {
            for (size_t c = 0; c < 3; c++)
                b[c] = wordValue(uint16_t(SampledCurve::lookup(a[c])));
            return;
        }
        if (step.along[0]) {
            for (size_t c = 0; c < 3; c++)
                b[c] = step.along[c]->results[SampledCurve::lookup(a[c])];
            return;
        }
        if (step.interpolation && step.interpolation->separable()) {
            for (size_t c = 0; c < 3; c++) {
                const uint16_t word =
                    step.inWords[c] ? step.inWords[c][SampledCurve::lookup(a[c])] : lcmsSaturateWord(a[c] * 65535.0);
                const uint16_t o = step.interpolation->along(int(c), word);
                b[c] = step.outResults[c] ? step.outResults[c][o] : float(o) / 65535.0f;
            }
            return;
        }
        cmsUInt16Number in16[3], out16[3];
        for (size_t c = 0; c < 3; c++)
            in16[c] = step.inWords[c] ? step.inWords[c][SampledCurve::lookup(a[c])] : lcmsSaturateWord(a[c] * 65535.0);
        if (step.interpolation)
            (*step.interpolation)(in16, out16);
        else
            step.table->Interpolation.Lerp16(in16, out16, step.table);
        for (size_t c = 0; c < 3; c++)
            b[c] = step.outResults[c] ? step.outResults[c][out16[c]] : float(out16[c]) / 65535.0f;
    } else if constexpr (K == Step::TableFloat) {
        step.table->Interpolation.LerpFloat(a, b, step.table);
    } else if constexpr (K == Step::LabToXyz) {
        const cmsCIELab lab = {a[0] * 100.0, a[1] * 255.0 - 128.0, a[2] * 255.0 - 128.0};
        cmsCIEXYZ xyz;
        lcmsformulas::labToXyz(lab, xyz);
        b[0] = float(xyz.X / kMaxEncodableXyz);
        b[1] = float(xyz.Y / kMaxEncodableXyz);
        b[2] = float(xyz.Z / kMaxEncodableXyz);
    } else if constexpr (K == Step::XyzToLab) {
        if (lcmsformulas::xyzToLabEncoded(a, b))
            return;
        const cmsCIEXYZ xyz = {a[0] * kMaxEncodableXyz, a[1] * kMaxEncodableXyz, a[2] * kMaxEncodableXyz};
        cmsCIELab lab;
        cmsXYZ2Lab(nullptr, &lab, &xyz);
        b[0] = float(lab.L / 100.0);
        b[1] = float((lab.a + 128.0) / 255.0);
        b[2] = float((lab.b + 128.0) / 255.0);
    }
}

void PipelineStages::runSteps(const Step* steps, size_t count, const float in[3], float out[3]) {
    float a[3] = {in[0], in[1], in[2]}, b[3];
    for (size_t i = 0; i < count; i++) {
        const Step& step = steps[i];
        switch (step.kind) {
        case Step::Run:
            evaluate<Step::Run>(step, a, b);
            break;
        case Step::Matrix:
            evaluate<Step::Matrix>(step, a, b);
            break;
        case Step::Curves:
            evaluate<Step::Curves>(step, a, b);
            break;
        case Step::Table16:
            evaluate<Step::Table16>(step, a, b);
            break;
        case Step::TableFloat:
            evaluate<Step::TableFloat>(step, a, b);
            break;
        case Step::LabToXyz:
            evaluate<Step::LabToXyz>(step, a, b);
            break;
        case Step::XyzToLab:
            evaluate<Step::XyzToLab>(step, a, b);
            break;
        }
        std::memcpy(a, b, sizeof a);
    }
    std::memcpy(out, a, sizeof a);
}

void PipelineStages::runLanes(const Step* steps, size_t count, stagelanes::Lanes v[3], int colours) {
    using stagelanes::kStageLanes;
    stagelanes::Lanes w[3] = {};
    // One colour through one step, as runSteps takes it.
    auto alone = [&](const Step& step, int j) {
        const float a[3] = {v[0][j], v[1][j], v[2][j]};
        float b[3];
        runSteps(&step, 1, a, b);
        for (int c = 0; c < 3; c++)
            w[c][j] = b[c];
    };
    // Channel c's result read from a table of 65,536 at its lookup word.
    auto lookedUp = [&](int c, const float* results) {
        uint32_t at[kStageLanes];
        stagelanes::lookups(v[c], at);
        for (int j = 0; j < colours; j++)
            w[c][j] = results[at[j]];
    };
    for (size_t i = 0; i < count; i++) {
        const Step& step = steps[i];
        bool laned = true;
        switch (step.kind) {
        case Step::Matrix:
            stagelanes::matrix(step.matrix, step.hasOffset ? step.offset : nullptr, v, w);
            break;
        case Step::Curves:
            // Each channel as evaluate takes it: looked up in its table of results, a
            // formula in lanes of its own (ParametricCurve::each), or Little CMS's.
            for (int c = 0; c < 3; c++) {
                if (const float* results = step.results[size_t(c)]) {
                    lookedUp(c, results);
                } else if (step.parametric[size_t(c)]) {
                    step.parametric[size_t(c)]->each(v[c], w[c], colours);
                } else {
                    for (int j = 0; j < colours; j++)
                        w[c][j] = cmsEvalToneCurveFloat(step.curves[size_t(c)], v[c][j]);
                }
            }
            break;
        case Step::Table16:
            if (step.givesWordsBack) {
                for (int c = 0; c < 3; c++)
                    stagelanes::wordsBack(v[c], w[c]);
            } else if (step.along[0]) {
                for (int c = 0; c < 3; c++)
                    lookedUp(c, step.along[size_t(c)]->results.data());
            } else if (step.interpolation) {
                // evaluate's words into the table and out of it, the interpolation in lanes:
                // whole sets of eight of them, those past the colours thrown away (a
                // lookup is a word whatever the lane holds).
                const int lanes = std::min(kStageLanes, (colours + 7) & ~7);
                uint16_t in16[3][kStageLanes], out16[3][kStageLanes];
                for (int c = 0; c < 3; c++) {
                    uint32_t at[kStageLanes];
                    stagelanes::lookups(v[c], at);
                    const uint16_t* words = step.inWords[size_t(c)];
                    for (int j = 0; j < lanes; j++)
                        in16[c][j] = words ? words[at[j]] : uint16_t(at[j]);
                }
                const uint16_t* const ins[3] = {in16[0], in16[1], in16[2]};
                uint16_t* const outs[3] = {out16[0], out16[1], out16[2]};
                step.interpolation->each(ins, outs, lanes);
                for (int c = 0; c < 3; c++) {
                    const float* results = step.outResults[size_t(c)];
                    for (int j = 0; j < colours; j++)
                        w[c][j] = results ? results[out16[c][j]] : float(out16[c][j]) / 65535.0f;
                }
            } else {
                laned = false;
            }
            break;
        case Step::LabToXyz:
            stagelanes::labToXyz(v, w);
            break;
        case Step::XyzToLab: {
            const unsigned done = stagelanes::xyzToLab(v, w);
            for (int j = 0; j < colours; j++)
                if (!(done >> j & 1u))
                    alone(step, j);
            break;
        }
        default:
            laned = false;
            break;
        }
        if (!laned)
            for (int j = 0; j < colours; j++)
                alone(step, j);
        std::memcpy(v, w, sizeof w);
    }
}

// A sequence of steps known beforehand, each step's code in line after the last's.
template <int... K>
void PipelineStages::runSequence(const Step* steps, size_t, const float in[3], float out[3]) {
    constexpr size_t n = sizeof...(K);
    float v[n + 1][3];
    std::memcpy(v[0], in, sizeof v[0]);
    size_t i = 0;
    ((evaluate<K>(steps[i], v[i], v[i + 1]), i++), ...);
    std::memcpy(out, v[n], sizeof v[n]);
}

// The shapes of the 3D-LUT export's conversions and checks: from RGB to XYZ or L*a*b*
// and back, with and without the grid's first curves.
PipelineStages::Runner PipelineStages::runnerFor(const Step* steps, size_t count) {
    using S = Step;
    struct Known {
        std::vector<int> kinds;
        Runner runner;
    };
    static const Known known[] = {
        {{S::Matrix, S::Table16}, &runSequence<S::Matrix, S::Table16>},
        {{S::Matrix, S::Curves}, &runSequence<S::Matrix, S::Curves>},
        {{S::Table16, S::Matrix, S::Curves}, &runSequence<S::Table16, S::Matrix, S::Curves>},
        {{S::Curves, S::Matrix, S::Curves}, &runSequence<S::Curves, S::Matrix, S::Curves>},
        {{S::Curves, S::Matrix, S::Curves, S::Table16, S::Curves},
         &runSequence<S::Curves, S::Matrix, S::Curves, S::Table16, S::Curves>},
        {{S::Matrix, S::Table16, S::Matrix, S::LabToXyz, S::Matrix, S::Curves},
         &runSequence<S::Matrix, S::Table16, S::Matrix, S::LabToXyz, S::Matrix, S::Curves>},
        {{S::Curves, S::Matrix, S::XyzToLab, S::Matrix, S::Table16, S::Matrix},
         &runSequence<S::Curves, S::Matrix, S::XyzToLab, S::Matrix, S::Table16, S::Matrix>},
        // The gamut checker's two conversions between L*a*b* and a display without the
        // display's curves, which it reads by their words.
        // The conversion from XYZ to a display without the display's curves.
        {{S::Table16, S::Matrix}, &runSequence<S::Table16, S::Matrix>},
        {{S::Matrix, S::Table16, S::Matrix, S::LabToXyz, S::Matrix},
         &runSequence<S::Matrix, S::Table16, S::Matrix, S::LabToXyz, S::Matrix>},
        {{S::Matrix, S::XyzToLab, S::Matrix, S::Table16, S::Matrix},
         &runSequence<S::Matrix, S::XyzToLab, S::Matrix, S::Table16, S::Matrix>},
    };
    for (const Known& k : known) {
        if (k.kinds.size() != count)
            continue;
        bool same = true;
        for (size_t i = 0; same && i < count; i++)
            same = k.kinds[i] == steps[i].kind;
        if (same)
            return k.runner;
    }
    return &runSteps;
}

float PipelineStages::pipelineInput(float v) const {
    // The transform's double input and the module's float encoding of it.
    return mXyzIn ? float(double(v) * 2.0 / kMaxEncodableXyz) : v;
}

void PipelineStages::finish(const float v[3], float out[3]) const {
    // The transform's double output and the module's float encoding of it.
    for (int c = 0; c < 3; c++)
        out[c] = mXyzOut ? float(double(v[c]) * kMaxEncodableXyz * 0.5) : v[c];
}

void PipelineStages::apply(const float in[3], float out[3]) const {
    float x[3], v[3];
    for (int c = 0; c < 3; c++)
        x[c] = pipelineInput(in[c]);
    mWholeRunner(mWhole.data(), mWhole.size(), x, v);
    finish(v, out);
}

// A sampled curve's result is float(e / 65535.0) of Little CMS's word e, which is
// wordValue(e) (the double quotient rounds to the float the product there rounds to), and
// the curve's word for it is e again (wordsComeBackWhole). So the last step's words are
// the words whose floats apply gives; and a first step of sampled curves reads
// wordValue(w) at w itself.
void PipelineStages::applyToCurveWords(const float in[3], uint16_t out[3]) const {
    unsigned at[3];
    applyToCurveLookups(in, at);
    for (int c = 0; c < 3; c++)
        out[c] = curveWords(c)[at[c]];
}

void PipelineStages::applyToCurveLookups(const float in[3], unsigned at[3]) const {
    float x[3], v[3];
    for (int c = 0; c < 3; c++)
        x[c] = pipelineInput(in[c]);
    mHeadRunner(mWhole.data(), mWhole.size() - 1, x, v);
    for (int c = 0; c < 3; c++)
        at[c] = SampledCurve::lookup(v[c]);
}

void PipelineStages::applyToCurveLookupsLanes(stagelanes::Lanes v[3], uint32_t at[3][stagelanes::kStageLanes],
                                              int colours) const {
    pipelineInputLanes(v);
    runLanes(mWhole.data(), mWhole.size() - 1, v, colours);
    for (int c = 0; c < 3; c++)
        stagelanes::lookups(v[c], at[c]);
}

void PipelineStages::applyFromCurveResultsLanes(stagelanes::Lanes v[3], int colours) const {
    runLanes(mWhole.data() + 1, mWhole.size() - 1, v, colours);
    finishLanes(v, colours);
}

void PipelineStages::applyLanes(stagelanes::Lanes v[3], int colours) const {
    pipelineInputLanes(v);
    runLanes(mWhole.data(), mWhole.size(), v, colours);
    finishLanes(v, colours);
}

void PipelineStages::pipelineInputLanes(stagelanes::Lanes v[3]) const {
    if (!mXyzIn)
        return;
    for (int c = 0; c < 3; c++)
        for (float& x : v[c])
            x = pipelineInput(x);
}

void PipelineStages::finishLanes(stagelanes::Lanes v[3], int colours) const {
    if (!mXyzOut)
        return;
    for (int j = 0; j < colours; j++) {
        float w[3] = {v[0][j], v[1][j], v[2][j]};
        finish(w, w);
        for (int c = 0; c < 3; c++)
            v[c][j] = w[c];
    }
}

void PipelineStages::applyEach(const float (*in)[3], float (*out)[3], int count) const {
    using stagelanes::kStageLanes;
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        // The lanes past the last colour repeat it.
        stagelanes::Lanes v[3];
        for (int j = 0; j < kStageLanes; j++)
            for (int c = 0; c < 3; c++)
                v[c][j] = in[first + std::min(j, n - 1)][c];
        applyLanes(v, n);
        for (int j = 0; j < n; j++)
            for (int c = 0; c < 3; c++)
                out[first + j][c] = v[c][j];
    }
}

std::optional<PipelineStages::ThroughTable> PipelineStages::throughTable() const {
    using stagelanes::kStageLanes;
    if (!mValid)
        return std::nullopt;
    // Steps that take each channel on its own: curves, a separable table, a matrix without
    // terms between channels (the products of the others' finite values are zeros, which
    // leave each sum as it is).
    auto channelwise = [](const Step& step) {
        switch (step.kind) {
        case Step::Curves:
            return true;
        case Step::Table16:
            return step.givesWordsBack || bool(step.along[0]);
        case Step::Matrix:
            return step.matrix[1] == 0 && step.matrix[2] == 0 && step.matrix[3] == 0 && step.matrix[5] == 0 &&
                   step.matrix[6] == 0 && step.matrix[7] == 0;
        default:
            return false;
        }
    };
    size_t at = mWhole.size();
    for (size_t i = 0; i < mWhole.size(); i++) {
        if (channelwise(mWhole[i]))
            continue;
        const Step& step = mWhole[i];
        if (at != mWhole.size() || step.kind != Step::Table16 || !step.interpolation)
            return std::nullopt;
        at = i;
    }
    if (at == mWhole.size())
        return std::nullopt;
    const Step& table = mWhole[at];
    ThroughTable through;
    through.table = &*table.interpolation;
    for (int c = 0; c < 3; c++) {
        through.in[size_t(c)].resize(65536);
        through.out[size_t(c)].resize(65536);
    }
    // The module's floats from the table's output words o[c], kStageLanes colours' at a
    // time: the table's results of the words, through the steps after it.
    const Step* const after = mWhole.data() + at + 1;
    const size_t afterCount = mWhole.size() - at - 1;
    auto resultOf = [&](int c, uint16_t o) {
        const float* results = table.outResults[size_t(c)];
        return results ? results[o] : float(o) / 65535.0f;
    };
    auto afterTable = [&](stagelanes::Lanes v[3]) {
        runLanes(after, afterCount, v, kStageLanes);
        finishLanes(v, kStageLanes);
    };
    auto fromTable = [&](const uint16_t* const o[3], stagelanes::Lanes v[3]) {
        for (int c = 0; c < 3; c++)
            for (int j = 0; j < kStageLanes; j++)
                v[c][j] = resultOf(c, o[c][j]);
        afterTable(v);
    };
    // Each word's way into the table, kStageLanes words at a time: the same value in every
    // channel, through the steps before the table (each channel's own), to the word it is
    // looked up at there. Without steps before the table, one lookup serves every channel.
    // A last step that gives every word back leaves each value's lookup as it is: its
    // result is the float of the value's own lookup word, which looks that word up again.
    size_t runBefore = at;
    if (runBefore > 0 && mWhole[runBefore - 1].kind == Step::Table16 && mWhole[runBefore - 1].givesWordsBack &&
        wordsComeBackWhole())
        runBefore--;
    for (uint32_t first = 0; first < 65536; first += kStageLanes) {
        stagelanes::Lanes v[3];
        for (int j = 0; j < kStageLanes; j++)
            v[0][j] = wordValue(uint16_t(first + uint32_t(j)));
        if (mXyzIn)
            for (float& x : v[0])
                x = pipelineInput(x);
        uint32_t looked[3][kStageLanes];
        const uint32_t* lookedOf[3] = {looked[0], looked[0], looked[0]};
        if (runBefore == 0) {
            stagelanes::lookups(v[0], looked[0]);
        } else {
            std::copy(v[0], v[0] + kStageLanes, v[1]);
            std::copy(v[0], v[0] + kStageLanes, v[2]);
            runLanes(mWhole.data(), runBefore, v, kStageLanes);
            for (int c = 0; c < 3; c++) {
                stagelanes::lookups(v[c], looked[c]);
                lookedOf[c] = looked[c];
            }
        }
        for (int c = 0; c < 3; c++) {
            const uint16_t* words = table.inWords[size_t(c)];
            const uint32_t* places = lookedOf[c];
            uint16_t* into = through.in[size_t(c)].data() + first;
            if (words)
                for (int j = 0; j < kStageLanes; j++)
                    into[j] = words[places[j]];
            else
                for (int j = 0; j < kStageLanes; j++)
                    into[j] = uint16_t(places[j]);
        }
    }
    // Each output word's way out, the words in order, and the 16-bit word its float makes:
    // the results of the words in order are those side by side in each table of results.
    for (uint32_t first = 0; first < 65536; first += kStageLanes) {
        stagelanes::Lanes v[3];
        for (int c = 0; c < 3; c++) {
            if (const float* results = table.outResults[size_t(c)]) {
                std::copy(results + first, results + first + kStageLanes, v[c]);
                continue;
            }
            for (int j = 0; j < kStageLanes; j++)
                v[c][j] = resultOf(c, uint16_t(first + uint32_t(j)));
        }
        afterTable(v);
        for (int c = 0; c < 3; c++)
            stagelanes::toWords(v[c], through.out[size_t(c)].data() + first);
    }
    // The tables give apply's floats for colours of words all over the cube: the words
    // the table gives go through the steps after it again, and their floats are apply's,
    // whose words the output tables hold.
    uint32_t state = 0x2545f491u;
    for (int i = 0; i < 256; i++) {
        uint16_t w[3];
        float in[3], expected[3];
        for (int c = 0; c < 3; c++) {
            state = state * 1664525u + 1013904223u;
            w[c] = i < 8 ? uint16_t(i >> c & 1 ? 65535 : 0) : uint16_t(state >> 16);
            in[c] = wordValue(w[c]);
        }
        apply(in, expected);
        const uint16_t into[3] = {through.in[0][w[0]], through.in[1][w[1]], through.in[2][w[2]]};
        uint16_t o[3];
        (*through.table)(into, o);
        uint16_t lanes[3][kStageLanes];
        for (int c = 0; c < 3; c++)
            std::fill(lanes[c], lanes[c] + kStageLanes, o[c]);
        const uint16_t* const os[3] = {lanes[0], lanes[1], lanes[2]};
        stagelanes::Lanes v[3];
        fromTable(os, v);
        for (int c = 0; c < 3; c++) {
            uint16_t words[kStageLanes];
            stagelanes::toWords(v[c], words);
            if (std::memcmp(&v[c][0], &expected[c], sizeof(float)) != 0 || through.out[size_t(c)][o[c]] != words[0])
                return std::nullopt;
        }
    }
    return through;
}

void PipelineStages::applyFromCurveWords(const uint16_t in[3], float out[3]) const {
    const float v[3] = {curveResults(0)[in[0]], curveResults(1)[in[1]], curveResults(2)[in[2]]};
    applyFromCurveResults(v, out);
}

void PipelineStages::applyFromCurveResults(const float v[3], float out[3]) const {
    float w[3];
    mTailRunner(mWhole.data() + 1, mWhole.size() - 1, v, w);
    finish(w, out);
}

void PipelineStages::applyAt(int i0, int i1, int i2, float out[3]) const {
    const float in[3] = {mFirst[0][size_t(i0)], mFirst[1][size_t(i1)], mFirst[2][size_t(i2)]};
    // Without a first stage of curves the whole pipeline follows the values.
    if (!mTable) {
        apply(in, out);
        return;
    }
    float v[3];
    mRestRunner(mRest.data(), mRest.size(), in, v);
    finish(v, out);
}

void PipelineStages::applyAtEach(const int (*at)[3], float (*out)[3], int count) const {
    if (!(mTable && mRest.size() == 2 && mRest[0].kind == Step::Matrix && mRest[1].kind == Step::Curves)) {
        for (int j = 0; j < count; j++)
            applyAt(at[j][0], at[j][1], at[j][2], out[j]);
        return;
    }
    const Step& curves = mRest[1];
    constexpr int kAtOnce = 64;
    float mid[3][kAtOnce], done[3][kAtOnce];
    for (int first = 0; first < count; first += kAtOnce) {
        const int n = std::min(kAtOnce, count - first);
        for (int j = 0; j < n; j++) {
            const int* a = at[first + j];
            const float in[3] = {mFirst[0][size_t(a[0])], mFirst[1][size_t(a[1])], mFirst[2][size_t(a[2])]};
            float v[3];
            multiply(mRest[0], in, v);
            for (int c = 0; c < 3; c++)
                mid[c][j] = v[c];
        }
        // Each channel as the curves step works it out.
        for (size_t c = 0; c < 3; c++) {
            if (const float* results = curves.results[c]) {
                for (int j = 0; j < n; j++)
                    done[c][j] = results[SampledCurve::lookup(mid[c][j])];
            } else if (curves.parametric[c]) {
                curves.parametric[c]->each(mid[c], done[c], n);
            } else {
                for (int j = 0; j < n; j++)
                    done[c][j] = cmsEvalToneCurveFloat(curves.curves[c], mid[c][j]);
            }
        }
        for (int j = 0; j < n; j++) {
            const float v[3] = {done[0][j], done[1][j], done[2][j]};
            finish(v, out[first + j]);
        }
    }
}

void PipelineStages::applyAlong(const int* i0s, int count, int i1, int i2, float (*out)[3]) const {
    // A matrix and sampled curves after the first stage: the matrix's products of the
    // row's fixed channels are the same doubles for every colour of the row, each row of
    // it summed in multiply's order, and each result looked up as the curves step does.
    if (mTable && mRest.size() == 2 && mRest[0].kind == Step::Matrix && mRest[1].kind == Step::Curves &&
        mRest[1].results[0] && mRest[1].results[1] && mRest[1].results[2]) {
        const Step& m = mRest[0];
        const Step& curves = mRest[1];
        const double x1 = mFirst[1][size_t(i1)], x2 = mFirst[2][size_t(i2)];
        const double p1[3] = {x1 * m.matrix[1], x1 * m.matrix[4], x1 * m.matrix[7]};
        const double p2[3] = {x2 * m.matrix[2], x2 * m.matrix[5], x2 * m.matrix[8]};
        for (int j = 0; j < count; j++) {
            const float x0 = mFirst[0][size_t(i0s[j])];
            float v[3];
            for (int r = 0; r < 3; r++) {
                double t = 0;
                t += x0 * m.matrix[3 * r];
                t += p1[r];
                t += p2[r];
                if (m.hasOffset)
                    t += m.offset[r];
                v[r] = curves.results[size_t(r)][SampledCurve::lookup(float(t))];
            }
            finish(v, out[j]);
        }
        return;
    }
    // Any other steps kStageLanes colours at a time in lanes, as applyAt takes them.
    using stagelanes::kStageLanes;
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        stagelanes::Lanes v[3];
        for (int j = 0; j < kStageLanes; j++) {
            v[0][j] = mFirst[0][size_t(i0s[first + std::min(j, n - 1)])];
            v[1][j] = mFirst[1][size_t(i1)];
            v[2][j] = mFirst[2][size_t(i2)];
        }
        if (mTable) {
            runLanes(mRest.data(), mRest.size(), v, n);
            finishLanes(v, n);
        } else {
            applyLanes(v, n);
        }
        for (int j = 0; j < n; j++)
            for (int c = 0; c < 3; c++)
                out[first + j][c] = v[c][j];
    }
}

bool PipelineStages::endsInLookups() const {
    const Steps& steps = mTable ? mRest : mWhole;
    return mValid && !mXyzIn && !steps.empty() && steps.back().kind == Step::Table16 && steps.back().along[0];
}

void PipelineStages::lookupWordsAt(int i0, int i1, int i2, uint16_t words[3]) const {
    const Steps& steps = mTable ? mRest : mWhole;
    const float in[3] = {mFirst[0][size_t(i0)], mFirst[1][size_t(i1)], mFirst[2][size_t(i2)]};
    float v[3];
    // A conversion from RGB to the generic XYZ profile has its matrix alone before the
    // table.
    if (steps.size() == 2 && steps[0].kind == Step::Matrix)
        multiply(steps[0], in, v);
    else
        runSteps(steps.data(), steps.size() - 1, in, v);
    for (int c = 0; c < 3; c++)
        words[c] = SampledCurve::lookup(v[c]);
}

void PipelineStages::lookupWordsAlong(int i1, int i2, int count, uint16_t* const words[3], const int* along) const {
    const Steps& steps = mTable ? mRest : mWhole;
    if (steps.size() == 2 && steps[0].kind == Step::Matrix) {
        // The matrix's row c alone, its products summed in multiply's order: the products
        // of the row's fixed channels are the same doubles for every colour of the row.
        // The first partial sums, 0 + x0 * row[0], are the same for every row.
        const Step& m = steps[0];
        for (int c = 0; c < 3; c++) {
            if (!words[c])
                continue;
            const double* row = m.matrix + 3 * c;
            const double* starts = mRowStarts[size_t(c)].data();
            const double p1 = mFirst[1][size_t(i1)] * row[1], p2 = mFirst[2][size_t(i2)] * row[2];
            const double offset = m.hasOffset ? m.offset[c] : 0.0;
            for (int i = 0; i < count; i++) {
                double t = starts[along ? along[i] : i];
                t += p1;
                t += p2;
                if (m.hasOffset)
                    t += offset;
                words[c][i] = uint16_t(SampledCurve::lookup(float(t)));
            }
        }
        return;
    }
    // lookupWordsAt's steps kStageLanes colours at a time in lanes, once for all the
    // outputs asked for.
    using stagelanes::kStageLanes;
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        stagelanes::Lanes v[3];
        for (int j = 0; j < kStageLanes; j++) {
            const int i = first + std::min(j, n - 1);
            v[0][j] = mFirst[0][size_t(along ? along[i] : i)];
            v[1][j] = mFirst[1][size_t(i1)];
            v[2][j] = mFirst[2][size_t(i2)];
        }
        runLanes(steps.data(), steps.size() - 1, v, n);
        for (int c = 0; c < 3; c++) {
            if (!words[c])
                continue;
            uint32_t at[kStageLanes];
            stagelanes::lookups(v[c], at);
            for (int j = 0; j < n; j++)
                words[c][first + j] = uint16_t(at[j]);
        }
    }
}

// Where the matrix alone comes before the table, each product of a channel's value rises
// or falls with the value, and each rounded sum (in lookupWordsAlong's order) rises with
// each product, as does the word a sum is looked up at: the least and the greatest word
// come from the sums of the least and of the greatest products over the values, which the
// values' own corners give.
bool PipelineStages::lookupWordRange(int c, uint16_t& least, uint16_t& greatest) const {
    const Steps& steps = mTable ? mRest : mWhole;
    if (!mValid || steps.size() != 2 || steps[0].kind != Step::Matrix)
        return false;
    const Step& m = steps[0];
    const double* row = m.matrix + 3 * c;
    double low[3], high[3];
    for (size_t j = 0; j < 3; j++) {
        if (mFirst[j].empty())
            return false;
        low[j] = HUGE_VAL;
        high[j] = -HUGE_VAL;
        for (float x : mFirst[j]) {
            const double p = x * row[j];
            if (!std::isfinite(p))
                return false;
            low[j] = std::min(low[j], p);
            high[j] = std::max(high[j], p);
        }
    }
    auto wordOf = [&](const double p[3]) {
        double t = 0;
        t += p[0];
        t += p[1];
        t += p[2];
        if (m.hasOffset)
            t += m.offset[c];
        return uint16_t(SampledCurve::lookup(float(t)));
    };
    least = wordOf(low);
    greatest = wordOf(high);
    return true;
}

float PipelineStages::lookedUp(int c, uint16_t word) const {
    const Steps& steps = mTable ? mRest : mWhole;
    const float v[3] = {steps.back().along[size_t(c)]->results[word], 0, 0};
    float out[3];
    finish(v, out);
    return out[0];
}

// Samples across each channel's values (or across the unit cube: its corners, edges and
// faces in quarters, and colours scattered inside it), each beside other values of the
// other channels, against the module itself, which converts them all in one call (each
// colour as it converts it alone). The module's own evaluation is most of what making
// the stages costs; a stage worked out wrongly here shows across the cube, and the
// tests hold every kind of stage to the module over many thousand colours.
bool PipelineStages::matchesModule(const IccCmm& cmm) const {
    std::vector<std::array<float, 3>> in, got;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++)
            for (int k = 0; k <= 4; k++)
                in.push_back({i / 4.0f, j / 4.0f, k / 4.0f});
    uint32_t state = 0x9e3779b9u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * 0x1p-24f;
    };
    for (int i = 0; i < 64; i++) {
        const float x = next(), y = next(), z = next();
        in.push_back({x, y, z});
    }
    for (const auto& colour : in) {
        got.emplace_back();
        apply(colour.data(), got.back().data());
    }
    const int n = int(std::min({mValues[0].size(), mValues[1].size(), mValues[2].size()}));
    const int stride = std::max(1, n / 512);
    for (int i = 0; i < n; i += stride) {
        for (int shift = 0; shift < 3; shift++) {
            const int idx[3] = {i, int((i * 7LL + 1 + 13 * shift) % n), int((i * 31LL + 11 * shift) % n)};
            const int at[3] = {idx[shift % 3], idx[(shift + 1) % 3], idx[(shift + 2) % 3]};
            in.push_back({mValues[0][size_t(at[0])], mValues[1][size_t(at[1])], mValues[2][size_t(at[2])]});
            got.emplace_back();
            applyAt(at[0], at[1], at[2], got.back().data());
        }
    }
    std::vector<std::array<float, 3>> expected(in.size());
    return cmm.Apply(expected.data()->data(), in.data()->data(), unsigned(in.size())) == icCmmStatOk &&
           std::memcmp(expected.data(), got.data(), got.size() * sizeof got[0]) == 0;
}

}   // namespace trelmo
