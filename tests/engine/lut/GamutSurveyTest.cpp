// The gamut survey against asking each checker and the estimate about every one of its
// colours: it asks once for colours that share an encoding and stops asking the target's
// checker once its count is settled, and must still give exactly those answers.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/icc/tsk_ColorProfile_MAX.h"
#include "engine/icc/tsk_GamutChecker.h"
#include "engine/lut/GamutEstimate.h"
#include "engine/lut/GamutSurvey.h"
#include "tests/engine/icc/EngineTestSupport.h"

using namespace enginetest;

namespace {

constexpr double kThreshold = 2.5;

// One profile with its checker and estimate, and what asking about every colour gives.
struct Surveyed {
    std::unique_ptr<tsk_ColorProfileIF> profile;
    std::unique_ptr<tsk_GamutChecker> checker;
    std::unique_ptr<trelmo::GamutEstimate> estimate;
    int inside = 0;
    double estimateError = 0;
};

class TrelmoGamutSurvey : public ::testing::Test {
protected:
    const Surveyed& of(const char* name) {
        std::unique_ptr<Surveyed>& slot = surveyed[name];
        if (slot)
            return *slot;
        slot = std::make_unique<Surveyed>();
        Surveyed& s = *slot;
        s.profile.reset(tsk_ColorProfileIF::createProfile(
            writeFile(dir, QString::fromLatin1(name), builtin(name)), false));
        EXPECT_TRUE(s.profile) << name;
        s.checker = std::make_unique<tsk_GamutChecker>(*s.profile, kThreshold);
        const auto* icc = dynamic_cast<const tsk_ColorProfile_MAX*>(s.profile.get());
        s.estimate = std::make_unique<trelmo::GamutEstimate>(icc ? icc->iccProfile() : nullptr);
        for (const auto& c : trelmo::gamutSurveyColours()) {
            const double dE = s.checker->deltaE(c.L, c.a, c.b);
            s.inside += kThreshold > dE ? 1 : 0;
            if (s.estimate->isValid()) {
                const double e = s.estimate->deltaE(c.L, c.a, c.b);
                if (std::min(e, dE) < kThreshold + 20.0)
                    s.estimateError = std::max(s.estimateError, std::fabs(e - dE));
            }
        }
        return s;
    }
    QTemporaryDir dir;
    std::map<std::string, std::unique_ptr<Surveyed>> surveyed;
};

TEST_F(TrelmoGamutSurvey, AnswersAsAskingAboutEveryColour) {
    ASSERT_EQ(trelmo::gamutSurveyColours().size(), 33u * 38u * 38u);
    struct Case {
        const char* display;
        const char* target;
        bool estimated = true;
    };
    const Case cases[] = {
        // A wider target: its count passes the display's early among the low chromas.
        {"sRGB Profile.icc", "P3D65.icc"},
        {"sRGB Profile.icc", "Rec2020-Rec1886.icc"},
        // A wider display: settled only once enough of the target's colours lie outside.
        {"Rec2020-Rec1886.icc", "sRGB Profile.icc"},
        {"AdobeRGB1998.icc", "SMPTE-C.icc"},
        // Counts a hundred or so apart, either way round.
        {"P3D65.icc", "AdobeRGB1998.icc"},
        {"AdobeRGB1998.icc", "P3D65.icc"},
        // The same primaries: equal counts, which the display holds.
        {"sRGB Profile.icc", "Rec709-Rec1886.icc"},
        {"Rec709-Rec1886.icc", "sRGB Profile.icc"},
        // Without the display's estimate.
        {"KalvexRGB.icc", "P3D65.icc", false},
        {"sRGB Profile.icc", "P3D65.icc", false},
    };
    bool equalCounts = false, wider = false, narrower = false, unestimated = false;
    for (const Case& c : cases) {
        const Surveyed& display = of(c.display);
        const Surveyed& target = of(c.target);
        equalCounts |= display.inside == target.inside;
        wider |= display.inside > target.inside;
        narrower |= display.inside < target.inside;
        const bool estimated = c.estimated && display.estimate->isValid();
        unestimated |= !estimated;
        const trelmo::GamutEstimate* estimate = estimated ? display.estimate.get() : nullptr;
        for (int workers : {1, 4}) {
            SCOPED_TRACE(std::string(c.display) + " on " + c.target + ", workers " + std::to_string(workers));
            const trelmo::GamutSurvey found =
                trelmo::surveyGamuts(*display.checker, *target.checker, estimate, workers);
            EXPECT_EQ(found.displayHoldsAsMany, display.inside >= target.inside)
                << display.inside << " inside the display, " << target.inside << " inside the target";
            EXPECT_EQ(found.estimateError, estimated ? display.estimateError : 0.0);
        }
    }
    // The table keeps the cases that matter.
    EXPECT_TRUE(equalCounts && wider && narrower && unestimated);
    EXPECT_GT(of("sRGB Profile.icc").estimateError, 0.0);
}

}   // namespace
