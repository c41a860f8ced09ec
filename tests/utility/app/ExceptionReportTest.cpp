// Exception reports: the message, its location codes, and the places that catch.
#include "UtilityFixture.h"

#include "shared/ui/RuntimeException.h"
#include "utility/app/ButtonPushTimer.h"

namespace utilitytest {
namespace {

using ExceptionReportTest = UtilityFixture;

TEST_F(ExceptionReportTest, MessageNamesKindNumberMessageLocationAndStack)
{
    app->fAppName = "QuelloUtility";
    // The lambda runs at once, and the two frames exist only inside it. The exception is made
    // while both are open and carries their names out, innermost first, which is why the report
    // can still list them after the lambda has returned.
    qui::NilObjectException error = [] {
        QUELLO_FRAME("UtilityApp.DoAlert");
        QUELLO_FRAME("AlertDialog.Constructor");
        qui::NilObjectException e("object is nil", 42);
        return e;
    }();
    // Module 1 and method 28 become [001:028], each padded with zeros to three digits.
    app->HandleExceptionByCode(error, 1, 28, true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unexpected error has occurred. QuelloUtility will now quit. Please report this error and "
                           "relaunch QuelloUtility.\nNilObjectException\nError = 42\nMessage = object is nil\n"
                           "[001:028]\n\nStack\nAlertDialog.Constructor\nUtilityApp.DoAlert");
    EXPECT_EQ(titles[0], Utils::GetApplicationName() + " 3.5");
    EXPECT_EQ(process.calls, std::vector<QString>{"front"}) << "brought to the front before the box";
    EXPECT_EQ(quits, std::vector<int>{1}) << "a report always ends the program, with a failure status";
}

TEST_F(ExceptionReportTest, LocationsOfEveryReportingPlace)
{
    // Three digits are a minimum width: 1234 is printed whole as [1234:005], not cut.
    const struct {
        std::int64_t module, method;
        const char* shown;
    } cases[] = {{1, 0, "[001:000]"},   {0, 280, "[000:280]"}, {1, 4, "[001:004]"},  {1, 5, "[001:005]"},
                 {1, 14, "[001:014]"},  {1, 16, "[001:016]"}, {1, 18, "[001:018]"}, {1, 25, "[001:025]"},
                 {1, 26, "[001:026]"},  {1, 27, "[001:027]"}, {1, 30, "[001:030]"}, {1, 31, "[001:031]"},
                 {10, 1, "[010:001]"},  {10, 22, "[010:022]"}, {14, 3, "[014:003]"}, {1234, 5, "[1234:005]"}};
    for (const auto& c : cases) {
        const QString text = app->ExceptionReportText(qui::OutOfBoundsException("x"), c.module, c.method);
        // Sections count from 0, so 4 is the fifth line, after the sentence, the kind, the number
        // and the message.
        EXPECT_EQ(text.section('\n', 4, 4), c.shown);
    }
}

TEST_F(ExceptionReportTest, BeforeStartUpNamesNoProgramAndEndsAtStack)
{
    // The name has not been set yet, which leaves the gaps in the sentence. A standard exception
    // is none of the program's own kinds, so it reports as UnknownException with error 0, and with
    // no frame open nothing follows "Stack".
    const QString text = app->ExceptionReportText(std::runtime_error("plain"), 0, 280);
    EXPECT_EQ(text, "Unexpected error has occurred.  will now quit. Please report this error and relaunch .\n"
                    "UnknownException\nError = 0\nMessage = plain\n[000:280]\n\nStack");
}

TEST_F(ExceptionReportTest, AFailureWhileWritingTheLogIsReportedAt028)
{
    Globals::gLogFile = true;
    app->fMyModuleNumber = 1;
    // The fault is thrown from inside LogWrite, which reports it itself and returns normally. The
    // module number set above supplies the 001 of the location.
    app->hooks.logFault = [] { throw qui::IOException("disk gone"); };
    app->LogWrite("line", false, 0, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("\n[001:028]\n")) << messages[0].toStdString();
    EXPECT_EQ(quits, std::vector<int>{1});
}

TEST_F(ExceptionReportTest, NoApplicationFolderAtStartUpIsReportedAt000000)
{
    app->hooks.programFolder = [] { return QString(); };
    // Event_Open lets the exception out, so the test hands it to Event_UnhandledException itself.
    // That path has no location of its own, hence [000:000].
    try {
        app->Event_Open();
        FAIL() << "start-up goes no further";
    } catch (const std::exception& e) {
        app->Event_UnhandledException(e);
    }
    // Guards the calls of back() below, which are undefined on an empty vector.
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().contains("NilObjectException\n")) << messages.back().toStdString();
    EXPECT_TRUE(messages.back().contains("\n[000:000]\n"));
    EXPECT_EQ(quits, std::vector<int>{1});
}

TEST_F(ExceptionReportTest, ATimerOnAWindowOfAnotherKindDoesNothing)
{
    // A timer firing on a window of another kind does nothing.
    QWidget other;
    ButtonPushTimer timer(&other, 100);
    timer.Start();
    timers.advance(100);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(timer.IsRunning()) << "fires once";
}

} // namespace
} // namespace utilitytest
