/*
 * Checks the plug-in's callback wrappers from both sides: the fallback values they return while no
 * host object is set, and the settings, texts and error reports that pass through a scripted host.
 * The scripted host answers from process-wide tables, which its scoped wrapper empties on entry
 * and on exit, so one test's data does not leak into the next.
 */
#include "plugins/calibration/host/HostCallbacks.h"
#include "tests/plugins/calibration/host/TestHost.h"

#include <gtest/gtest.h>

using namespace curvant;

TEST(HostCallbacks, DefaultsWithoutAHost)
{
    // Detaches any host first, so the result does not depend on which test ran earlier.
    HqA_SetObject(nullptr);
    EXPECT_EQ(HqA_GetPrefsVal(1), -999);
    EXPECT_EQ(HqA_GetIntegerVal(0), -666);
    EXPECT_STREQ(GetStringC(18), "");
    char name[256] = "kept";
    EXPECT_EQ(HqA_ProfileName(name), -1);
    EXPECT_STREQ(name, "kept");
    DisplayError("nobody listens", 1, nullptr, 1, 0, 0); // no crash, nothing shown
}

TEST(HostCallbacks, AHostAnswersAndReceivesReports)
{
    testhost::ScopedTestHost host;
    host.state().prefs = {{1, 1}};
    host.state().integers = {{0, 1020300}};
    host.state().strings = {{1, "Utility"}, {2, std::string(3000, 'v')}};
    EXPECT_EQ(HqA_GetPrefsVal(1), 1);
    EXPECT_EQ(HqA_GetPrefsVal(3), -999); // the host leaves the preset alone
    EXPECT_EQ(HqA_GetIntegerVal(0), 1020300);
    EXPECT_EQ(HqA_GetIntegerVal(7), -666);
    EXPECT_STREQ(GetStringC(18), "");
    char app[64];
    GetApplicationName(app, sizeof app);
    EXPECT_STREQ(app, "Utility");
    EXPECT_EQ(std::string(GetStringC(2)).size(), 2047u); // cut to the shared buffer

    // The unsigned cast turns -1333 into 4294965963; the report must show it read back as a signed
    // 32-bit value, and the null file name as an empty string.
    DisplayError("message", uint32_t(-1333), nullptr, 53, uint8_t(1), 0);
    DisplayStrError(30, 0, "unit", 7, 1, 0);
    ASSERT_EQ(host.state().reports.size(), 2u);
    EXPECT_EQ(host.state().reports[0].message, "message");
    EXPECT_EQ(host.state().reports[0].err, -1333);
    EXPECT_EQ(host.state().reports[0].file, "");
    EXPECT_EQ(host.state().reports[0].fatal, 1);
    EXPECT_EQ(host.state().reports[1].id, 30);
    EXPECT_EQ(host.state().reports[1].file, "unit");

    // A second host object takes over every later callback.
    host.state().prefs = {{1, 0}};
    // Both hosts answer from the same static tables, so the object comparison is what tells them
    // apart.
    auto second = testhost::makeTestHost(testhost::ScopedTestHost::runtime());
    HqA_SetObject(second.get());
    EXPECT_EQ(HqA_GetObject(), second.get());
    EXPECT_EQ(HqA_GetPrefsVal(1), 0);
}
