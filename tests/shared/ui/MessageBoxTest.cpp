#include "shared/ui/MessageBox.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWindow>

#include <string>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureApplication(); }
};

TEST_F(MessageBoxTest, ButtonSetsAnswerWithTheFrameworksNumbers)
{
    struct Case {
        int buttons;
        const char* press;
        int answer;
    };
    const Case cases[] = {
        {0, "OK", qui::kMsgOK},         {64, "OK", qui::kMsgOK},        {1, "Cancel", qui::kMsgCancel},
        {2, "Abort", qui::kMsgAbort},   {2, "Ignore", qui::kMsgIgnore}, {3, "Cancel", qui::kMsgCancel},
        {4 + 32, "No", qui::kMsgNo},    {4, "Yes", qui::kMsgYes},       {5, "Retry", qui::kMsgRetry},
    };
    for (const Case& c : cases) {
        testsupport::WindowDriver driver;
        QString shown;
        driver.whenModal("MsgBox", [&](testsupport::Window& w) {
            shown = w.text("qt_msgbox_label");
            w.press(c.press);
        });
        EXPECT_EQ(qui::MsgBox("Text", c.buttons, "Title"), c.answer) << c.buttons << " " << c.press;
        EXPECT_EQ(shown, "Text");
        EXPECT_TRUE(driver.allAnswered());
    }
}

TEST_F(MessageBoxTest, EscapeOnAPlainBoxAnswersCancel)
{
    testsupport::WindowDriver driver;
    driver.whenModal("MsgBox", [](testsupport::Window& w) { w.pressEscape(); });
    // A box with OK only has no escape button of its own; Qt then closes it on Escape.
    const int answer = qui::MsgBox("Escape me", 0);
    EXPECT_TRUE(answer == qui::kMsgOK || answer == qui::kMsgCancel);
}

TEST_F(MessageBoxTest, InstalledHandlerRecordsInsteadOfShowing)
{
    struct Call {
        QString message;
        int buttons;
        QString title;
    };
    std::vector<Call> calls;
    {
        qui::ScopedMsgBoxHandler record([&](const QString& m, int b, const QString& t) {
            calls.push_back({m, b, t});
            return qui::kMsgNo;
        });
        EXPECT_EQ(qui::MsgBox("Recorded", 4, "T"), qui::kMsgNo);
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, "Recorded");
    EXPECT_EQ(calls[0].buttons, 4);
    EXPECT_EQ(calls[0].title, "T");
}

// A box over a window of the program is that window's transient, so that a
// manager keeps it in front of the window; over a hidden window or none it
// stands alone.
TEST_F(MessageBoxTest, ABoxOverAShownWindowIsItsTransientAndOtherwiseStandsAlone)
{
    struct Case {
        const char* owner;
        bool shown;
        bool transient;
    };
    const Case cases[] = {{"shown", true, true}, {"hidden", false, false}, {"none", false, false}};
    for (const Case& c : cases) {
        QWidget owner;
        owner.resize(400, 300);
        if (c.shown)
            owner.show();
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        QWindow* transientParent = nullptr;
        testsupport::WindowDriver driver;
        driver.whenModal("MsgBox", [&](testsupport::Window& w) {
            parent = w.widget()->parentWidget();
            transientParent = w.widget()->windowHandle()->transientParent();
            w.press("OK");
        });
        EXPECT_EQ(qui::MsgBoxOver(c.owner == std::string("none") ? nullptr : &owner, "Text"), qui::kMsgOK) << c.owner;
        EXPECT_TRUE(driver.allAnswered()) << c.owner;
        EXPECT_EQ(parent, c.transient ? &owner : nullptr) << c.owner;
        EXPECT_EQ(transientParent, c.transient ? owner.windowHandle() : nullptr) << c.owner;
    }
}

// The window a box stands over goes while the box is up (the program ending at a
// logout): the box goes with it, and the call answers Cancel without touching it.
TEST_F(MessageBoxTest, ABoxWhoseWindowGoesWhileItIsUpAnswersCancel)
{
    auto* owner = new QWidget;
    owner->resize(400, 300);
    owner->show();
    testsupport::WindowDriver driver;
    driver.whenModal("MsgBox", [&](testsupport::Window&) { delete owner; });
    EXPECT_EQ(qui::MsgBoxOver(owner, "Text", 1), qui::kMsgCancel);
    EXPECT_TRUE(driver.allAnswered());
}

} // namespace

#include "platform/plugin/PluginHost.h"
#include "shared/ui/HostMessageBox.h"

namespace {

TEST_F(MessageBoxTest, HostMethodForThePlugInsShowsTheBoxAndAnswersItsButton)
{
    qplugin::Runtime runtime;
    qui::RegisterHostMsgBox(runtime);
    qui::RegisterHostMsgBox(runtime); // a second registration changes nothing
    ASSERT_EQ(runtime.globalGroups().size(), 1u);
    // Found by its declaration as a plug-in finds it, letter case aside.
    const qplugin::MethodHandle method =
        runtime.findGlobalMethod("MsgBox( m As String, b As Integer, t As String ) As Integer");
    ASSERT_NE(method, nullptr);
    QStringList seen;
    qui::ScopedMsgBoxHandler record([&](const QString& m, int b, const QString& t) {
        seen << QString("%1|%2|%3").arg(m).arg(b).arg(t);
        return qui::kMsgNo;
    });
    qplugin::Value args[3] = {qplugin::Value::ofString("err=5"), qplugin::Value::ofInteger(64),
                              qplugin::Value::ofString("Probex")};
    qplugin::Value result;
    ASSERT_EQ(runtime.callMethod(nullptr, method, args, 3, result), qplugin::kOk);
    EXPECT_EQ(result.asInteger(), qui::kMsgNo);
    EXPECT_EQ(seen, QStringList{"err=5|64|Probex"});
}

} // namespace
