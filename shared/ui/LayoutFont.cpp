#include "shared/ui/LayoutFont.h"

#include <QApplication>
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
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSize();
}

namespace {

QFont inLayoutPoints(QFont font)
{
    if (font.pixelSize() <= 0 && font.pointSizeF() > 0)
        font.setPixelSize(qRound(font.pointSizeF()));
    return font;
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
    const QFont general = QApplication::font();
    // Setting the default font drops the per-class ones: keep those that differ.
    QVector<std::pair<const char*, QFont>> themed;
    for (const char* name : kThemedFontClasses) {
        const QFont font = QApplication::font(name);
        if (font != general)
            themed.push_back({name, inLayoutPoints(font)});
    }
    QApplication::setFont(inLayoutPoints(general));
    for (const auto& [name, font] : themed)
        QApplication::setFont(font, name);
}

} // namespace qui
