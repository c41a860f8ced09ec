#include "shared/ui/CopyPasteTextField.h"

#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"

#include <QKeyEvent>

namespace qui {

CopyPasteTextField::CopyPasteTextField(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::selectionChanged, this, &CopyPasteTextField::Event_SelChange);
    // A control opens before the window that holds it, so the colours the window
    // gives its fields when it opens replace these.
    Event_Open();
}

void CopyPasteTextField::EnableSpecialHighlightColor(bool) {}

bool CopyPasteTextField::Event_KeyDown(const QString& key, bool commandDown)
{
    if (KeyDown && KeyDown(key))
        return true;
    if (!commandDown)
        return false;
    const QString upper = key.toUpper();
    if (upper == QLatin1String("X")) {
        // Cut with nothing selected leaves the text as it was.
        if (hasSelectedText())
            cut();
        return true;
    }
    if (upper == QLatin1String("C")) {
        copy();
        return true;
    }
    if (upper == QLatin1String("V")) {
        paste();
        return true;
    }
    return false;
}

void CopyPasteTextField::Event_Open()
{
    setBackColor(this, GetCustomLighterRectColor());
    setTextColor(this, GetCustomTextColor());
}

QColor CopyPasteTextField::textColor() const
{
    return palette().color(QPalette::Text);
}

void CopyPasteTextField::setTextColorAndBold(const QColor& colour, bool bold)
{
    setTextColor(this, colour);
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CopyPasteTextField::Event_SelChange()
{
    if (!mUseSpecialHighlightColor)
        return;
    if (!selectedText().isEmpty()) {
        if (textColor() != highlightTextColor())
            setTextColorAndBold(highlightTextColor(), true);
    } else if (textColor() != m_DefHColor) {
        setTextColorAndBold(m_DefHColor, false);
    }
}

void CopyPasteTextField::keyPressEvent(QKeyEvent* event)
{
    // The key's text: with Ctrl held Qt gives a control character, so take the
    // letter from the key code instead.
    QString key = event->text();
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    if (command && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        key = QString(QChar(char('a' + (event->key() - Qt::Key_A))));
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            key = key.toUpper();
    }
    if (Event_KeyDown(key, command)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace qui
