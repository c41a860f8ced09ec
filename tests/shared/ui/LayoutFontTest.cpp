// The layouts' font sizes against the screen's font DPI: the offscreen platform
// counts 100 dpi, where Qt's points would show a third more pixels than a 72-dpi
// layout gives its boxes. Every text shows as many pixels as its layout points,
// the desktop's default font as many as its points, and the toolkit's own dialogs
// still find that font's size in points.
#include "shared/ui/Controls.h"
#include "shared/ui/LayoutFont.h"
#include "tests/support/WindowDriver.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

TEST(LayoutFont, TextsShowTheirLayoutPointsAsPixelsWhateverTheScreensFontDpi)
{
    testsupport::ensureApplication();
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    ASSERT_GT(dpi, 80.0) << "the offscreen platform was to count more than 72 dpi";

    // The desktop's default font: its points, as a 72-dpi screen shows them.
    const QFont theme = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    ASSERT_GT(theme.pointSizeF(), 0.0);
    const QFont general = QApplication::font();
    EXPECT_EQ(QFontInfo(general).pixelSize(), qRound(theme.pointSizeF()));
    EXPECT_EQ(qui::layoutPoints(general), qRound(theme.pointSizeF()));
    EXPECT_GT(general.pointSizeF(), 0.0) << "kept in points, which the toolkit's dialogs scale";

    QWidget window;
    const struct {
        const char* name;
        int points;
    } cases[] = {{"system", 0}, {"small", 9}, {"text", 13}, {"title", 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* label = qui::addLabel(&window, c.name, {0, 0, 400, 60}, QStringLiteral("Display Profiles"),
                                      {.pointSize = c.points});
        const int want = c.points > 0 ? c.points : qRound(theme.pointSizeF());
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), want);
        EXPECT_EQ(qui::layoutPoints(label->font()), want);
        QFont font;
        qui::setLayoutPoints(font, want);
        EXPECT_EQ(QFontInfo(font).pixelSize(), want);
    }
}
