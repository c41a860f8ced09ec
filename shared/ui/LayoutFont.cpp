#include "shared/ui/LayoutFont.h"

#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVector>

#include <utility>

namespace qui {

void setLayoutPoints(QFont& font, int points)
{
    if (points > 0)
        font.setPixelSize(points);
}

int layoutPoints(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

namespace {

// The desktop's fonts keep their sizes in Qt's points, which the toolkit's own
// dialogs scale (the page preview of Page Setup draws its text at a fraction of
// the font's points): as many points as show the layout points' pixels at the
// screen's font DPI.
QFont inLayoutPoints(QFont font, qreal fontDpi)
{
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0 && fontDpi > 0)
        font.setPointSizeF(font.pointSizeF() * 72.0 / fontDpi);
    return font;
}

qreal fontDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 72.0;
}

// The kinds of widget a desktop theme gives fonts of their own (QApplication keeps
// them by these class names).
constexpr const char* kThemedFontClasses[] = {
    "QDockWidgetTitle", "QMenu",         "QMenuBar",          "QMenuItem",          "QMessageBox", "QLabel",
    "QTipLabel",        "QStatusBar",    "QMdiSubWindowTitleBar", "QWorkspaceTitleBar", "QPushButton", "QCheckBox",
    "QRadioButton",     "QToolButton",   "QAbstractItemView", "QListView",          "QHeaderView", "QListBox",
    "QComboMenuItem",   "QComboLineEdit", "QSmallFont",       "QMiniFont",
};

} // namespace

void useLayoutPointsForApplicationFonts()
{
    const qreal dpi = fontDpi();
    const QFont general = QApplication::font();
    // Setting the default font drops the per-class ones: keep those that differ.
    QVector<std::pair<const char*, QFont>> themed;
    for (const char* name : kThemedFontClasses) {
        const QFont font = QApplication::font(name);
        if (font != general)
            themed.push_back({name, inLayoutPoints(font, dpi)});
    }
    QApplication::setFont(inLayoutPoints(general, dpi));
    for (const auto& [name, font] : themed)
        QApplication::setFont(font, name);
}

} // namespace qui
