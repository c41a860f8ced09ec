#include "engine/icc/tsk_GamutChecker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/icc/tsk_ColorMatch.h"
#include "engine/icc/tsk_ColorWorld.h"
#include "engine/image/tsk_ColorImage.h"

namespace {

// From how many checks on a checker's tables of words pay.
constexpr long kWordsFrom = 4096;

// The nearest word, halves away from zero, held within the words' range; NaN gives 0.
// Below zero that is always 0. From zero on, floor(v + 0.5) reaches 65535 exactly where
// v + 0.5 does, and below it the conversion's truncation of the positive v + 0.5 is its
// floor: the same words as rounding first and holding the result in range.
uint16_t encode16(double v) {
    if (!(v >= 0))
        return 0;
    const double x = v + 0.5;
    return x >= 65535 ? 65535 : uint16_t(x);
}

// Colours first to first + n - 1, given channel by channel, in kStageLanes lanes of each
// channel, the lanes past the last colour repeating it.
template <typename From, typename To>
void lanesOf(const From* L, const From* a, const From* b, int first, int n, To (*out)[trelmo::stagelanes::kStageLanes]) {
    if (n == trelmo::stagelanes::kStageLanes) {
        for (int j = 0; j < n; j++) {
            out[0][j] = L[first + j];
            out[1][j] = a[first + j];
            out[2][j] = b[first + j];
        }
        return;
    }
    for (int j = 0; j < trelmo::stagelanes::kStageLanes; j++) {
        const int at = first + std::min(j, n - 1);
        out[0][j] = L[at];
        out[1][j] = a[at];
        out[2][j] = b[at];
    }
}

// The answers of n colours, bit j of within for colour j, as bools: four at a time from
// a table of each four bits' bytes.
void heldOf(unsigned within, int n, bool* held) {
    static constexpr auto kBytes = [] {
        std::array<std::array<bool, 4>, 16> bytes{};
        for (unsigned bits = 0; bits < 16; bits++)
            for (unsigned j = 0; j < 4; j++)
                bytes[bits][j] = (bits >> j & 1) != 0;
        return bytes;
    }();
    int j = 0;
    for (; j + 4 <= n; j += 4)
        std::memcpy(held + j, kBytes[within >> j & 15].data(), 4);
    for (; j < n; j++)
        held[j] = (within >> j & 1) != 0;
}

// The images a check converts through: L*a*b* and RGB, 16 bits a channel. A profile of
// another device space than RGB has nothing come back through them.
std::unique_ptr<tsk_ColorImageIF> image16(tsk_ColorProfileIF::eColorSpace space, int w = 1, int h = 1) {
    return std::unique_ptr<tsk_ColorImageIF>(tsk_ColorImageIF::createColorImage(w, h, space, 16, 3, 0, false));
}

}   // namespace

tsk_GamutCheckerIF* tsk_GamutCheckerIF::createGamutChecker(const tsk_ColorProfileIF& profile,
                                                           double threshold) {
    return new tsk_GamutChecker(profile, threshold);
}

tsk_GamutChecker::tsk_GamutChecker(const tsk_ColorProfileIF& profile, double threshold,
                                   long expectedChecks)
    : mLab(tsk_ColorProfileIF::createLabProfile()),
      mProfile(tsk_ColorProfileIF::createProfile(profile)),
      mThreshold(threshold >= 0 ? threshold : c_defaultDeltaE), mExpectedChecks(expectedChecks) {
    setThreshDeltaE(mThreshold);
    init();
}

void tsk_GamutChecker::init() {
    if (!mLab || !mProfile)
        return;
    const auto bp = tsk_ColorMatchIF::c_blackPointComp_auto;
    mMatchA.reset(tsk_ColorMatchIF::createColorMatch(
        *mLab, *mProfile, tsk_ColorWorldIF::intentRelativeColorimetric, bp, bp));
    mMatchB.reset(tsk_ColorMatchIF::createColorMatch(
        *mProfile, *mLab, tsk_ColorWorldIF::intentRelativeColorimetric, bp, bp));
    // Both worlds are built here, once: the checks then only read them, from any thread.
    // A camera profile converts through its own stage first and keeps the image path, as
    // does a profile of another space than RGB, which the RGB image refuses.
    mImagesConvert = mProfile->isDCP() || mProfile->dataColorSpace() == tsk_ColorProfileIF::csRGB;
    for (const auto* m : {mMatchA.get(), mMatchB.get()}) {
        auto* built = dynamic_cast<const tsk_ColorMatch*>(m);
        mImagesConvert = mImagesConvert && built && built->world();
    }
    mToDevice = mFromDevice = nullptr;
    if (!mProfile->isDCP() && mProfile->dataColorSpace() == tsk_ColorProfileIF::csRGB) {
        auto cmmOf = [](const std::unique_ptr<tsk_ColorMatchIF>& match) -> const IccCmm* {
            auto* m = dynamic_cast<const tsk_ColorMatch*>(match.get());
            auto* w = m ? dynamic_cast<const tsk_ColorWorld_MAX*>(m->world()) : nullptr;
            return w ? w->cmm() : nullptr;
        };
        mToDevice = cmmOf(mMatchA);
        mFromDevice = cmmOf(mMatchB);
        if (!mToDevice || !mFromDevice || mToDevice->inputChannels() != 3 ||
            mToDevice->outputChannels() != 3 || mFromDevice->inputChannels() != 3 ||
            mFromDevice->outputChannels() != 3)
            mToDevice = mFromDevice = nullptr;
    }
    mToDeviceStages.reset();
    mFromDeviceStages.reset();
    if (mToDevice) {
        auto to = std::make_unique<trelmo::PipelineStages>(mToDevice, nullptr, mExpectedChecks);
        auto from = std::make_unique<trelmo::PipelineStages>(mFromDevice, nullptr, mExpectedChecks);
        if (to->isValid() && from->isValid()) {
            mToDeviceStages = std::move(to);
            mFromDeviceStages = std::move(from);
        }
    }
    throughDevice();
    wordsThrough();
}

void tsk_GamutChecker::wordsThrough() {
    mWordsThrough.reset();
    // Its tables cost what a few thousand checks through the stages cost.
    if (!mToDeviceStages || mExpectedChecks < kWordsFrom)
        return;
    auto to = mToDeviceStages->throughTable();
    auto from = to ? mFromDeviceStages->throughTable() : std::nullopt;
    if (!from)
        return;
    auto made = std::make_unique<WordsThrough>();
    made->first = to->table;
    made->second = from->table;
    // Between the two, each output word of the first table's word into the second: the
    // first's words out in place, each read as the second's input.
    for (size_t c = 0; c < 3; c++) {
        made->in[c] = std::move(to->in[c]);
        made->between[c] = std::move(to->out[c]);
        made->out[c] = std::move(from->out[c]);
        uint16_t* between = made->between[c].data();
        const uint16_t* fromIn = from->in[c].data();
        for (size_t o = 0; o < 65536; o++)
            between[o] = fromIn[between[o]];
    }
    mWordsThrough = std::move(made);
}

void tsk_GamutChecker::throughDevice() {
    mThroughDevice = {};
    if (!mToDeviceStages || !mToDeviceStages->endsInCurveWords() || !mFromDeviceStages->startsWithCurveWords())
        return;
    for (int c = 0; c < 3; c++) {
        const uint16_t* words = mToDeviceStages->curveWords(c);
        const float* results = mFromDeviceStages->curveResults(c);
        if (c > 0 && words == mToDeviceStages->curveWords(c - 1) && results == mFromDeviceStages->curveResults(c - 1)) {
            mThroughDevice[size_t(c)] = mThroughDevice[size_t(c - 1)];
            continue;
        }
        auto through = std::make_shared<std::vector<float>>(65536);
        for (size_t w = 0; w < 65536; w++)
            (*through)[w] = results[words[w]];
        mThroughDevice[size_t(c)] = std::move(through);
    }
}

void tsk_GamutChecker::clear() {
    mToDevice = mFromDevice = nullptr;
    mThroughDevice = {};
    mWordsThrough.reset();
    mToDeviceStages.reset();
    mFromDeviceStages.reset();
    mMatchA.reset();
    mMatchB.reset();
    mImagesConvert = false;
}

void tsk_GamutChecker::setThreshDeltaE(double threshold) {
    if (threshold >= 0)
        mThreshold = threshold;
    mSquareBelow = mThreshold > 0 && std::isfinite(mThreshold) ? squareFrom(mThreshold) : 0;
}

void tsk_GamutChecker::encodeLab(double L, double a, double b, uint16_t out[3]) {
    out[0] = encode16(L / 100.0 * 65535.0);
    out[1] = encode16((a + 128.0) / 255.0 * 65535.0);
    out[2] = encode16((b + 128.0) / 255.0 * 65535.0);
}

void tsk_GamutChecker::decodeLab(const uint16_t in[3], double* L, double* a, double* b) {
    *L = in[0] / 65535.0 * 100.0;
    *a = in[1] / 65535.0 * 255.0 - 128.0;
    *b = in[2] / 65535.0 * 255.0 - 128.0;
}

bool tsk_GamutChecker::isInGamut(const LabColor& color) const {
    return isInGamut(color.L, color.a, color.b);
}

bool tsk_GamutChecker::isInGamut(const double* Lab) const {
    return Lab && isInGamut(Lab[0], Lab[1], Lab[2]);
}

bool tsk_GamutChecker::roundTrip(const uint16_t lab[3], uint16_t back[3]) const {
    // The samples the image path would hold between its two conversions: the device
    // colour and the colour back in L*a*b*, each as 16 bits. Each sample is read as the
    // module reads it (fromWord), by a product instead of a division where the stages
    // take it (wordValue gives the same floats).
    float in[3], out[3];
    if (mToDeviceStages) {
        for (int k = 0; k < 3; k++)
            in[k] = trelmo::PipelineStages::wordValue(lab[k]);
        // Between a display's curves the device colour goes as the curves' own words:
        // toWord gives each word back from its float (the float lies within 2^-24 of it
        // relatively, far less than the half a word rounding allows).
        if (mThroughDevice[0]) {
            unsigned at[3];
            mToDeviceStages->applyToCurveLookups(in, at);
            const float through[3] = {(*mThroughDevice[0])[at[0]], (*mThroughDevice[1])[at[1]],
                                      (*mThroughDevice[2])[at[2]]};
            mFromDeviceStages->applyFromCurveResults(through, out);
            for (int k = 0; k < 3; k++)
                back[k] = tsk_ColorWorld_MAX::toWord(out[k]);
            return true;
        }
        mToDeviceStages->apply(in, out);
        for (int k = 0; k < 3; k++)
            in[k] = trelmo::PipelineStages::wordValue(tsk_ColorWorld_MAX::toWord(out[k]));
        mFromDeviceStages->apply(in, out);
        for (int k = 0; k < 3; k++)
            back[k] = tsk_ColorWorld_MAX::toWord(out[k]);
        return true;
    }
    for (int k = 0; k < 3; k++)
        in[k] = tsk_ColorWorld_MAX::fromWord(lab[k]);
    if (mToDevice->Apply(out, in, 1) != icCmmStatOk)
        return false;
    for (int k = 0; k < 3; k++)
        in[k] = tsk_ColorWorld_MAX::fromWord(tsk_ColorWorld_MAX::toWord(out[k]));
    if (mFromDevice->Apply(out, in, 1) != icCmmStatOk)
        return false;
    for (int k = 0; k < 3; k++)
        back[k] = tsk_ColorWorld_MAX::toWord(out[k]);
    return true;
}

bool tsk_GamutChecker::isInGamut(double L, double a, double b) const {
    return mThreshold > deltaE(L, a, b);
}

double tsk_GamutChecker::deltaE(double L, double a, double b) const {
    uint16_t enc[3];
    encodeLab(L, a, b, enc);
    LabColor back;
    return comesBackAs(enc, back) ? difference(L, a, b, back) : std::numeric_limits<double>::infinity();
}

bool tsk_GamutChecker::comesBackAs(const uint16_t lab[3], LabColor& back) const {
    if (!isInited())
        return false;
    uint16_t words[3];
    if (mToDevice) {
        if (!roundTrip(lab, words))
            return false;
    } else {
        if (!mImagesConvert)
            return false;
        // Each check converts through images of its own: checks on several threads (the
        // export's survey) share nothing they write.
        const std::unique_ptr<tsk_ColorImageIF> labImage = image16(tsk_ColorProfileIF::csLab);
        const std::unique_ptr<tsk_ColorImageIF> device = image16(tsk_ColorProfileIF::csRGB);
        for (int k = 0; k < 3; k++)
            writeWord(labImage->data(0, 0, k), lab[k]);
        if (!mMatchA->matchImage(*labImage, *device, nullptr) || !mMatchB->matchImage(*device, *labImage, nullptr))
            return false;
        for (int k = 0; k < 3; k++)
            words[k] = readWord(labImage->data(0, 0, k));
    }
    decodeLab(words, &back.L, &back.a, &back.b);
    return true;
}

void tsk_GamutChecker::comeBackAs(const uint16_t (*lab)[3], int count, LabColor* back, bool* converted) const {
    if (!isInited() || !mToDeviceStages) {
        for (int j = 0; j < count; j++)
            converted[j] = comesBackAs(lab[j], back[j]);
        return;
    }
    // Channel by channel, a run of colours at a time.
    constexpr int kAtOnce = 64;
    for (int first = 0; first < count; first += kAtOnce) {
        const int n = std::min(kAtOnce, count - first);
        uint16_t L[kAtOnce], a[kAtOnce], b[kAtOnce];
        double backL[kAtOnce], backA[kAtOnce], backB[kAtOnce];
        for (int j = 0; j < n; j++) {
            L[j] = lab[first + j][0];
            a[j] = lab[first + j][1];
            b[j] = lab[first + j][2];
        }
        comeBackAsLanes(L, a, b, n, backL, backA, backB);
        for (int j = 0; j < n; j++) {
            back[first + j] = LabColor{backL[j], backA[j], backB[j]};
            converted[first + j] = true;
        }
    }
}

bool tsk_GamutChecker::comeBackAsLanes(const uint16_t* L, const uint16_t* a, const uint16_t* b, int count,
                                       double* backL, double* backA, double* backB) const {
    using trelmo::stagelanes::kStageLanes;
    if (!isInited() || !mToDeviceStages)
        return false;
    // roundTrip's steps for kStageLanes colours at a time; the lanes past the last colour
    // repeat it.
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        uint16_t words[3][kStageLanes];
        lanesOf(L, a, b, first, n, words);
        lanesComeBack(words, n);
        double decoded[3][kStageLanes];
        trelmo::stagelanes::decodeLab(words[0], words[1], words[2], decoded[0], decoded[1], decoded[2]);
        std::copy(decoded[0], decoded[0] + n, backL + first);
        std::copy(decoded[1], decoded[1] + n, backA + first);
        std::copy(decoded[2], decoded[2] + n, backB + first);
    }
    return true;
}

void tsk_GamutChecker::lanesComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const {
    if (mWordsThrough)
        wordsComeBack(words, n);
    else
        stagesComeBack(words, n);
}

void tsk_GamutChecker::wordsComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const {
    // Through the two tables and the maps around them, in whole sets of eight lanes.
    const WordsThrough& w = *mWordsThrough;
    const uint16_t* const inMap[3] = {w.in[0].data(), w.in[1].data(), w.in[2].data()};
    const uint16_t* const betweenMap[3] = {w.between[0].data(), w.between[1].data(), w.between[2].data()};
    const uint16_t* const outMap[3] = {w.out[0].data(), w.out[1].data(), w.out[2].data()};
    uint16_t mid[3][trelmo::stagelanes::kStageLanes];
    const uint16_t* const lab[3] = {words[0], words[1], words[2]};
    uint16_t* const mids[3] = {mid[0], mid[1], mid[2]};
    uint16_t* const backs[3] = {words[0], words[1], words[2]};
    const int lanes = (n + 7) & ~7;
    w.first->eachThrough(lab, inMap, betweenMap, mids, lanes);
    w.second->eachThrough(mids, nullptr, outMap, backs, lanes);
}

void tsk_GamutChecker::stagesComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const {
    trelmo::stagelanes::Lanes v[3];
    for (int k = 0; k < 3; k++)
        trelmo::stagelanes::fromWords(words[k], v[k]);
    if (mThroughDevice[0]) {
        uint32_t at[3][trelmo::stagelanes::kStageLanes];
        mToDeviceStages->applyToCurveLookupsLanes(v, at, n);
        for (int k = 0; k < 3; k++) {
            const float* through = mThroughDevice[size_t(k)]->data();
            for (int j = 0; j < trelmo::stagelanes::kStageLanes; j++)
                v[k][j] = through[at[k][j]];
        }
        mFromDeviceStages->applyFromCurveResultsLanes(v, n);
    } else {
        mToDeviceStages->applyLanes(v, n);
        for (int k = 0; k < 3; k++) {
            trelmo::stagelanes::toWords(v[k], words[k]);
            trelmo::stagelanes::fromWords(words[k], v[k]);
        }
        mFromDeviceStages->applyLanes(v, n);
    }
    for (int k = 0; k < 3; k++)
        trelmo::stagelanes::toWords(v[k], words[k]);
}

double tsk_GamutChecker::squareFrom(double bound) {
    double x = bound * bound;
    while (std::sqrt(x) < bound)
        x = std::nextafter(x, HUGE_VAL);
    while (x > 0 && std::sqrt(std::nextafter(x, 0.0)) >= bound)
        x = std::nextafter(x, 0.0);
    return x;
}

template <typename Lanes>
bool tsk_GamutChecker::holdInLanes(int count, bool* held, Lanes lanes) const {
    // isInGamut compares the threshold with the root of the difference's square: where
    // the threshold is positive and finite, the square alone with squareFrom's bound.
    if (!(mThreshold > 0 && std::isfinite(mThreshold)) || !isInited() || !mToDeviceStages)
        return false;
    const double below = mSquareBelow;
    using trelmo::stagelanes::kStageLanes;
    // comeBackAsLanes's round trip, the words going straight from their encoding.
    for (int first = 0; first < count; first += kStageLanes) {
        const int n = std::min(kStageLanes, count - first);
        double in[3][kStageLanes];
        lanes(first, n, in);
        uint16_t words[3][kStageLanes];
        trelmo::stagelanes::encodeLab(in[0], in[1], in[2], words[0], words[1], words[2]);
        lanesComeBack(words, n);
        // difference's square, in its order, from the decoded words.
        const unsigned within =
            trelmo::stagelanes::labWithin(in[0], in[1], in[2], words[0], words[1], words[2], below);
        heldOf(within, n, held + first);
    }
    return true;
}

template <typename Channel>
void tsk_GamutChecker::holdChannels(const Channel* L, const Channel* a, const Channel* b, int count, bool* held) const {
    const bool inLanes = holdInLanes(count, held, [&](int first, int n, double (*in)[trelmo::stagelanes::kStageLanes]) {
        lanesOf(L, a, b, first, n, in);
    });
    if (!inLanes)
        for (int j = 0; j < count; j++)
            held[j] = isInGamut(L[j], a[j], b[j]);
}

void tsk_GamutChecker::holdEach(const double* L, const double* a, const double* b, int count, bool* held) const {
    holdChannels(L, a, b, count, held);
}

void tsk_GamutChecker::holdEach(const LABCol* colours, int count, bool* held) const {
    const bool inLanes = holdInLanes(count, held, [&](int first, int n, double (*in)[trelmo::stagelanes::kStageLanes]) {
        for (int j = 0; j < trelmo::stagelanes::kStageLanes; j++) {
            const LABCol& c = colours[first + std::min(j, n - 1)];
            in[0][j] = c.L;
            in[1][j] = c.a;
            in[2][j] = c.b;
        }
    });
    if (!inLanes)
        for (int j = 0; j < count; j++)
            held[j] = isInGamut(colours[j].L, colours[j].a, colours[j].b);
}

void tsk_GamutChecker::holdEach(const float* L, const float* a, const float* b, int count, bool* held) const {
    holdChannels(L, a, b, count, held);
}

QVector<bool> tsk_GamutChecker::isInGamut(const QVector<LabColor>& colors) const {
    QVector<bool> results(colors.size(), false);
    isInGamut(colors, results);
    return results;
}

void tsk_GamutChecker::isInGamut(const QVector<LabColor>& colors, QVector<bool>& results) const {
    if (!mMatchA || !mMatchB)
        return;
    const int n = int(std::min(colors.size(), results.size()));
    if (mToDevice) {
        results.detach();
        for (int i = 0; i < n; i++)
            results[i] = isInGamut(colors[i].L, colors[i].a, colors[i].b);
        return;
    }
    if (!mImagesConvert)
        return;
    const int w = std::max(1, int(std::ceil(std::sqrt(double(n)))));
    const int h = (n + w - 1) / w;
    std::unique_ptr<tsk_ColorImageIF> lab = image16(tsk_ColorProfileIF::csLab, w, h);
    std::unique_ptr<tsk_ColorImageIF> device = image16(tsk_ColorProfileIF::csRGB, w, h);
    if (n == 0)
        return;
    for (int i = 0; i < w * h; i++) {
        uint16_t enc[3] = {0, 32768, 32768};
        if (i < n)
            encodeLab(colors[i].L, colors[i].a, colors[i].b, enc);
        else
            encodeLab(0, 0, 0, enc);
        for (int k = 0; k < 3; k++)
            writeWord(lab->data(i / w, i % w, k), enc[k]);
    }
    if (!mMatchA->matchImage(*lab, *device, nullptr) || !mMatchB->matchImage(*device, *lab, nullptr))
        return;
    results.detach();
    for (int i = 0; i < n; i++) {
        uint16_t enc[3];
        for (int k = 0; k < 3; k++)
            enc[k] = readWord(lab->data(i / w, i % w, k));
        LabColor back;
        decodeLab(enc, &back.L, &back.a, &back.b);
        const LabColor& c = colors[i];
        results[i] = mThreshold > difference(c.L, c.a, c.b, back);
    }
}
