#pragma once
// Font sizes of the windows' layouts. The layouts place controls in pixels and
// size their texts in points of a 72-dpi screen, where a point is a pixel. Here a
// layout point is one of Qt's logical pixels: a text keeps its size against its box
// at every scale, and Qt's own scaling (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS,
// Xft.dpi with high-DPI scaling) enlarges text and layout alike. A font size in
// Qt's points would follow the screen's font DPI instead (96 on most desktops),
// a third larger than its box.
#include <QFont>

namespace qui {

// Sets the font's size in layout points.
void setLayoutPoints(QFont& font, int points);

// The font's size in layout points; a font sized in Qt's points counts the pixels
// it shows.
int layoutPoints(const QFont& font);

// The application's fonts (the default one and the desktop theme's fonts per kind
// of widget) at the size a 72-dpi screen shows their points: the theme's 9 points
// show 9 layout points, whatever the screen's font DPI. Called once the
// application object exists.
void useLayoutPointsForApplicationFonts();

} // namespace qui
