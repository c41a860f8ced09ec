// The display tracker over a virtual world of two displays whose profiles are given
// by a fake private-block reader.

#include "../model/ModelFixture.h"

#include "plugins/calibration/model/Services.h"
#include "plugins/calibration/tracker/GammaTracker.h"
#include "plugins/calibration/util/FixedPoint.h"
#include "plugins/calibration/variants/CCalGB.h"
#include "plugins/calibration/variants/CCalRGB.h"

#include <map>

using namespace curvant;
using namespace curvant::testing;

namespace {

// Builds the smallest block the tests need: a version, the byte-order mark (1 for little-endian, 2
// for big-endian) and the calibration type. The mark is stored big-endian on any host, so it can
// be read before the order of the rest is known, while the type is in host order.
PrivateBlockRead blockOfType(int32_t type, uint32_t version = 5)
{
    PrivateBlockRead read;
    read.version = version;
    storeBE32(read.block.bytes + privblock::kByteOrder, hostIsLittleEndian() ? 1 : 2);
    storeHost<int32_t>(read.block.bytes + privblock::kCalType, type);
    return read;
}

// Replaces the profile reader by a lookup in the map, keyed by display UUID. A test fills the map
// before it calls Initialize; a display without an entry counts as having no usable profile.
class Tracker : public VirtualWorldTest {
protected:
    void SetUp() override
    {
        VirtualWorldTest::SetUp();
        for (const auto& d : displays->activeDisplays())
            uuids.push_back(d.uuid);
        // The tests index uuids[1] without a check of their own.
        ASSERT_GE(uuids.size(), 2u);
        // The reader captures this fixture, so TearDown must take it out again before the fixture
        // dies.
        SetProfileBlockReader([this](const std::string& uuid, PrivateBlockRead* block) -> int32_t {
            const auto found = profiles.find(uuid);
            if (found == profiles.end())
                return kVTIProfileNotUsable;
            *block = found->second;
            return 0;
        });
    }
    void TearDown() override
    {
        // Removed before the base class tears down its world, the reverse of the order in SetUp.
        SetProfileBlockReader({});
        VirtualWorldTest::TearDown();
    }
    std::vector<std::string> uuids;
    std::map<std::string, PrivateBlockRead> profiles;
};

} // namespace

TEST_F(Tracker, OneObjectPerDisplayOfTheProfilesType)
{
    // The two displays get different types, so an object built for the wrong display would fail
    // the casts below.
    profiles[uuids[0]] = blockOfType(3);
    profiles[uuids[1]] = blockOfType(1);
    GammaTracker tracker;
    EXPECT_EQ(tracker.Initialize(), 0);
    ASSERT_EQ(tracker.GetCount(), 2);
    EXPECT_NE(dynamic_cast<CCalRGB*>(tracker.GetGammaObject(0)), nullptr);
    EXPECT_NE(dynamic_cast<CCalG*>(tracker.GetGammaObject(1)), nullptr);
    EXPECT_EQ(tracker.GetCurrentGammaIndex(), 0);
    EXPECT_EQ(tracker.GetGammaObject(0)->GetDisplayDescriptor().GetDeviceUUIDString(), uuids[0]);
    EXPECT_EQ(tracker.GetGammaObject(1)->GetDisplayDescriptor().GetDisplayIndex(), 1u);
    // An index equal to the count gives null.
    EXPECT_EQ(tracker.GetGammaObject(2), nullptr);
}

TEST_F(Tracker, ProfilesWithoutAUsableTypeGiveGreyBalance)
{
    struct Case { bool hasProfile; PrivateBlockRead block; } cases[] = {
        {false, {}},                   // no profile at all
        {true, PrivateBlockRead{}},    // a factory profile without private data
        {true, blockOfType(3, 2)},     // a block too old to trust
        {true, blockOfType(0)},        // no calibration type
        {true, blockOfType(7)},        // not a type at all
    };
    for (const auto& c : cases) {
        // Each case starts from an empty map, or the block of the case before would still be
        // found. The second display has no entry in any case.
        profiles.clear();
        if (c.hasProfile)
            profiles[uuids[0]] = c.block;
        GammaTracker tracker;
        tracker.Initialize();
        EXPECT_NE(dynamic_cast<CCalGB*>(tracker.GetGammaObject(0)), nullptr) << c.block.version;
    }
}

TEST(TrackerNames, MakersOwnDisplays)
{
    // The names end in a number such as "-1", and the match must hold in spite of it.
    for (const char* name : {"iMac-1", "Apple Studio Display-2", "COLOR LCD-1", "Cinema HD-1"})
        EXPECT_TRUE(IsAppleDisplayName(name)) << name;
    EXPECT_FALSE(IsAppleDisplayName("Quello Q27-1"));
}

TEST_F(Tracker, WalkingSelectingReplacingAndDeleting)
{
    GammaTracker tracker;
    tracker.Initialize();
    Gamma* first = tracker.GetFirstGammaObject();
    Gamma* second = tracker.GetNextGammaObject(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tracker.GetNextGammaObject(second), nullptr);
    EXPECT_EQ(tracker.GetNextGammaObject(nullptr), nullptr);

    // An index one past the end is ignored, and the current one stays 0. The setter takes either
    // an index or an object.
    tracker.SetCurrentGammaObject(tracker.GetCount());
    EXPECT_EQ(tracker.GetCurrentGammaIndex(), 0);
    tracker.SetCurrentGammaObject(second);
    EXPECT_EQ(tracker.GetCurrentGammaIndex(), 1);

    // Set on the old object only, so finding both values on the replacement shows that they were
    // carried over.
    second->SetTargetWhitePoint(static_cast<int16_t>(5000));
    second->mHasBrightness = 1;
    // From here the tracker returns the replacement in slot 1, and the old pointer is not used
    // again.
    Gamma* replaced = tracker.ReplaceCurrent(kGTCalRGB);
    ASSERT_NE(dynamic_cast<CCalRGB*>(replaced), nullptr);
    EXPECT_EQ(tracker.GetGammaObject(1), replaced);
    EXPECT_EQ(replaced->GetCalType(), kGTCalRGB);
    EXPECT_EQ(replaced->GetTargetKelvin(), 5000);
    EXPECT_EQ(replaced->mHasBrightness, 1);
    EXPECT_EQ(replaced->GetDisplayDescriptor().GetDeviceUUIDString(), uuids[1]);
    // An unknown type gives null and leaves the current object in place: the same pointer is still
    // found after the deletion below.
    EXPECT_EQ(tracker.ReplaceCurrent(9), nullptr);

    // Deleting slot 0 moves the later object down by one. The current index follows from 1 to 0,
    // so it still selects the same object.
    tracker.DeleteGammaObject(first);
    EXPECT_EQ(tracker.GetCount(), 1);
    EXPECT_EQ(tracker.GetGammaObject(0), replaced);
    EXPECT_EQ(tracker.GetGammaObject(1), nullptr);
    EXPECT_EQ(tracker.GetCurrentGammaIndex(), 0);
}

TEST(TrackerCapacity, HoldsAtMost64Displays)
{
    // Declared before the tracker and therefore destroyed after it, because the release callback
    // keeps a reference to this counter.
    int released = 0;
    GammaTracker tracker(
        [](int type, void** instance) {
            // Held as a Gamma pointer before it turns into void*, so that the cast back in the
            // release callback names the same type.
            Gamma* g = NewCalibrationObject(type);
            *instance = g;
            return g;
        },
        [&released](void* instance) {
            ++released;
            delete static_cast<Gamma*>(instance);
        });
    for (int i = 0; i < GammaTracker::kMaxDisplays; ++i) {
        void* instance = nullptr;
        Gamma* g = tracker.NewGammaObj(kGTCalGB, &instance);
        ASSERT_TRUE(tracker.AddGammaObject(g, instance, 0));
    }
    void* instance = nullptr;
    Gamma* extra = tracker.NewGammaObj(kGTCalG, &instance);
    // A refused object is released by the tracker through the callback, which the count of 1
    // shows. The caller must not delete it as well.
    EXPECT_FALSE(tracker.AddGammaObject(extra, instance, 1));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(tracker.GetCount(), 64);
    EXPECT_EQ(tracker.GetGammaObject(64), nullptr);
}
