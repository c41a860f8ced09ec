/*
 * Checks a three-button zoom panel, both by pressing its buttons and by setting their states from
 * code. The fixture builds a fresh panel in a visible holder for each test, and the panel's
 * callback appends every mode it raises to a shared list. The tests then compare that list, the
 * button states and ZoomValue(), which gives 1 for in, 2 for out and 0 when neither is down.
 */
#include "ShellFixture.h"

#include "analysis/shell/ZoomPanel.h"

#include <QToolButton>

namespace {

class ZoomPanelTest : public ShellTest {
protected:
    ZoomPanelTest()
    {
        holder.setObjectName("wndZoomHolder");
        // The holder is the panel's parent and deletes it, so the fixture keeps a plain pointer
        // and has no delete.
        panel = new ZoomPanel(&holder);
        panel->setObjectName("zpTone");
        panel->ValueChanged = [this](int mode) { raised.push_back(mode); };
        holder.show();
    }
    std::vector<bool> down() const
    {
        return {panel->btnZoomIn()->isChecked(), panel->btnZoomOut()->isChecked(),
                panel->btnZoomNone()->isChecked()};
    }
    QWidget holder;
    ZoomPanel* panel;
    std::vector<int> raised;
};

TEST_F(ZoomPanelTest, NewPanelIsAtActualSizeAndLaidOutSideBySide)
{
    testsupport::Window w(&holder);
    EXPECT_EQ(panel->size(), QSize(72, 24));
    EXPECT_EQ(w.geometryOf("btnZoomIn"), QRect(0, 0, 24, 24));
    EXPECT_EQ(w.geometryOf("btnZoomOut"), QRect(24, 0, 24, 24));
    EXPECT_EQ(w.geometryOf("btnZoomNone"), QRect(48, 0, 24, 24));
    EXPECT_EQ(down(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(panel->ZoomValue(), 0);
    EXPECT_TRUE(raised.empty()) << "creating the panel raises nothing";
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
}

TEST_F(ZoomPanelTest, EveryPressLeavesExactlyThePressedButtonDownAndRaisesItsMode)
{
    struct Step {
        const char* button;
        std::vector<bool> down; // in, out, none
        int value;
    };
    const Step steps[] = {
        {"btnZoomIn", {true, false, false}, 1},
        {"btnZoomIn", {true, false, false}, 1}, // pressed again: stays down, raised again
        {"btnZoomOut", {false, true, false}, 2},
        {"btnZoomNone", {false, false, true}, 0},
        {"btnZoomNone", {false, false, true}, 0},
    };
    testsupport::Window w(&holder);
    std::vector<int> expected;
    // The expected list grows with the steps and is compared whole: after the second press it must
    // be {1, 1}, so a repeated press that raises nothing, or raises twice, fails here.
    for (const Step& s : steps) {
        w.press(s.button);
        expected.push_back(s.value);
        EXPECT_EQ(down(), s.down) << s.button;
        EXPECT_EQ(panel->ZoomValue(), s.value) << s.button;
        EXPECT_EQ(raised, expected) << s.button;
    }
}

TEST_F(ZoomPanelTest, ValueIsDerivedFromTheButtonsInOrder)
{
    panel->btnZoomNone()->setChecked(false);
    EXPECT_EQ(panel->ZoomValue(), 0) << "no button down";
    panel->btnZoomIn()->setChecked(true);
    panel->btnZoomOut()->setChecked(true);
    EXPECT_EQ(panel->ZoomValue(), 1) << "zoom in wins over zoom out";
    EXPECT_TRUE(raised.empty()) << "setting states from code raises nothing";
}

TEST_F(ZoomPanelTest, PanelWithoutHandlerStillChangesItsButtons)
{
    // A missing callback must not stop the press: 2 shows that out went down.
    panel->ValueChanged = nullptr;
    testsupport::Window(&holder).press("btnZoomOut");
    EXPECT_EQ(panel->ZoomValue(), 2);
}

} // namespace
