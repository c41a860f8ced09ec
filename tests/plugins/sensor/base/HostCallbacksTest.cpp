/*
 * Checks how the callback functions of the plug-in reach the host that loaded it. The fixture
 * registers host classes built from the plain functions below and passes the runtime to
 * setHostServices; each test then picks the object given to setHostObject. Calls leave their
 * traces in two globals that outlive a test, so these are cleared before use. Without a host
 * object, or without the method asked for, the getters fall back to fixed defaults.
 */
#include "plugins/sensor/base/HostCallbacks.h"

#include "platform/plugin/PluginHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace probex;

namespace {

// A host-callback class with a few of the methods a host may offer.
struct Recorded {
    std::vector<std::string> calls;
} gRecorded;

// Answers through the ByRef second argument, not the result value. Neither 1020300 nor -777 equals
// the default -666, so an answer cannot be taken for a fallback.
void getIntegerVal(qplugin::Instance*, qplugin::Value* args, int, qplugin::Value&)
{
    args[1].setInteger(args[0].asInteger() == 0 ? 1020300 : -777);
}

// Writes for ID 3 only; for other IDs the argument keeps what the caller put there.
void getStringVal(qplugin::Instance*, qplugin::Value* args, int, qplugin::Value&)
{
    if (args[0].asInteger() == 3)
        args[1].setString("three");
}

void displayStrError(qplugin::Instance*, qplugin::Value* args, int, qplugin::Value&)
{
    gRecorded.calls.push_back("str " + std::to_string(args[0].asInteger()) + " " + std::to_string(args[1].asInteger())
                              + " [" + args[2].asString() + "] " + std::to_string(args[3].asInteger()));
}

// Records message and file alone, so error number and line are not checked on this path.
void displayError(qplugin::Instance*, qplugin::Value* args, int, qplugin::Value&)
{
    gRecorded.calls.push_back("msg " + args[0].asString() + " [" + args[2].asString() + "]");
}

class ProbexHostCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRecorded.calls.clear();
        qplugin::ClassDecl host;
        host.name = "TestHost";
        host.methods = {
            {"GetIntegerVal_( ID As Integer, ByRef val As Integer )", getIntegerVal},
            {"GetStringVal_( ID As Integer, ByRef val As String )", getStringVal},
            {"DisplayStrError_( ID As Integer, err As Integer, file As String, line As Integer, fatal As Integer, "
             "infoID As Integer )",
             displayStrError},
            {"DisplayError_( message As String, err As Integer, file As String, line As Integer, fatal As Integer, "
             "infoID As Integer )",
             displayError},
        };
        ASSERT_EQ(runtime.registerClass(host), qplugin::kOk);
        // A class without methods: its object is a valid host that offers nothing.
        qplugin::ClassDecl empty;
        empty.name = "EmptyHost";
        ASSERT_EQ(runtime.registerClass(empty), qplugin::kOk);
        setHostServices(&runtime);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the callbacks are
        // disconnected while the runtime still exists.
        setHostObject(nullptr);
        setHostServices(nullptr);
    }
    qplugin::Runtime runtime;
};

} // namespace

TEST_F(ProbexHostCallbacks, DefaultsWithoutHostObject)
{
    EXPECT_EQ(HqA_GetPrefsVal(1), -999);
    EXPECT_EQ(HqA_GetIntegerVal(0), -666);
    EXPECT_EQ(HqA_GetStringVal(3), "");
    DisplayStrError(21, 5, "QuelloE", 10, 0, 0); // nothing to call: nothing happens
    EXPECT_TRUE(gRecorded.calls.empty());
}

TEST_F(ProbexHostCallbacks, HostMethodsAnswerAndMissingOnesDefault)
{
    qplugin::ObjectRef host = runtime.newInstance("TestHost");
    setHostObject(host.get());
    EXPECT_EQ(HqA_GetIntegerVal(0), 1020300);
    EXPECT_EQ(HqA_GetIntegerVal(4), -777);
    EXPECT_EQ(HqA_GetPrefsVal(1), -999); // this host has no GetPrefsVal_
    EXPECT_STREQ(GetStringC(3), "three");
    EXPECT_STREQ(GetStringC(18), ""); // left untouched: the empty placeholder

    DisplayStrError(21, 0x20009, "QuelloE", 42, 0, 0);
    DisplayError("lost", 1, nullptr, 7, 0, 0);
    EXPECT_EQ(gRecorded.calls, (std::vector<std::string>{"str 21 131081 [QuelloE] 42", "msg lost []"}));
}

TEST_F(ProbexHostCallbacks, LaterHostObjectReplacesEarlier)
{
    qplugin::ObjectRef first = runtime.newInstance("TestHost");
    qplugin::ObjectRef second = runtime.newInstance("EmptyHost");
    setHostObject(first.get());
    EXPECT_EQ(HqA_GetIntegerVal(0), 1020300);
    // The second object has no methods, so falling back to -666 shows that nothing bound for the
    // first is still used.
    setHostObject(second.get());
    EXPECT_EQ(HqA_GetIntegerVal(0), -666);
}

namespace {

std::vector<std::string> gBoxes;

void hostMsgBox(qplugin::Instance*, qplugin::Value* args, int, qplugin::Value& result)
{
    gBoxes.push_back(args[0].asString() + "|" + std::to_string(args[1].asInteger()) + "|" + args[2].asString());
    result.setInteger(1);
}

} // namespace

TEST_F(ProbexHostCallbacks, DisplayErrorXXXShowsThroughTheHostsMessageBox)
{
    gBoxes.clear();
    DisplayErrorXXX("before", 1, "Unit", 1, 0, 0); // no MsgBox registered yet: nothing
    EXPECT_TRUE(gBoxes.empty());
    // Registered after a call has already missed it, so the lookup must not remember the earlier
    // miss.
    ASSERT_EQ(runtime.registerGlobalMethod({"Host", kHostMsgBox, hostMsgBox}), qplugin::kOk);
    struct Case {
        const char* message;
        uint32_t err;
        const char* file;
        int32_t line;
        const char* shown;
    };
    // The error appears as a signed decimal and as eight hex digits, so uint32_t(-1) reads "-1
    // (FFFFFFFF)". A full stop follows the message even when that is empty, and a null file shows
    // as nothing.
    const Case cases[] = {
        {"Sensor busy", 0x20009, "CQuelloR", 42, "err=131081 (00020009), file=CQuelloR, line=42. Sensor busy.|64|"},
        {"", uint32_t(-1), nullptr, 0, "err=-1 (FFFFFFFF), file=, line=0. .|64|"},
    };
    for (const Case& c : cases)
        DisplayErrorXXX(c.message, c.err, c.file, c.line, 1, 9);
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[0], cases[0].shown);
    EXPECT_EQ(gBoxes[1], cases[1].shown);
}

TEST_F(ProbexHostCallbacks, DisplayStrErrorXXXReportsTheHostsTextThroughTheHostObject)
{
    gBoxes.clear();
    ASSERT_EQ(runtime.registerGlobalMethod({"Host", kHostMsgBox, hostMsgBox}), qplugin::kOk);
    qplugin::ObjectRef host = runtime.newInstance("TestHost");
    setHostObject(host.get());
    // ID 3 becomes "three" through GetStringVal_, then goes to DisplayError_. The box is
    // registered too, so an empty gBoxes shows that the host object is preferred.
    DisplayStrErrorXXX(3, 7, "QuelloM", 12, 0, 0);
    EXPECT_EQ(gRecorded.calls, std::vector<std::string>{"msg three [QuelloM]"});
    EXPECT_TRUE(gBoxes.empty()) << "the text goes to the host object's DisplayError_, not the box";
}
