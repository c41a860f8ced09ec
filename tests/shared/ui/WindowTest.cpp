/*
 * Checks how windows open, answer keys, paint, move and close, with a driver playing the user's
 * part. Most tests build one small dialog whose event overrides record what reached them, then
 * compare those records with the window's state. Modal tests must register their answers before
 * ShowModal, because that call does not return until the dialog is hidden. Two further window
 * classes cover instances made on first reference. The last test turns on the driver itself and
 * captures the failures it reports.
 */
#include "shared/ui/LayoutFont.h"
#include "shared/ui/Controls.h"
#include "shared/ui/Window.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

using testsupport::WindowDriver;

// A small dialog with the usual OK / Cancel pair, recording what happened.
class wndSample : public qui::Window {
public:
    explicit wndSample(qui::WindowKind kind = qui::WindowKind::MovableModal) : Window("wndSample", kind)
    {
        setContentSize(300, 120);
        mText = qui::addLabel(this, "lblText", {10, 10, 280, 40}, "Question?", {.pointSize = 13}, true);
        mOK = qui::addButton(this, "cmdOK", {200, 90, 90, 20}, "OK");
        mCancel = qui::addButton(this, "cmdCancel", {100, 90, 90, 20}, "Cancel");
        mHidden = qui::addCheckBox(this, "chkHidden", {10, 90, 20, 20}, "", {.visible = false});
        // Hiding the dialog is what ends ShowModal, so each button stores its answer first and
        // then hides. An answer left empty means that neither button was pressed.
        QObject::connect(mOK, &QPushButton::clicked, [this] { answer = "OK"; hide(); });
        QObject::connect(mCancel, &QPushButton::clicked, [this] { answer = "Cancel"; hide(); });
        setDefaultButton(mOK);
        setCancelButton(mCancel);
    }

    QString answer;
    QStringList keys;
    bool takeKeys = false;
    bool refuseClose = false;
    int opens = 0;
    int paints = 0;
    bool paintedWhilePaintingFlag = false;
    QLabel* mText;
    QPushButton* mOK;
    QPushButton* mCancel;
    QCheckBox* mHidden;

protected:
    void Event_Open() override { ++opens; }
    bool Event_KeyDown(const QString& key) override
    {
        keys << key;
        // The key is recorded whether or not it is taken. Returning true keeps Return from going
        // on to the default button.
        return takeKeys;
    }
    bool Event_CancelClose() override { return refuseClose; }
    void Event_Paint(QPainter&) override
    {
        ++paints;
        // The flag has to be sampled here, because it is false again once painting is over.
        paintedWhilePaintingFlag = qui::isPainting();
    }
};

class wndSingle : public qui::Window, public qui::ImplicitInstance<wndSingle> {
public:
    wndSingle() : Window("wndSingle", qui::WindowKind::Document) { setContentSize(200, 100); }
};

class wndQuiet : public qui::Window, public qui::ImplicitInstance<wndQuiet> {
public:
    wndQuiet() : Window("wndQuiet", qui::WindowKind::Floating) {}
    // Asks for an instance that is made but not shown; wndSingle has no such function and appears
    // at its first reference.
    static bool initiallyVisible() { return false; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ensureApplication(); }
    // Lets queued work run before the next test, such as the destruction of an implicit instance
    // that was just closed.
    void TearDown() override { WindowDriver::processEvents(); }
};

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem)
{
    wndSample w;
    w.show();
    testsupport::Window view(&w);
    EXPECT_EQ(view.geometryOf("lblText"), QRect(10, 10, 280, 40));
    EXPECT_EQ(view.geometryOf("cmdOK"), QRect(200, 90, 90, 20));
    EXPECT_EQ(qui::layoutPoints(view.font("lblText")), 13);
    EXPECT_TRUE(view.isShown("cmdCancel"));
    EXPECT_FALSE(view.isShown("chkHidden"));
    EXPECT_EQ(w.size(), QSize(300, 120));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "not resizable";
    // The driver refuses what a user could not do, so a test cannot pass by pressing a control
    // that is not shown. An unknown name throws the same error type.
    EXPECT_THROW(view.press("chkHidden"), testsupport::DriverError) << "a hidden control cannot be pressed";
    EXPECT_THROW(view.text("noSuchControl"), testsupport::DriverError);
}

TEST_F(WindowTest, ShowModalReturnsWhenTheDialogHidesItself)
{
    WindowDriver driver;
    wndSample w;
    driver.whenModal("wndSample", [](testsupport::Window& dialog) {
        EXPECT_TRUE(dialog.isModal());
        EXPECT_EQ(dialog.text("lblText"), "Question?");
        dialog.press("cmdCancel");
    });
    w.ShowModal();
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(w.answer, "Cancel");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.opens, 1);
}

TEST_F(WindowTest, NestedModalWindowsAreAnsweredInOrder)
{
    WindowDriver driver;
    wndSample outer;
    wndSample inner;
    // Both dialogs are built with the same name, and the driver picks the answer by object name,
    // so one has to be renamed.
    inner.setObjectName("wndInner");
    // Slots run in the order they were connected: outer has already stored its answer and hidden
    // itself when inner opens. The click is still being handled at that point, so outer.ShowModal
    // cannot return until inner is answered.
    QObject::connect(outer.mOK, &QPushButton::clicked, [&] { inner.ShowModal(); });
    driver.whenModal("wndSample", [](testsupport::Window& w) { w.press("cmdOK"); });
    driver.whenModal("wndInner", [](testsupport::Window& w) { w.press("cmdOK"); });
    outer.ShowModal();
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(inner.answer, "OK");
    EXPECT_EQ(outer.answer, "OK");
}

TEST_F(WindowTest, ReturnEnterAndEscapePressTheDefaultAndCancelButtons)
{
    struct Case {
        const char* name;
        int key;
        QString text;
        bool takeKeys;
        bool okEnabled;
        QString expectedAnswer;
        QString expectedKeyText;
    };
    // Both keys arrive with the text "\r", yet the window sees character 13 for Return and 3 for
    // Enter. In the last two rows the key is still recorded once, but no button is pressed: the
    // window took it, or the default button is disabled.
    const Case cases[] = {
        {"Return", Qt::Key_Return, "\r", false, true, "OK", QString(QChar(13))},
        {"Enter", Qt::Key_Enter, "\r", false, true, "OK", QString(QChar(3))},
        {"Escape", Qt::Key_Escape, QString(QChar(27)), false, true, "Cancel", QString(QChar(27))},
        {"window takes Return", Qt::Key_Return, "\r", true, true, "", QString(QChar(13))},
        {"default button disabled", Qt::Key_Return, "\r", false, false, "", QString(QChar(13))},
    };
    for (const Case& c : cases) {
        wndSample w;
        w.takeKeys = c.takeKeys;
        w.mOK->setEnabled(c.okEnabled);
        w.show();
        testsupport::Window view(&w);
        view.key({}, c.key, Qt::NoModifier, c.text);
        EXPECT_EQ(w.answer, c.expectedAnswer) << c.name;
        EXPECT_EQ(w.keys, QStringList{c.expectedKeyText}) << c.name;
    }
}

TEST_F(WindowTest, ReturnInATextFieldReachesTheWindow)
{
    wndSample w;
    qui::addTextField(&w, "txtName", {10, 60, 200, 22});
    w.show();
    testsupport::Window view(&w);
    view.type("txtName", "Ab");
    EXPECT_EQ(view.text("txtName"), "Ab");
    // The field has the key sent to it, but Return still ends at the window's default button
    // instead of stopping in the field.
    view.key("txtName", Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(w.answer, "OK");
}

TEST_F(WindowTest, ImplicitInstanceIsMadeOnReferenceAndDestroyedByClose)
{
    EXPECT_FALSE(wndSingle::exists());
    wndSingle& first = wndSingle::instance();
    EXPECT_TRUE(first.isVisible());
    EXPECT_EQ(&wndSingle::instance(), &first);
    // The instance is forgotten as soon as Close returns, while the object itself is checked only
    // after events have run. The guarded pointer turns null on destruction, so it can be tested
    // where the reference first could not.
    QPointer<wndSingle> guard(&first);
    EXPECT_TRUE(first.Close());
    EXPECT_FALSE(wndSingle::exists());
    WindowDriver::processEvents();
    EXPECT_TRUE(guard.isNull()) << "Close destroys an implicit instance";
    wndSingle& second = wndSingle::instance();
    EXPECT_TRUE(wndSingle::exists());
    second.Close();

    wndQuiet& quiet = wndQuiet::instance();
    EXPECT_FALSE(quiet.isVisible());
    quiet.Close();
}

TEST_F(WindowTest, CancelCloseKeepsTheWindowOpen)
{
    wndSample w(qui::WindowKind::Document);
    w.show();
    w.refuseClose = true;
    // A true result from Event_CancelClose vetoes the close: Close returns false and the window
    // stays visible. The same window closes normally once the veto is lifted.
    EXPECT_FALSE(w.Close());
    EXPECT_TRUE(w.isVisible());
    w.refuseClose = false;
    EXPECT_TRUE(w.Close());
    EXPECT_TRUE(w.isClosed());
}

TEST_F(WindowTest, BackColourIsPaintedAndPaintHandlersKnowTheyArePainting)
{
    wndSample w(qui::WindowKind::Document);
    w.setBackColor(QColor(0x12, 0x34, 0x56));
    // With the label hidden, the sampled pixel at (5, 60) shows bare background; the buttons and
    // the check box start at y = 90.
    w.mText->hide();
    w.show();
    const QImage image = w.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 60), QColor(0x12, 0x34, 0x56));
    // Showing the window may paint it as well as the grab, so the exact number of paints is left
    // open.
    EXPECT_GE(w.paints, 1);
    EXPECT_TRUE(w.paintedWhilePaintingFlag);
    EXPECT_FALSE(qui::isPainting());
}

TEST_F(WindowTest, LeftAndTopMoveTheContentArea)
{
    wndSample w(qui::WindowKind::Document);
    // Each setter must keep the other coordinate: setLeft(30) after setTop(40) gives (30, 40),
    // with the size unchanged.
    w.setTop(40);
    w.setLeft(30);
    EXPECT_EQ(w.geometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(300, 120));
}

// The driver's own failures: reported as test failures, never a hang.
TEST_F(WindowTest, DriverReportsAWindowThatNeverOpensAndUnblocksAFailingAnswer)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        WindowDriver driver;
        driver.whenModal("wndNeverShown", [](testsupport::Window&) {}, 0);
        wndSample w;
        driver.whenModal("wndSample", [](testsupport::Window& dialog) { dialog.press("cmdMissing"); });
        w.ShowModal(); // returns although the answer failed
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(driver.allAnswered());
    }
    // Checked outside the block, where failures count as real ones again. A failed expectation
    // inside it would have been captured too and would make the size 3 or more.
    ASSERT_EQ(results.size(), 2);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("wndNeverShown never opened"),
              std::string::npos);
    EXPECT_NE(std::string(results.GetTestPartResult(1).message()).find("no control cmdMissing"), std::string::npos);
}

} // namespace
