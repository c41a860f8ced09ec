/*
 * Checks App's last-resort error handler: it shows the error in a message box, then, if the
 * shareInformation setting is on, writes an XML report and sends it, and at the end quits with
 * status 1. The fixture replaces the box and the sending with recorders, and the base fixture
 * records the quit requests, so a test reads the whole course from those lists. Most tests call
 * the handler directly; the last one reaches it through an exception thrown in the event loop.
 */
#include "ShellFixture.h"

#include "shared/settings/PreferencesUtils.h"
#include "shared/settings/XmlPreferences.h"
#include "shared/ui/Application.h"
#include "shared/ui/MessageBox.h"
#include "analysis/state/TextCatalogue.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTimer>

namespace {

class UnhandledErrorTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        globals::gNewPrefs = std::make_shared<XmlPreferences>(
            globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder(), CONSTs::IDS_PrefsFileName());
        // The private world is shared by the whole suite, so a report left by an earlier test
        // would still be there and spoil the check that nothing was written.
        QDir(shareFolder()).removeRecursively();
        App::sendErrorReport = [this](const QString& file) { sent << file; };
    }
    void TearDown() override
    {
        // The recorder captures this fixture and must be gone before the fixture is.
        App::sendErrorReport = nullptr;
        ShellTest::TearDown();
    }

    static QString shareFolder()
    {
        // Built from the same company and application names as the store in SetUp, so both lie in
        // one preferences folder.
        return QDir(PreferencesUtils::GetFolderItemForPreferencesFolder(
                        globals::kCompanyName, globals::GetApplicationNameForTarselPrefsFolder()))
            .filePath("ShareInfo");
    }

    // Runs the handler with the message box recorded.
    bool report(qui::RuntimeException& error)
    {
        // In place only for this call. It answers OK at once, so no real box opens and waits for a
        // user.
        qui::ScopedMsgBoxHandler record([this](const QString& text, int buttons, const QString&) {
            shown << text;
            shownButtons.push_back(buttons);
            return qui::kMsgOK;
        });
        return App::Event_UnhandledException(error);
    }

    // One entry for each box, in step with shownButtons when report() is used; the last test's own
    // recorder fills only this list.
    QStringList shown;
    std::vector<int> shownButtons;
    QStringList sent;
};

TEST_F(UnhandledErrorTest, ReportTextOfABareExceptionEndsWithStackAndALineEnd)
{
    globals::gNewPrefs->SetValue("shareInformation", QString("False"), true);
    qui::NilObjectException bare("", 0);
    EXPECT_TRUE(report(bare));
    ASSERT_EQ(shown.size(), 1);
    // Empty parts keep their labels, and with no stack the text ends in the line end after
    // "Stack". With a stack, as in the next test, nothing follows the last entry.
    EXPECT_EQ(shown[0], "App.UnhandledException\nNilObjectException\nError = 0\nMessage = \n\nStack\n");
    EXPECT_EQ(shownButtons, std::vector<int>{0}) << "a plain box with OK only";
    EXPECT_EQ(quits, (std::vector<int>{0, 1})) << "DoQuit, then the failure's own exit status";
    EXPECT_TRUE(App::fQuitting);
}

TEST_F(UnhandledErrorTest, ReportTextListsTheStackTopFirst)
{
    globals::gNewPrefs->SetValue("shareInformation", QString("False"), true);
    qui::OutOfBoundsException error("index 3", 0);
    // Replaces the 0 given to the constructor, so the box reads -42.
    error.setErrorNumber(-42);
    // The outermost call comes first here; the report turns the order round, so wndMain.FillList
    // heads its list.
    error.setStack({"App.Event_Open", "wndMain.Event_Open", "wndMain.FillList"});
    report(error);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "App.UnhandledException\nOutOfBoundsException\nError = -42\nMessage = index 3\n\nStack\n"
                        "wndMain.FillList\nwndMain.Event_Open\nApp.Event_Open");
}

TEST_F(UnhandledErrorTest, SharingOnWritesTheReportWithTheFilledMessageAndSendsIt)
{
    globals::gNewPrefs->SetValue("shareInformation", QString("True"), true);
    // The empty message matters: the file gets "UnhandledException" in its place, while the box
    // text stays as thrown.
    qui::XMLException error("", 7);
    error.setStack({"ShareInfo.Run"});
    report(error);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("\nMessage = \n")) << "the box shows the empty message";
    const QString file = QDir(shareFolder()).filePath("ReportTarsel.xml");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(sent, QStringList{file});
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QDomDocument record;
    ASSERT_TRUE(record.setContent(&in));
    const QDomElement root = record.documentElement();
    EXPECT_EQ(root.firstChildElement("ErrorMessage").text(), "UnhandledException");
    EXPECT_EQ(root.firstChildElement("ErrorNumber").text(), "7");
    EXPECT_EQ(root.firstChildElement("ErrorPlace").text(), "App.UnhandledException");
    EXPECT_EQ(root.firstChildElement("ErrorType").text(), "XMLException");
    EXPECT_EQ(root.firstChildElement("StackDump").text(), "ShareInfo.Run");
    EXPECT_EQ(quits, (std::vector<int>{0, 1}));
}

TEST_F(UnhandledErrorTest, SharingOffWritesAndSendsNothing)
{
    // Written in lower case here and as "False" elsewhere; both switch sharing off.
    globals::gNewPrefs->SetValue("shareInformation", QString("false"), true);
    qui::RuntimeException error("boom", 3);
    report(error);
    // Not even the folder may appear, which SetUp removed beforehand.
    EXPECT_FALSE(QDir(shareFolder()).exists());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(error.message(), "boom");
}

TEST_F(UnhandledErrorTest, FailureInsideTheReportStillQuits)
{
    globals::gNewPrefs.reset(); // the settings look-up fails after the box
    qui::RuntimeException error("early", 0);
    EXPECT_TRUE(report(error));
    // One box only: the failure that follows it must not raise a second.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(quits, (std::vector<int>{0, 1}));
}

TEST_F(UnhandledErrorTest, ExceptionFromAnEventHandlerEndsInTheReport)
{
    globals::gNewPrefs->SetValue("shareInformation", QString("False"), true);
    // Routes exceptions that escape an event handler to App, as report() is not used here.
    auto previous = qui::Application::setUnhandledExceptionHook(
        [](qui::RuntimeException& e) { return App::Event_UnhandledException(e); });
    qui::ScopedMsgBoxHandler record([this](const QString& text, int, const QString&) {
        shown << text;
        return qui::kMsgOK;
    });
    // A zero timer fires only once events are processed, so the throw happens inside the event
    // loop and not in the test body.
    QTimer::singleShot(0, [] {
        // Names the running handler for the stack; it is the single entry expected in the report.
        QUELLO_FRAME("wndMain.cmdBeginTests_Action");
        throw qui::NilObjectException("no display");
    });
    testsupport::WindowDriver::processEvents();
    // Put back before the checks, because a failing ASSERT_EQ leaves the test at once and would
    // skip it.
    qui::Application::setUnhandledExceptionHook(std::move(previous));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "App.UnhandledException\nNilObjectException\nError = 0\nMessage = no display\n\nStack\n"
                        "wndMain.cmdBeginTests_Action");
    EXPECT_EQ(quits, (std::vector<int>{0, 1}));
}

} // namespace
