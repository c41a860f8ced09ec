/*
 * Checks that a display descriptor takes its identity, name and bounds from the display services,
 * and how it is copied, compared and named. The fixture supplies the virtual displays and the main
 * one, against which the descriptors are compared.
 */
#include "plugins/calibration/display/DisplayDescriptor.h"
#include "tests/plugins/calibration/display/VirtualWorldFixture.h"

using namespace curvant;

class Descriptors : public testhost::VirtualWorldTest {};

TEST_F(Descriptors, FilledFromTheDisplayServices)
{
    const auto displays = displays_->activeDisplays();
    ASSERT_GE(displays.size(), 2u);
    // The unit counts from 0 but the name's suffix from 1, so the first display's name ends in
    // "-1".
    for (std::size_t unit = 0; unit < displays.size(); ++unit) {
        DisplayDescriptor d;
        d.SetDisplayInformation(displays[unit].uuid, unit);
        EXPECT_EQ(d.GetCGDirectDisplayID(), displays[unit].id);
        EXPECT_EQ(d.GetDisplayDepth(), 8);
        EXPECT_EQ(d.GetDisplayName(), displays[unit].productName + "-" + std::to_string(unit + 1));
        EXPECT_EQ(d.GetSystemName(), d.GetDisplayName());
        // The rectangle holds edges, not sizes, so width and height are differences.
        const Rect b = d.GetDeviceBounds();
        EXPECT_EQ(b.left, displays[unit].bounds.x);
        EXPECT_EQ(b.right - b.left, displays[unit].bounds.width);
        EXPECT_EQ(b.bottom - b.top, displays[unit].bounds.height);
    }
    DisplayDescriptor main;
    main.CreateDefault();
    EXPECT_EQ(main.GetDeviceUUIDString(), main_.uuid);
    EXPECT_EQ(KnownDisplayForID(12345), "UNKNOWN");
    EXPECT_EQ(CGDisplayGetDisplayIDFromUUID("nope"), 0u);
}

TEST_F(Descriptors, EqualityIgnoresTheUuidButNotTheBounds)
{
    DisplayDescriptor a, b;
    a.SetDisplayInformation(main_.uuid, 0);
    b = &a; // the pointer form copies names, bounds, depth and reference number only
    EXPECT_TRUE(a.DisplayIsEqual(b));
    EXPECT_NE(a.GetDeviceUUIDString(), b.GetDeviceUUIDString());
    Rect r = b.GetDeviceBounds();
    // One pixel on one edge is enough to make the two unequal.
    r.right += 1;
    b.SetDeviceBounds(r);
    EXPECT_FALSE(a.DisplayIsEqual(b));
}

TEST_F(Descriptors, NamesAreCutWithoutSplittingCharacters)
{
    DisplayDescriptor d;
    // 254 + 4 = 258 bytes. A plain cut at 255 would keep only the first byte of a two-byte letter,
    // so the whole letter goes and 254 remain.
    std::string name(254, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two two-byte letters across the 255-byte limit
    d.SetDisplayName(name.c_str());
    EXPECT_EQ(d.GetDisplayName().size(), 254u);
    // Null leaves the earlier name in place.
    d.SetDisplayName(nullptr);
    EXPECT_EQ(d.GetDisplayName().size(), 254u);
}
