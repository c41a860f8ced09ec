/*
 * Exercises a text field's cut, copy and paste keys, both by calling its key handler directly and
 * by sending it Qt key events. Each test gets a fresh field holding "Hello World" and a clipboard
 * holding "clip", so a different clipboard afterwards shows that something was cut or copied. The
 * remaining tests cover the colours the field has once shown and the highlight that comes and goes
 * with the selection.
 */
#include "shared/ui/CopyPasteTextField.h"
#include "shared/ui/Theme.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

namespace {

using qui::CopyPasteTextField;

class CopyPasteTextFieldTest : public ::testing::Test {
protected:
    // The field is a member of the fixture and is built before SetUp runs, and a widget needs the
    // application to exist, so the application is made here.
    static void SetUpTestSuite() { testsupport::ensureApplication(); }
    void SetUp() override
    {
        field.setText("Hello World");
        QApplication::clipboard()->setText("clip");
    }

    // Sends a key as the keyboard would; answers whether the field's text changed.
    void send(int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        // sendEvent delivers before it returns and leaves the event with the caller, so a local
        // event will do and the result can be checked at once.
        QApplication::sendEvent(&field, &press);
    }

    CopyPasteTextField field;
};

TEST_F(CopyPasteTextFieldTest, CommandKeysCutCopyAndPasteInsideTheField)
{
    struct Case {
        const char* name;
        QString key;
        bool command;
        bool consumed;
        QString textAfter;
        QString clipboardAfter;
    };
    // "World" is selected before each key.
    const Case cases[] = {
        {"Command+x cuts", "x", true, true, "Hello ", "World"},
        {"Command+Shift+X cuts", "X", true, true, "Hello ", "World"},
        {"Command+c copies", "c", true, true, "Hello World", "World"},
        {"Command+v pastes over the selection", "v", true, true, "Hello clip", "clip"},
        {"Command+A is passed on", "a", true, false, "Hello World", "clip"},
        {"plain x is passed on", "x", false, false, "Hello World", "clip"},
        {"plain V is passed on", "V", false, false, "Hello World", "clip"},
    };
    for (const Case& c : cases) {
        // Every row starts afresh, since a cut before it leaves "Hello " in the field and "World"
        // on the clipboard.
        field.setText("Hello World");
        field.setSelection(6, 5);
        QApplication::clipboard()->setText("clip");
        EXPECT_EQ(field.Event_KeyDown(c.key, c.command), c.consumed) << c.name;
        EXPECT_EQ(field.text(), c.textAfter) << c.name;
        EXPECT_EQ(QApplication::clipboard()->text(), c.clipboardAfter) << c.name;
    }
}

TEST_F(CopyPasteTextFieldTest, CutWithNothingSelectedKeepsTheTextAndIsConsumed)
{
    // Placing the cursor leaves nothing selected; "clip" must survive, so an empty cut may not
    // overwrite the clipboard.
    field.setCursorPosition(3);
    EXPECT_TRUE(field.Event_KeyDown("x", true));
    EXPECT_EQ(field.text(), "Hello World");
    EXPECT_EQ(QApplication::clipboard()->text(), "clip");
}

TEST_F(CopyPasteTextFieldTest, HolderThatTakesTheKeyStopsTheClipboardHandling)
{
    QStringList seen;
    // The holder is asked first. It takes "v", so the selected text is not replaced by "clip"; it
    // declines "c", which goes on to the copy.
    field.KeyDown = [&](const QString& key) {
        seen << key;
        return key == "v";
    };
    field.selectAll();
    EXPECT_TRUE(field.Event_KeyDown("v", true));
    EXPECT_EQ(field.text(), "Hello World");
    EXPECT_TRUE(field.Event_KeyDown("c", true));
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello World");
    EXPECT_EQ(seen, (QStringList{"v", "c"}));
}

TEST_F(CopyPasteTextFieldTest, CtrlKeyEventsFromTheKeyboardReachTheHandling)
{
    field.setSelection(0, 5);
    // With Control held, the event's text is a control character: X, the 24th letter, gives 0x18
    // and V, the 22nd, gives 0x16.
    send(Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18)));
    EXPECT_EQ(field.text(), " World");
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello");
    field.setCursorPosition(0);
    send(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x16)));
    EXPECT_EQ(field.text(), "Hello World");
}

TEST_F(CopyPasteTextFieldTest, OpeningTakesTheThemeColours)
{
    field.show();
    EXPECT_EQ(field.palette().color(QPalette::Base), qui::GetCustomLighterRectColor());
    EXPECT_EQ(field.textColor(), qui::GetCustomTextColor());
}

TEST_F(CopyPasteTextFieldTest, SpecialHighlightFollowsTheSelection)
{
    field.mUseSpecialHighlightColor = true;
    field.m_DefHColor = QColor(0x10, 0x20, 0x30);
    field.setSelection(0, 5);
    EXPECT_EQ(field.textColor(), CopyPasteTextField::highlightTextColor());
    EXPECT_TRUE(field.font().bold());
    field.setSelection(0, 3); // still selected: nothing changes
    EXPECT_TRUE(field.font().bold());
    // Moving the cursor drops the selection, which brings back the colour in m_DefHColor and the
    // normal weight.
    field.setCursorPosition(2);
    EXPECT_EQ(field.textColor(), QColor(0x10, 0x20, 0x30));
    EXPECT_FALSE(field.font().bold());
}

TEST_F(CopyPasteTextFieldTest, WithoutSpecialHighlightSelectionChangesNothing)
{
    const QColor before = field.textColor();
    field.setSelection(0, 5);
    EXPECT_EQ(field.textColor(), before);
    EXPECT_FALSE(field.font().bold());
}

} // namespace
