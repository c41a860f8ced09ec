// A calibration object of each kind, saved as its display's profile, is rebuilt by a
// fresh tracker: the kind, the target white, the ramp counts, their time stamps and
// the curve name all come back from the profile's private block.
#include "plugins/calibration/math/ColourMaths.h"
#include "plugins/calibration/model/MacTime.h"
#include "plugins/calibration/profile/CMSSupport.h"
#include "plugins/calibration/tracker/GammaTracker.h"
#include "plugins/calibration/variants/CCalG.h"
#include "plugins/calibration/variants/CCalGB.h"
#include "plugins/calibration/variants/CCalRGB.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>

using namespace curvant;

namespace {

// One row of the test: how to build an object of the kind, and how to recognise it again through a
// base pointer. The name is kept as a bare pointer, so it must outlive the row, as a string
// literal does.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Gamma>()> make;
    std::function<bool(const Gamma*)> isKind;
};

template <typename T>
Kind kindOf(const char* name)
{
    return {name, [] { return std::make_unique<T>(); },
            [](const Gamma* g) { return dynamic_cast<const T*>(g) != nullptr; }};
}

// A ramp of `count` entries (black first) in fixed point, each channel rising.
std::array<CMFixedXYZColor, 64> ramp(int count, double scale)
{
    // The array starts zeroed and entries past count stay zero. count must lie between 2 and 64,
    // because the step divides by count - 1 and the array has 64 places.
    std::array<CMFixedXYZColor, 64> out{};
    for (int i = 0; i < count; ++i) {
        // The 0.2 keeps the black entry above zero. With 9 entries and a scale of 40, entry 4 is
        // 40 * 4 / 8 + 0.2 = 20.2 and the last is 40.2.
        const double v = scale * i / (count - 1) + 0.2;
        out[i] = X2FixedXYZ({v * 0.95, v, v * 1.09});
    }
    return out;
}

class SaveRestore : public testhost::VirtualWorldTest {};

} // namespace

TEST_F(SaveRestore, EveryKindComesBackFromItsProfile)
{
    const int64_t stamps[4] = {1700000000, 1700000600, 1700001200, 1700001800};
    // Four time stamps of 12 bytes each, packed without a gap: stamp k starts at 12 * k. Copying
    // 12 bytes from c_str() needs a text of at least 11 characters, whose terminator is then the
    // twelfth byte.
    char names[48];
    for (int k = 0; k < 4; ++k)
        std::memcpy(names + 12 * k, TimeStampText(stamps[k]).c_str(), 12);
    // In the order red, green, blue, grey. Grey has a different length, so exchanging its count
    // with a colour's would show.
    const int counts[4] = {9, 9, 9, 17};
    const auto red = ramp(counts[0], 40.0), green = ramp(counts[1], 70.0), blue = ramp(counts[2], 15.0),
               grey = ramp(counts[3], 120.0);

    for (const Kind& kind : {kindOf<CCalG>("grey ramp"), kindOf<CCalGB>("grey balance"),
                             kindOf<CCalRGB>("per channel")}) {
        SCOPED_TRACE(kind.name);
        auto saved = kind.make();
        ASSERT_EQ(saved->CreateDefault(), 0);
        saved->SetCorrectedPhosphors({41.2, 21.3, 1.9}, {35.8, 71.5, 11.9}, {18.0, 7.2, 95.0});
        saved->SetCorrectedBlack({0.2, 0.21, 0.25});
        saved->SetCorrectedWhite({95.0, 100.0, 108.9});
        saved->SetTargetWhitePoint(int16_t(5500));
        ASSERT_EQ(saved->SetRawUncorrected(names, counts, red.data(), green.data(), blue.data(), grey.data()), 0);
        const std::string curveName = std::string("Round trip ") + kind.name;
        saved->SetCurveName(curveName.c_str());
        ASSERT_EQ(SaveProfileToDisk(saved.get(), curveName + ".icc", 1, true), 0);

        // Built only after the save, so that Initialize finds the new profile. The saved object
        // stays alive as the reference for the comparisons below.
        GammaTracker tracker;
        ASSERT_EQ(tracker.Initialize(), 0);
        Gamma* restored = tracker.GetGammaObject(0);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->GetDisplayDescriptor().GetDeviceUUIDString(), main_.uuid);
        // The cast would also accept a class derived from the expected one; comparing the type
        // numbers as well closes that gap.
        EXPECT_TRUE(kind.isKind(restored));
        EXPECT_EQ(restored->GetCalType(), saved->GetCalType());
        EXPECT_EQ(restored->GetTargetKelvin(), 5500);
        int r = 0, g = 0, b = 0, k = 0;
        restored->GetRawValCounts(&r, &g, &b, &k);
        EXPECT_EQ(r, counts[0]);
        EXPECT_EQ(g, counts[1]);
        EXPECT_EQ(b, counts[2]);
        EXPECT_EQ(k, counts[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(restored->GetRawTimeStamp(i), saved->GetRawTimeStamp(i)) << i;
        // Without this, stamps lost on both sides would compare equal as zeros.
        EXPECT_NE(saved->GetRawTimeStamp(0), 0u);
        EXPECT_EQ(restored->GetCurveName(), curveName);
    }
}
