// The canvas control: its backdrop picture is drawn at the size of the canvas,
// whole, in a window shown as the user sees it.
#include "shared/ui/Controls.h"
#include "shared/ui/Theme.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using testsupport::WindowDriver;

// A white window of 120 x 100 with one 64 x 64 canvas at (20, 10), the place of
// the dialogs' sensor pictures.
struct CanvasWindow {
    QWidget window;
    qui::Canvas* canvas;

    CanvasWindow()
    {
        window.setObjectName(QStringLiteral("CanvasWindow"));
        window.setFixedSize(120, 100);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        canvas = qui::addCanvas(&window, "IconCanvas", qui::Place{20, 10, 64, 64});
    }

    // The canvas as it shows in the window.
    QImage shown()
    {
        window.show();
        WindowDriver::processEvents();
        const QImage all = WindowDriver::find(QStringLiteral("CanvasWindow")).grab();
        return all.copy(20, 10, 64, 64).convertToFormat(QImage::Format_RGB32);
    }
};

bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
}

// The bounding box of what is not white.
QRect inkOf(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isWhite(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(Canvas, BackdropOfAnySizeFillsTheCanvasToItsEdges)
{
    testsupport::ensureApplication();
    // Larger, smaller and the canvas's own size: each fills the box to its edges.
    for (const QSize size : {QSize(72, 72), QSize(32, 32), QSize(64, 64), QSize(128, 128)}) {
        // A blue picture with a red frame two pixels wide.
        QPixmap picture(size);
        picture.fill(Qt::red);
        {
            QPainter painter(&picture);
            painter.fillRect(QRect(QPoint(2, 2), size - QSize(4, 4)), Qt::blue);
        }
        CanvasWindow w;
        w.canvas->setBackdrop(picture);
        const QImage shown = w.shown();
        for (const QPoint at : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63), QPoint(63, 32),
                                QPoint(32, 63)}) {
            const QRgb pixel = shown.pixel(at);
            EXPECT_GT(qRed(pixel), 150) << size.width() << " at " << at.x() << "," << at.y();
            EXPECT_LT(qBlue(pixel), 100) << size.width() << " at " << at.x() << "," << at.y();
        }
        EXPECT_EQ(shown.pixel(32, 32), qRgb(0, 0, 255)) << size.width();
    }
}

TEST(Canvas, SensorPictureKeepsItsMarginsOnEverySide)
{
    testsupport::ensureApplication();
    CanvasWindow w;
    const QPixmap sensor = qui::GetQuelloIcon();
    ASSERT_EQ(sensor.size(), QSize(72, 72));
    w.canvas->setBackdrop(sensor);
    const QImage shown = w.shown();
    // The ring stands 6 of 72 pixels inside its picture: about 5 of 64 in the box,
    // on the right and at the bottom as on the left and at the top.
    const QRect ink = inkOf(shown);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 4, 1);
    EXPECT_NEAR(ink.top(), 4, 1);
    EXPECT_NEAR(63 - ink.right(), ink.left(), 1) << "the right edge of the ring is cut";
    EXPECT_NEAR(63 - ink.bottom(), ink.top(), 1) << "the bottom edge of the ring is cut";
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(isWhite(shown.pixel(63, i))) << "row " << i;
        EXPECT_TRUE(isWhite(shown.pixel(i, 63))) << "column " << i;
    }
}

} // namespace
