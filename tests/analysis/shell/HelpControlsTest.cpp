/*
 * Checks that the two help-aware controls report an entering mouse first to the installed watcher
 * and then to their own handler, and otherwise act like plain controls. The fixture puts both into
 * a container inside a named window and installs a watcher that writes to a shared list. Handlers
 * set by the tests write to the same list, so its order is the order of the calls.
 */
#include "ShellFixture.h"

#include "analysis/shell/HelpControls.h"

namespace {

class HelpControlsTest : public ShellTest {
protected:
    HelpControlsTest()
    {
        window.setObjectName("wndHelpHolder");
        auto* frame = new QWidget(&window); // a container between window and control
        frame->setGeometry(0, 0, 300, 200);
        rect = new HelpRectangle(frame);
        rect->setObjectName("GamutRect");
        rect->setGeometry(10, 10, 100, 50);
        popup = new HelpPopupMenu(frame);
        popup->setObjectName("cmbDisplay");
        popup->setGeometry(10, 80, 150, 22);
        popup->addItems({"One", "Two"});
        window.show();
        // The setter hands back the watcher it replaces, kept for the destructor to put back. This
        // one captures the fixture, so it must not stay installed after it.
        previous = InteractiveHelp::SetHelpWatcher([this](QWidget* w, QWidget* c) {
            calls.push_back("hook:" + c->objectName().toStdString() + "@" + w->objectName().toStdString());
        });
    }
    ~HelpControlsTest() override { InteractiveHelp::SetHelpWatcher(std::move(previous)); }

    // Owns the frame and, through it, both controls, so the raw pointers below need no delete.
    QWidget window;
    HelpRectangle* rect;
    HelpPopupMenu* popup;
    std::vector<std::string> calls;
    InteractiveHelp::HelpWatcher previous;
};

TEST_F(HelpControlsTest, EnteringCallsTheHookOnceThenTheHandler)
{
    testsupport::Window w(&window);
    w.hover("GamutRect");
    EXPECT_EQ(calls, std::vector<std::string>{"hook:GamutRect@wndHelpHolder"}) << "no handler: the hook only";
    calls.clear();
    rect->MouseEnter = [this] { calls.push_back("enter"); };
    popup->MouseEnter = [this] { calls.push_back("popup enter"); };
    w.hover("GamutRect");
    w.hover("cmbDisplay");
    EXPECT_EQ(calls, (std::vector<std::string>{"hook:GamutRect@wndHelpHolder", "enter",
                                               "hook:cmbDisplay@wndHelpHolder", "popup enter"}));
}

TEST_F(HelpControlsTest, LeavingRaisesOnlyTheExitHandler)
{
    rect->MouseExit = [this] { calls.push_back("exit"); };
    testsupport::Window(&window).leave("GamutRect");
    EXPECT_EQ(calls, std::vector<std::string>{"exit"});
}

TEST_F(HelpControlsTest, ClicksAndChoicesReachTheInstanceAsOnPlainControls)
{
    std::vector<QPoint> presses;
    rect->MouseDown = [&](int x, int y) {
        presses.emplace_back(x, y);
        return true;
    };
    int changes = 0;
    // The filled popup already stands on row 0, so choosing row 1 is exactly one change.
    QObject::connect(popup, QOverload<int>::of(&QComboBox::currentIndexChanged), [&](int) { ++changes; });
    testsupport::Window w(&window);
    w.click("GamutRect", QPoint(5, 6));
    w.choose("cmbDisplay", 1);
    EXPECT_EQ(presses, std::vector<QPoint>{QPoint(5, 6)});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(calls.empty()) << "hovering help shows and calls nothing by itself";
}

TEST_F(HelpControlsTest, FillColourIsPaintedLikeAPlainRectangle)
{
    rect->setFillColor(QColor(0x11, 0x22, 0x33));
    // Pixel (50, 25) is the middle of the 100 x 50 control, far from its edges.
    EXPECT_EQ(rect->grab().toImage().pixelColor(50, 25), QColor(0x11, 0x22, 0x33));
}

} // namespace
