#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/colour/ColourTypes.h"
#include "engine/icc/IccCmm.h"
#include "engine/icc/PipelineStages.h"
#include "engine/icc/tsk_ColorMatchIF.h"
#include "engine/icc/tsk_GamutCheckerIF.h"
#include "engine/image/tsk_ColorImageIF.h"

class tsk_GamutChecker final : public tsk_GamutCheckerIF {
public:
    // expectedChecks: about how many colours the caller will check (see PipelineStages). A
    // checker is made for many (a gamut survey alone makes some 50,000 checks); a caller
    // that checks only a few colours says so.
    static constexpr long kManyChecks = 65536;
    tsk_GamutChecker(const tsk_ColorProfileIF& profile, double threshold, long expectedChecks = kManyChecks);

    bool isInited() const override { return mMatchA && mMatchB; }
    bool isInGamut(const LabColor& color) const override;
    bool isInGamut(const double* Lab) const override;
    bool isInGamut(double L, double a, double b) const override;
    QVector<bool> isInGamut(const QVector<LabColor>& colors) const override;
    void isInGamut(const QVector<LabColor>& colors, QVector<bool>& results) const override;
    // The CIE76 difference between a colour and its round trip through the profile, which
    // isInGamut compares with the threshold; infinite where the colour cannot be converted.
    // It is difference(L, a, b, back) for what the colour's encoding comes back as.
    double deltaE(double L, double a, double b) const;
    // What a colour in the 16-bit encoding (encodeLab) comes back as from the profile's
    // device space, decoded (decodeLab); false where it cannot be converted. Colours of the
    // same encoding come back alike: a caller with many such colours asks once for them all.
    bool comesBackAs(const uint16_t lab[3], LabColor& back) const;
    // comesBackAs for count colours: back[j] and converted[j] for lab[j], several colours
    // at a time where the profile's conversions are worked out stage by stage.
    void comeBackAs(const uint16_t (*lab)[3], int count, LabColor* back, bool* converted) const;
    // The same for colours given channel by channel (the words L[j], a[j], b[j]), what came
    // back decoded into backL, backA and backB, all in lanes; false, and nothing written,
    // where the profile's conversions are not worked out stage by stage (comesBackAs then
    // answers colour by colour, through the images).
    bool comeBackAsLanes(const uint16_t* L, const uint16_t* a, const uint16_t* b, int count, double* backL,
                         double* backA, double* backB) const;
    // isInGamut for count colours (L[j], a[j], b[j]) into held[j], each answer isInGamut's:
    // their round trips go in lanes where the profile's conversions are worked out stage
    // by stage (comeBackAsLanes), else colour by colour.
    void holdEach(const double* L, const double* a, const double* b, int count, bool* held) const;
    // The same for colours in single precision, held[j] for colours[j] (isInGamut of the
    // colour's doubles), or for the colour L[j], a[j], b[j].
    void holdEach(const LABCol* colours, int count, bool* held) const;
    void holdEach(const float* L, const float* a, const float* b, int count, bool* held) const;
    // The least x whose square root is at least the bound (positive and finite): for any
    // x, sqrt(x) >= bound exactly where x >= squareFrom(bound), the root rising with x.
    static double squareFrom(double bound);
    // The CIE76 difference between a colour and what came back for it.
    static double difference(double L, double a, double b, const LabColor& back) {
        return std::sqrt((L - back.L) * (L - back.L) + (a - back.a) * (a - back.a) + (b - back.b) * (b - back.b));
    }
    double threshDeltaE() const override { return mThreshold; }
    void setThreshDeltaE(double threshold) override;

    void init();
    void clear();

    // The 16-bit L*a*b* encoding of the checker's images. It is the one the transform
    // worlds decode (L / 100 and (a + 128) / 255 of the full range), so a colour sent
    // through a neutral transform comes back as itself. Each word depends on its own
    // coordinate alone.
    static void encodeLab(double L, double a, double b, uint16_t out[3]);
    static void decodeLab(const uint16_t in[3], double* L, double* a, double* b);

private:
    // lab through the profile's device space and back, sample for sample as the image
    // path converts it.
    bool roundTrip(const uint16_t lab[3], uint16_t back[3]) const;
    // Makes mThroughDevice where the two conversions take it.
    void throughDevice();

    std::unique_ptr<tsk_ColorProfileIF> mLab;
    std::unique_ptr<tsk_ColorProfileIF> mProfile;
    double mThreshold;
    // squareFrom(mThreshold) where the threshold is positive and finite.
    double mSquareBelow = 0;
    long mExpectedChecks = 0;
    std::unique_ptr<tsk_ColorMatchIF> mMatchA;
    std::unique_ptr<tsk_ColorMatchIF> mMatchB;
    // Whether colours can come back through the images: both matches built their worlds
    // (a match that has none would try again at every conversion, from every thread at
    // once), and the device space is the RGB of the images.
    bool mImagesConvert = false;
    // The two worlds' modules, for the direct one-colour path; none where the image path
    // is needed.
    const IccCmm* mToDevice = nullptr;
    const IccCmm* mFromDevice = nullptr;
    // The same two modules' pipelines without their transforms' formats; none where they
    // do not give the modules' results.
    std::unique_ptr<trelmo::PipelineStages> mToDeviceStages;
    std::unique_ptr<trelmo::PipelineStages> mFromDeviceStages;
    // Where a display's curves end the first and start the second: for each place the
    // first looks its curve up at, the second curve's result for the first's word there
    // (one read for two in a row); channels of the same curves share theirs.
    std::array<std::shared_ptr<const std::vector<float>>, 3> mThroughDevice;
    // Where each conversion goes through one 3D table, channel by channel around it (a
    // display of 3D tables), the round trip as words: each L*a*b* word's word into the
    // first table, each of its output words' word into the second (through the device's
    // 16-bit colour between the two conversions), and each of the second's output words'
    // L*a*b* word back (PipelineStages::throughTable), each map a word longer than it maps.
    struct WordsThrough {
        const trelmo::Table16Interpolation* first = nullptr;
        const trelmo::Table16Interpolation* second = nullptr;
        std::array<trelmo::UnclearedVector<uint16_t>, 3> in, between, out;
    };
    std::unique_ptr<const WordsThrough> mWordsThrough;
    void wordsThrough();
    // comeBackAsLanes's round trip of kStageLanes colours' words in place (n of them
    // colours, the rest repeating the last): through the tables of words where the
    // checker has them, else through the stages.
    void lanesComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const;
    void wordsComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const;
    void stagesComeBack(uint16_t (*words)[trelmo::stagelanes::kStageLanes], int n) const;
    // holdEach's answers for count colours, kStageLanes at a time, the doubles of each
    // set of lanes written by lanes(first, n, in) (the lanes past the n colours from
    // first repeating the last); false where the round trips do not go in lanes.
    template <typename Lanes>
    bool holdInLanes(int count, bool* held, Lanes lanes) const;
    // holdEach for colours given channel by channel, in doubles or floats.
    template <typename Channel>
    void holdChannels(const Channel* L, const Channel* a, const Channel* b, int count, bool* held) const;
};
