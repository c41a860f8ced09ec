#pragma once
// The single-line text field of both programs' windows. Command+X, C and V (Ctrl
// on this platform) cut, copy and paste inside the field itself, whatever the
// menus offer; the field takes the theme's lighter rectangle colour as background
// and the theme text colour when it opens; and with mUseSpecialHighlightColor on,
// its text turns &h009090 and bold while text is selected.

#include <QColor>
#include <QLineEdit>

#include <functional>

namespace qui {

class CopyPasteTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CopyPasteTextField(QWidget* parent = nullptr);

    // The holder's key-down handler: gets the key's text; true when it used the key,
    // which then goes no further.
    std::function<bool(const QString& key)> KeyDown;
    // Declared for the holder; never raised.
    std::function<void()> MouseEnter;

    bool mUseSpecialHighlightColor = false;
    QColor m_DefHColor = QColor(0, 0, 0);

    // Has no effect.
    void EnableSpecialHighlightColor(bool on);

    // The key-down handling on the key's text with the Command key's state: true
    // when the key was used (the field then ignores it).
    bool Event_KeyDown(const QString& key, bool commandDown);
    void Event_Open();
    void Event_SelChange();

    QColor textColor() const;
    static QColor highlightTextColor() { return QColor(0x00, 0x90, 0x90); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setTextColorAndBold(const QColor& colour, bool bold);
};

} // namespace qui
