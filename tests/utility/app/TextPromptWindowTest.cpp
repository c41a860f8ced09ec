// The text prompt window: geometry, answers, the reply form, placement by screen.
#include "UtilityFixture.h"

#include "shared/ui/CopyPasteTextField.h"
#include "utility/app/TextPromptWindow.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace utilitytest {
namespace {

using PromptTest = UtilityFixture;

// Each row pairs a way of answering with the result DoTextPrompt must return: true when the prompt
// was cancelled, false when it was accepted. The last row asks for no Cancel button, so OK is what
// ends it.
TEST_F(PromptTest, AnswersOfOKReturnCancelAndEscape)
{
    testsupport::WindowDriver driver;
    const struct {
        bool withCancel;
        std::function<void(testsupport::Window&)> answer;
        bool cancelled;
    } cases[] = {
        {true, [](testsupport::Window& w) { w.press("OKButton"); }, false},
        {true, [](testsupport::Window& w) { w.pressReturn(); }, false},
        {true, [](testsupport::Window& w) { w.press("CancelButton"); }, true},
        {true,
         [](testsupport::Window& w) {
             // Escape has to leave the prompt open, so this answer still presses OK afterwards.
             // The row therefore expects false, not the true that a cancel would give.
             w.pressEscape();
             EXPECT_TRUE(w.isVisible()) << "Escape does not press Cancel";
             w.press("OKButton");
         },
         false},
        {false,
         [](testsupport::Window& w) {
             EXPECT_FALSE(w.isShown("CancelButton"));
             w.press("OKButton");
         },
         false},
    };
    for (const auto& c : cases) {
        // The answer is registered before the call because the prompt is modal: DoTextPrompt does
        // not return until the window has been answered.
        driver.whenModal("TextPromptWindow", c.answer);
        EXPECT_EQ(app->DoTextPrompt("Question?", c.withCancel, 0), c.cancelled);
    }
    // The checks inside the answers run only if a window appears, so this catches a prompt that
    // was never shown.
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(PromptTest, DesignedGeometryWithAndWithoutReply)
{
    TextPromptWindow plain("Question?", "", true, -1);
    EXPECT_EQ(plain.size(), QSize(519, 164));
    EXPECT_EQ(plain.windowTitle(), "");
    EXPECT_EQ(plain.PromptText()->geometry(), QRect(123, 26, 376, 64)) << "as high as the icon without a reply";
    // The window is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the field would appear along with its window.
    EXPECT_FALSE(plain.ReplyText()->isVisibleTo(&plain));
    EXPECT_EQ(plain.OKButton()->geometry(), QRect(393, 114, 99, 22));
    EXPECT_EQ(plain.CancelButton()->geometry(), QRect(265, 114, 99, 22));
    EXPECT_EQ(plain.OKButton()->text(), "OK");
    EXPECT_EQ(plain.CancelButton()->text(), "Cancel");

    TextPromptWindow withReply("Rename profile to:", "Old", true, -1);
    // With a reply field the prompt text shrinks from 64 to 28 pixels. It then ends at y = 26 + 28
    // = 54, which leaves 13 pixels above the field at 67.
    EXPECT_EQ(withReply.PromptText()->geometry(), QRect(123, 26, 376, 28));
    EXPECT_EQ(withReply.ReplyText()->geometry(), QRect(123, 67, 376, 22));
    EXPECT_TRUE(withReply.ReplyText()->isVisibleTo(&withReply));
}

TEST_F(PromptTest, ReplyFormAnswers)
{
    testsupport::WindowDriver driver;
    // The same variable carries the proposal in and the answer out, so each later call starts from
    // what the previous one left unless it is set again.
    QString reply = "Old name";
    driver.whenModal("TextPromptWindow", [](testsupport::Window& w) {
        EXPECT_EQ(w.text("ReplyText"), "Old name");
        // The field shows the window's background colour, not the one it gives itself.
        const QImage shown = w.control<QLineEdit>("ReplyText")->grab().toImage();
        // The sample is taken 6 pixels in from the right edge at mid-height, away from the short
        // text at the left and from the frame.
        EXPECT_EQ(QColor(shown.pixel(shown.width() - 6, shown.height() / 2)), QColor(0xE7, 0xE7, 0xE7));
        w.control<QLineEdit>("ReplyText")->clear();
        w.type("ReplyText", "New name");
        w.press("OKButton");
    });
    EXPECT_FALSE(app->DoTextPromptWithReply("Rename profile to:", reply, true, 0));
    EXPECT_EQ(reply, "New name");

    // The reply still holds "New name" here, so the empty result shows that cancelling clears it
    // rather than leaving it untouched.
    driver.whenModal("TextPromptWindow", [](testsupport::Window& w) { w.press("CancelButton"); });
    EXPECT_TRUE(app->DoTextPromptWithReply("Rename profile to:", reply, true, 0));
    EXPECT_EQ(reply, "") << "a cancelled reply comes back empty";

    driver.whenModal("TextPromptWindow", [](testsupport::Window& w) {
        w.control<QLineEdit>("ReplyText")->clear();
        w.press("OKButton");
    });
    // The cancel above left the reply empty, and an empty proposal hides the field this answer
    // clears, so a non-empty one is needed.
    reply = "x";
    EXPECT_FALSE(app->DoTextPromptWithReply("Rename profile to:", reply, true, 0));
    EXPECT_EQ(reply, "");

    driver.whenModal("TextPromptWindow", [](testsupport::Window& w) {
        EXPECT_FALSE(w.isShown("ReplyText")) << "an empty proposal shows no field";
        w.press("OKButton");
    });
    reply = "";
    EXPECT_FALSE(app->DoTextPromptWithReply("Rename profile to:", reply, true, 0));
    EXPECT_EQ(reply, "");

    // The field has no length limit: a long proposal comes back whole.
    const QString longName(40000, QLatin1Char('n'));
    // 40000 characters exceed QLineEdit's default maximum of 32767, so a field left at that
    // default would return a shortened name.
    driver.whenModal("TextPromptWindow", [](testsupport::Window& w) { w.press("OKButton"); });
    reply = longName;
    EXPECT_FALSE(app->DoTextPromptWithReply("Rename profile to:", reply, true, 0));
    EXPECT_EQ(reply, longName);
    EXPECT_TRUE(driver.allAnswered());
}

TEST_F(PromptTest, PlacementOnTheScreenItIsGiven)
{
    // The window is centred on the display. On the second one, x is -800 + (800 - 519) / 2 =
    // -659.5, which truncates to -659; halving in integers first would give -800 + 140 = -660. The
    // y is (600 - 164) / 2 = 218.
    const struct {
        std::int64_t screen;
        QPoint topLeft;
    } cases[] = {
        {0, QPoint((1920 - 519) / 2, (1080 - 164) / 2)},
        {1, QPoint(-659, 218)},             // left -800, width 800: truncated toward zero
        {7, QPoint(700, 458)},              // a display that no longer exists: the main one
    };
    for (const auto& c : cases) {
        TextPromptWindow w("Question?", "", true, c.screen);
        EXPECT_EQ(w.geometry().topLeft(), c.topLeft) << c.screen;
    }
    // The expected position is taken from a window built with -1 instead of fixed coordinates, so
    // the check holds wherever the unplaced window lies.
    TextPromptWindow designed("Question?", "", true, -1);
    TextPromptWindow negative("Question?", "", true, -5);
    EXPECT_EQ(negative.geometry().topLeft(), designed.geometry().topLeft()) << "a negative index keeps the placement";
}

TEST_F(PromptTest, WhatsNewForms)
{
    // The flag selects the form: true gives "Learn More" beside a second button, false a lone OK.
    // Both forms end their right-hand button at x = 699 (521 + 178 and 600 + 99).
    TextPromptWindow news("The notice", true);
    EXPECT_EQ(news.windowTitle(), "What's New with Veltrano Quello");
    EXPECT_EQ(news.size(), QSize(726, 262));
    EXPECT_EQ(news.PromptText()->size(), QSize(526, 196));
    EXPECT_FALSE(news.ReplyText()->isVisibleTo(&news));
    EXPECT_EQ(news.OKButton()->text(), "Learn More");
    EXPECT_EQ(news.OKButton()->geometry(), QRect(521, 212, 178, 22));
    EXPECT_EQ(news.CancelButton()->geometry(), QRect(314, 212, 178, 22));
    // No screen is passed to this constructor, and the window is centred on the main display, at
    // (597, 409).
    EXPECT_EQ(news.geometry().topLeft(), QPoint((1920 - 726) / 2, (1080 - 262) / 2));

    TextPromptWindow expired("Expired", false);
    EXPECT_EQ(expired.OKButton()->text(), "OK");
    EXPECT_EQ(expired.OKButton()->geometry(), QRect(600, 212, 99, 22));
    EXPECT_FALSE(expired.CancelButton()->isVisibleTo(&expired));
}

} // namespace
} // namespace utilitytest
