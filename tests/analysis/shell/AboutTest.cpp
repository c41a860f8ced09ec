/*
 * Opens the About window and checks its layout, its title, the legibility of its notices and the
 * ways it closes. The first test builds the window directly and looks at its controls and its
 * rendered pixels. The others go through the menu action, which blocks while the window is modal,
 * so each registers its reaction with the driver before making the call. Afterwards they check
 * that the reaction ran and that no About window is left.
 */
#include "shared/ui/LayoutFont.h"
#include "ShellFixture.h"

#include "analysis/shell/About.h"
#include "analysis/state/ProgramUtilities.h"
#include "shared/ui/Theme.h"

#include <QApplication>
#include <QImage>
#include <QLabel>

namespace {

using testsupport::Window;
using testsupport::WindowDriver;

class AboutTest : public ShellTest {
protected:
    // A fixed screen makes the position predictable: for the 660 by 249 window, (1440 - 660) / 2 =
    // 390 across and (900 - 249) / 4 = 162.75, cut to 162, down.
    ScopedMainScreen screen{QRect(0, 0, 1440, 900)};
    WindowDriver driver;
};

TEST_F(AboutTest, OpensWithNameAndVersionInTheTitleAndTheNoticesInBlack)
{
    About about;
    about.show();
    Window w(&about);
    EXPECT_EQ(about.size(), QSize(660, 249));
    EXPECT_EQ(w.title(), globals::GetApplicationNameForTitle() + " " + Utils::GetApplicationVersion());
    struct Row {
        const char* label;
        QRect geometry;
        int pointSize; // 0: the system size
        bool shown;
    };
    // MBS_Version is hidden but keeps its place, font and colour, so these are checked for it too.
    const Row rows[] = {
        {"MBS_Version", {20, 122, 626, 20}, 12, false},
        {"m_Copyright", {15, 147, 620, 20}, 12, true},
        {"m_LSTAR", {15, 165, 620, 20}, 10, true},
        {"m_Name", {15, 193, 620, 20}, 0, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(w.geometryOf(r.label), r.geometry) << r.label;
        // Rows with 0 skip the size check, because the system size differs between machines.
        if (r.pointSize) {
            EXPECT_EQ(qui::layoutPoints(w.font(r.label)), r.pointSize) << r.label;
        }
        EXPECT_EQ(w.isShown(r.label), r.shown) << r.label;
        EXPECT_EQ(w.textColor(r.label), App::GetCustomTextColor()) << r.label;
    }
    EXPECT_EQ(w.text("m_Name"), "") << "the name stands only in the title";
    EXPECT_EQ(w.text("m_Copyright"), DialogStrings::IDS_Splash_Copyright());
    EXPECT_TRUE(about.MBS_Version()->alignment() & Qt::AlignRight);
    EXPECT_FALSE(about.hasBackColor()) << "the splash picture shows instead";
    // The black notices read on what is drawn behind them: a light backdrop under
    // each line, with the dark strokes of its letters on it.
    const QImage shown = about.grab().toImage();
    // Only these two lines are looked at in the picture: MBS_Version is hidden and m_Name is
    // empty, so neither draws letters.
    for (const char* label : {"m_Copyright", "m_LSTAR"}) {
        const QRect box = w.geometryOf(label);
        int strokes = 0;
        // Each comparison adds 1 for a pixel darker than grey 80 and 0 otherwise. QRect's bottom
        // and right lie inside the box, hence the <= in both loops.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                strokes += qGray(shown.pixel(x, y)) < 80;
        EXPECT_GT(strokes, 40) << label << ": no dark text";
        // A point two pixels in from the right edge, at mid height, stands for the backdrop. It
        // serves as long as the text does not reach that far.
        EXPECT_GT(qGray(shown.pixel(box.right() - 2, box.center().y())), 170) << label << ": the backdrop is not light";
    }
    // Centred horizontally on the main screen, its top at a quarter of the height left over.
    EXPECT_EQ(about.geometry().topLeft(), QPoint(390, 162));
}

TEST_F(AboutTest, MenuItemShowsAModalWindowThatAClickCloses)
{
    QWidget* first = nullptr;
    driver.whenModal("About", [&](Window& w) {
        first = w.widget();
        w.clickWindow({300, 60});
    });
    EXPECT_FALSE(App::_MenuItemAbout_Action());
    EXPECT_TRUE(driver.allAnswered());
    QWidget* second = nullptr;
    // The second opening shows that the first close left the menu action usable, and that closing
    // works without a click too.
    driver.whenModal("About", [&](Window& w) {
        second = w.widget();
        EXPECT_EQ(w.text("m_Name"), "");
        w.close();
    });
    App::_MenuItemAbout_Action();
    EXPECT_TRUE(driver.allAnswered());
    EXPECT_EQ(WindowDriver::tryFind("About"), std::nullopt);
    // The pointers are compared with null only, to show that both reactions ran. The windows are
    // closed by now and may be destroyed, so nothing may be read through them.
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
}

// The window takes the keyboard as it opens, and the keys that end a dialog close
// it; another key does not.
TEST_F(AboutTest, EscapeReturnEnterAndSpaceCloseTheWindowThatHasTheKeyboard)
{
    const struct {
        const char* name;
        int key;
        QString text;
    } keys[] = {{"Escape", Qt::Key_Escape, QString(QChar(27))},
                {"Return", Qt::Key_Return, QStringLiteral("\r")},
                {"Enter", Qt::Key_Enter, QStringLiteral("\r")},
                {"Space", Qt::Key_Space, QStringLiteral(" ")}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        bool focused = false;
        bool stayedOpen = false;
        driver.whenModal("About", [&](Window& w) {
            // Focus arrives through events, so these are handled before the focus widget is read.
            WindowDriver::processEvents();
            focused = QApplication::focusWidget() == w.widget();
            // The harmless key goes first, while the window is still open; after the closing key
            // its effect could no longer be seen.
            w.key({}, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            stayedOpen = w.widget()->isVisible();
            w.key({}, k.key, Qt::NoModifier, k.text);
        });
        App::_MenuItemAbout_Action();
        EXPECT_TRUE(driver.allAnswered());
        EXPECT_TRUE(focused) << "the window has not the keyboard";
        EXPECT_TRUE(stayedOpen) << "another key closed it";
        EXPECT_EQ(WindowDriver::tryFind("About"), std::nullopt);
    }
}

} // namespace
