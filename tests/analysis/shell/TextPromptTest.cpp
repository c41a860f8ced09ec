/*
 * Drives the modal text prompt as a user would and checks its answer, keys, layout and colours.
 * For the behaviour tests a callback is queued on the driver before App::DoTextPrompt is called;
 * it works the window while that call is still waiting. The reply string carries the default in
 * and the answer out, and the call returns true for a cancel. The layout and colour tests build
 * the window directly instead.
 */
#include "shared/ui/LayoutFont.h"
#include "ShellFixture.h"

#include "analysis/shell/TextPromptWindowModal.h"
#include "shared/ui/Theme.h"

#include <QLineEdit>

namespace {

using testsupport::Window;
using testsupport::WindowDriver;

class TextPromptTest : public ShellTest {
protected:
    WindowDriver driver;
};

TEST_F(TextPromptTest, LongDefaultIsCutAndTypingStopsAtTheLimit)
{
    // The limit is 20 characters, so the field opens with A to T and drops the last five letters.
    QString reply = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    driver.whenModal("TextPromptWindowModal", [](Window& w) {
        EXPECT_EQ(w.text("ProfileNameText"), "ABCDEFGHIJKLMNOPQRST");
        EXPECT_EQ(w.title(), "Name");
        EXPECT_EQ(w.text("PromptText"), "Enter a name:");
        // Emptied first, so that the 25 typed digits meet the limit by themselves: the first 20
        // stay and the rest are refused.
        w.control<QLineEdit>("ProfileNameText")->setText("");
        w.type("ProfileNameText", "0123456789012345678901234");
        EXPECT_EQ(w.text("ProfileNameText"), "01234567890123456789");
        EXPECT_EQ(w.control<QLineEdit>("ProfileNameText")->maxLength(), 20);
        w.press("OKButton");
    });
    EXPECT_FALSE(App::DoTextPrompt("Name", "Enter a name:", "", reply));
    EXPECT_EQ(reply, "01234567890123456789");
    // The checks inside the callback count only if it ran; this fails when the prompt never
    // opened.
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(TextPromptTest, OKAndCancelSetTheReplyAndTheUserCancelFlag)
{
    struct Case {
        const char* name;
        QString typed; // replaces the default
        const char* button;
        bool cancelled;
        QString reply;
    };
    // The rows run in this order on one static flag: the last follows two cancels and shows that
    // OK turns App::fUserCancel off again. A cancel empties the reply, even when the default was
    // left in the field.
    const Case cases[] = {
        {"OK with an empty field", "", "OKButton", false, ""},
        {"Cancel after typing", "typed", "CancelButton", true, ""},
        {"Cancel with the default", "default", "CancelButton", true, ""},
        {"OK after a cancel", "kept", "OKButton", false, "kept"},
    };
    for (const Case& c : cases) {
        QString reply = "default";
        driver.whenModal("TextPromptWindowModal", [&](Window& w) {
            w.control<QLineEdit>("ProfileNameText")->clear();
            w.type("ProfileNameText", c.typed);
            w.press(c.button);
        });
        EXPECT_EQ(App::DoTextPrompt("T", "P", "", reply), c.cancelled) << c.name;
        EXPECT_EQ(App::fUserCancel, c.cancelled) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
    }
}

TEST_F(TextPromptTest, ReturnAndEnterPressOKAndEscapeDoesNothing)
{
    // Qt reports the main Return key and the keypad's Enter as different keys, so each gets its
    // own prompt.
    for (bool enter : {false, true}) {
        QString reply = "x";
        driver.whenModal("TextPromptWindowModal", [&](Window& w) {
            // Escape goes first, so the key after it can only give the answer if the prompt is
            // still open.
            w.key("ProfileNameText", Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
            EXPECT_TRUE(w.isVisible());
            if (enter)
                w.key("ProfileNameText", Qt::Key_Enter, Qt::KeypadModifier, "\r");
            else
                w.key("ProfileNameText", Qt::Key_Return, Qt::NoModifier, "\r");
        });
        EXPECT_FALSE(App::DoTextPrompt("T", "P", "", reply)) << enter;
        EXPECT_EQ(reply, "x");
    }
}

TEST_F(TextPromptTest, LayoutWithAndWithoutMask)
{
    struct Case {
        QString mask;
        QRect prompt;
        QRect field;
        int pointSize;
        Qt::Alignment alignment;
    };
    // With a mask the field is 35 pixels narrower on each side (158 - 123, and 498 - 463), so it
    // keeps the same centre; it also moves up under a shorter prompt text and uses larger type.
    const Case cases[] = {
        {"", {123, 26, 375, 72}, {123, 110, 375, 22}, 13, Qt::AlignLeft},
        {"999", {123, 26, 375, 55}, {158, 91, 305, 22}, 16, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        TextPromptWindowModal prompt("T", "P", c.mask, "1", QPixmap(), 20);
        Window w(&prompt);
        EXPECT_EQ(prompt.size(), QSize(525, 223));
        EXPECT_EQ(w.geometryOf("PromptText"), c.prompt) << c.mask.toStdString();
        EXPECT_EQ(w.geometryOf("ProfileNameText"), c.field) << c.mask.toStdString();
        EXPECT_EQ(qui::layoutPoints(w.font("ProfileNameText")), c.pointSize);
        // Tests one flag only, since the alignment may also carry a vertical part.
        EXPECT_TRUE(prompt.ProfileNameText()->alignment() & c.alignment);
        EXPECT_EQ(w.geometryOf("IconCanvas"), QRect(30, 26, 72, 72));
        EXPECT_EQ(w.geometryOf("CancelButton"), QRect(264, 181, 99, 20));
        EXPECT_EQ(w.geometryOf("OKButton"), QRect(392, 181, 99, 20));
        prompt.hide();
    }
}

TEST_F(TextPromptTest, ThemeColoursAndAnEmptyIconArea)
{
    TextPromptWindowModal prompt("T", "P", "", "", QPixmap(), 20);
    Window w(&prompt);
    EXPECT_EQ(w.textColor("PromptText"), App::GetCustomTextColor());
    EXPECT_EQ(w.textColor("ProfileNameText"), qui::rgb(0xDCDCDC));
    EXPECT_EQ(w.backColor("ProfileNameText"), qui::rgb(0x3E3E3E));
    const QImage image = prompt.grab().toImage();
    // Point (60, 60) lies inside the icon area, which starts at (30, 26) and is 72 pixels wide and
    // high; (524, 222) below is the window's last pixel.
    EXPECT_EQ(image.pixelColor(60, 60), App::GetCustomBackColor()) << "no icon: the icon area is background";
    EXPECT_EQ(image.pixelColor(524, 222), App::GetCustomBackColor());
    EXPECT_EQ(prompt.windowTitle(), "T");
    // No display under test: centred on the main screen (the virtual world's 1920 x 1080).
    EXPECT_EQ(prompt.geometry().topLeft(), QPoint(697, 428));
}

} // namespace
