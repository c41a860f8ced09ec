#pragma once
// Controls placed at exact positions and sizes, as the windows' layout tables
// give them: left and top within the parent, width and height, in pixels. Each
// control gets its name as object name, so the tests' window driver finds it.
//
// A window keeps its layout in one table and builds it in one place:
//
//   const qui::Place kOKButton{453, 232, 99, 20};
//   mOK = qui::addButton(this, "OKButton", kOKButton, kOK(), {.pointSize = 13});

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qui {

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    QRect rect() const { return QRect(left, top, width, height); }
};

// How a control looks. pointSize 0 keeps the system font's size.
struct Style {
    int pointSize = 0;
    bool bold = false;
    QColor textColor{};            // invalid: the style's
    QColor backColor{};            // invalid: transparent / the style's
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    bool enabled = true;
};

// Applies font, colours, visibility and enabled state of a style to any control.
void applyStyle(QWidget* control, const Style& style);
// Sets one colour role of a control's palette.
void setTextColor(QWidget* control, const QColor& colour);
void setBackColor(QWidget* control, const QColor& colour);
QColor textColorOf(const QWidget* control);
// A window that fixes its background colour gives every control on it the colours
// that go with that background: text that reads on it (dark on a light one), and
// buttons, fields and the menu bar of the same kind, whatever the desktop's colour
// scheme. The selection keeps the scheme's highlight.
void useFixedBackground(QWidget* window, const QColor& colour);

// A label; multiline labels wrap and start at the top.
QLabel* addLabel(QWidget* parent, const char* name, const Place& place, const QString& text,
                 const Style& style = {}, bool multiline = false);
QPushButton* addButton(QWidget* parent, const char* name, const Place& place, const QString& caption,
                       const Style& style = {});
QCheckBox* addCheckBox(QWidget* parent, const char* name, const Place& place, const QString& caption,
                       const Style& style = {});
QComboBox* addPopup(QWidget* parent, const char* name, const Place& place, const QStringList& rows,
                    const Style& style = {});
QLineEdit* addTextField(QWidget* parent, const char* name, const Place& place, const QString& text = {},
                        const Style& style = {});

// Draws the picture scaled, smoothly and with its proportions kept, to fill the
// box: a 72 x 72 picture in a 64 x 64 box is shown whole, never cut at its right
// and bottom edges. A picture of the box's size is drawn as it is.
void drawPictureInBox(QPainter& painter, const QRect& box, const QPixmap& picture);

// The framework's canvas: a transparent area with an optional backdrop picture
// (drawn at the size of the canvas) and a paint hook.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    void setBackdrop(const QPixmap& picture);
    const QPixmap& backdrop() const { return backdrop_; }
    void setPaintHandler(std::function<void(QPainter&)> handler) { paint_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap backdrop_;
    std::function<void(QPainter&)> paint_;
};

Canvas* addCanvas(QWidget* parent, const char* name, const Place& place, const Style& style = {});

// Places an existing control (one of the programs' own classes).
template <class C>
C* place(C* control, const char* name, const Place& where, const Style& style = {})
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(where.rect());
    applyStyle(control, style);
    return control;
}

} // namespace qui
