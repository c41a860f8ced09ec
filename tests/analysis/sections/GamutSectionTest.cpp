/*
 * Checks the gamut section at three depths: the recorded chart calls and texts, the pixels of the
 * finished diagram, and the pixels of the section printed to a PDF and read back. The cases feed
 * the same sRGB primaries to FillGamut and vary the ticked references, the screen's scale factor
 * or the marker pictures, which have to be set on the harness before the fill. The pixel tests
 * find the markers by comparing a diagram drawn with them to one drawn without, and take the 1x
 * result as the measure for denser screens.
 */
#include "tests/analysis/sections/SectionsHarness.h"

#include "analysis/richtext/RichPrinter.h"

#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace sectiontest;

namespace {

// Primaries of an sRGB display, XYZ at Y = 21.26, 71.52, 7.22.
const XYZColor kRed{41.24, 21.26, 1.93};
// Chromaticity is each component over the sum: 35.76 / 119.2 = 0.3 and 71.52 / 119.2 = 0.6, the
// sRGB green that the expected edges below end in.
const XYZColor kGreen{35.76, 71.52, 11.92};
const XYZColor kBlue{18.05, 7.22, 95.05};
const XYZColor kBlack{0.1, 0.1, 0.1};
const XYZColor kWhite{95.05, 100, 108.9};

} // namespace

TEST(GamutSection, DrawsTheTickedReferencesAndTheMeasuredTriangle)
{
    Harness h;
    h.builders().FillGamut(kBlack, kRed, kGreen, kBlue, kWhite);

    const RecordedChart& chart = h.chart(QStringLiteral("gamut"));
    // The slice ends with the first edge, so it also proves that background, axes and scales are
    // set before any line is added.
    const QStringList setup = chart.calls.mid(0, 14);
    const QStringList expectedSetup = {
        "chart.new(404, 400, 0xFFFF0000, 0xFF000000, 0)",
        "chart.setPlotArea(36, 16, 327, 367, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000)",
        "plotArea.setBackground(\"CIE_Chart_light.png\", 5)",
        "xAxis.setLabelOffset(-1000)",
        "xAxis.setColors(0x979797, 0xFFFF0002, -1, -1)",
        "xAxis.setWidth(0)",
        "xAxis.setTickWidth(0, -1)",
        "yAxis.setLabelOffset(-1000)",
        "yAxis.setColors(0x979797, 0xFFFF0002, -1, -1)",
        "yAxis.setWidth(0)",
        "yAxis.setTickWidth(0, -1)",
        "yAxis.setDateScale(0, 0.9, 0, 0)",
        "xAxis.setDateScale(0, 0.8, 0, 0)",
        "chart.addLineLayer([0.33,0.6], 0x00FF00, \"\", 0)",
    };
    EXPECT_EQ(setup, expectedSetup);
    // sRGB, Adobe RGB and P3 ticked at start: three edges each, then the measured triangle.
    const QStringList layers = callsStartingWith(chart.calls, QStringLiteral("chart.addLineLayer"));
    // Four triangles of three edges: indexes 0 to 2 are sRGB, 3 to 5 Adobe RGB, 6 to 8 P3 and 9 to
    // 11 the measured one. A line layer lists the y values of its two ends; the x values follow in
    // setXData.
    ASSERT_EQ(layers.size(), 12);
    EXPECT_EQ(layers[3], QStringLiteral("chart.addLineLayer([0.33,0.71], 0xAA55FF, \"\", 0)"));
    EXPECT_EQ(layers[6], QStringLiteral("chart.addLineLayer([0.32,0.69], 0x2B94E6, \"\", 0)"));
    EXPECT_TRUE(layers[9].endsWith(QStringLiteral("0xFF0000, \"\", 0)"))) << layers[9].toStdString();
    EXPECT_EQ(callsStartingWith(chart.calls, QStringLiteral("layer(1).")),
              (QStringList{"layer(1).setLineWidth(2)", "layer(1).setXData([0.64,0.15])"}))
        << "red to blue is the second edge";
    // The picture is made last, because it has to contain the layers added before.
    EXPECT_EQ(chart.calls.last(), QStringLiteral("chart.makeChartPicture()"));

    EXPECT_EQ(h.section(ReportSection::Gamut),
              (QStringList{"Color Gamut Of Display", "<picture 404x400>", "100% of sRGB, 74% of AdobeRGB, 74% of P3"}));
    EXPECT_EQ(h.content.percentTexts[0], QStringLiteral("100% of sRGB"));
    EXPECT_EQ(h.content.percentTexts[3], QString()) << "NTSC is not ticked";
    EXPECT_DOUBLE_EQ(h.rating(0), 5.0);
    EXPECT_FALSE(h.content.state.FilledGamut.isNull());
}

TEST(GamutSection, SummaryFollowsTheTickedReferencesAndTheRatingStaysSRGB)
{
    struct Case {
        // Indexed like references.gamut: 0 sRGB, 1 Adobe RGB, 2 P3, 3 NTSC, 4 Rec2020 and 7
        // DaVinci.
        std::array<bool, 8> ticked;
        const char* summary;
    };
    const Case cases[] = {
        {{false, false, false, false, false, false, false, false}, ""},
        {{false, false, false, true, false, false, false, false}, "68% of NTSC"},
        {{false, true, false, false, true, false, false, true}, "74% of AdobeRGB, 53% of Rec2020, 30% of DaVinci"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.content.references.gamut = c.ticked;
        h.builders().FillGamut(kBlack, kRed, kGreen, kBlue, kWhite);
        const QStringList paragraphs = h.section(ReportSection::Gamut);
        // The summary paragraph stays, with empty text, even when nothing is ticked.
        ASSERT_EQ(paragraphs.size(), 3);
        EXPECT_EQ(paragraphs[2], QString::fromUtf8(c.summary));
        EXPECT_EQ(h.content.percentTexts[0].isEmpty(), !c.ticked[0]);
        EXPECT_DOUBLE_EQ(h.rating(0), 5.0) << "the rating never depends on the sRGB box";
        int triangles = 0;
        // Each ticked reference adds three edges to the three of the measured triangle, so the
        // cases with 0, 1 and 3 ticks expect 3, 6 and 12 layers.
        for (bool t : c.ticked)
            triangles += t;
        EXPECT_EQ(callsStartingWith(h.chart(QStringLiteral("gamut")).calls, QStringLiteral("chart.addLineLayer")).size(),
                  3 * (triangles + 1));
    }
}

TEST(GamutSection, ScaleFactorPicksTheResolutionButNotThePictureSize)
{
    struct Case {
        double factor;
        int scale;
    };
    // The factors sit on both sides of the switches: 1.5 still draws at 1x while 1.75 goes up to
    // 2x, and 2.99 stays at 2x until 3.0 is reached.
    for (const Case c : {Case{1.0, 1}, Case{1.5, 1}, Case{1.75, 2}, Case{2.99, 2}, Case{3.0, 3}}) {
        Harness h;
        h.environment.scaleFactor = [&] { return c.factor; };
        h.builders().FillGamut(kBlack, kRed, kGreen, kBlue, kWhite);
        // At 2x the chart is really drawn with 808 x 800 pixels, not enlarged afterwards; the
        // chart.new call checked below has the same numbers.
        EXPECT_EQ(h.content.state.FilledGamut.size(), QSize(404 * c.scale, 400 * c.scale)) << c.factor;
        EXPECT_EQ(h.section(ReportSection::Gamut)[1], QStringLiteral("<picture 404x400>")) << c.factor;
        // The diagram keeps the chart's pixels, a finer grid on the same page area.
        const richtext::Document& section = h.content.section(ReportSection::Gamut);
        const QImage* diagram = nullptr;
        for (const richtext::Paragraph& p : section.paragraphs())
            for (const auto& item : p.items)
                if (const auto* picture = std::get_if<richtext::PictureItem>(&item))
                    diagram = &picture->image;
        ASSERT_NE(diagram, nullptr) << c.factor;
        EXPECT_EQ(diagram->size(), QSize(404 * c.scale, 400 * c.scale)) << c.factor;
        // The item is built from the image alone, so the print width has to come from what the
        // image carries. It is 404 / 72 = 5.61 inches at each scale, with more pixels to the inch
        // on denser screens.
        EXPECT_NEAR(richtext::pictureWidthInches(richtext::PictureItem{*diagram}), 404 / 72.0, 0.01) << c.factor;
        EXPECT_EQ(h.chart(QStringLiteral("gamut")).calls[0],
                  QStringLiteral("chart.new(%1, %2, 0xFFFF0000, 0xFF000000, 0)").arg(404 * c.scale).arg(400 * c.scale));
    }
}

TEST(GamutSection, ScaleXYMapsThePlotCorners)
{
    // The corners are those of the axis scales, 0 to 0.8 across and 0 to 0.9 up. Picture rows grow
    // downwards, so y = 0.9 maps to the top row 16 and y = 0 to row 16 + 367 = 383; across, 39 +
    // 327 = 366.
    const Types::xyColor topLeft = SectionBuilders::ScaleXY({0, 0.9});
    EXPECT_EQ(topLeft.x, 39.0);
    EXPECT_EQ(topLeft.y, 16.0);
    const Types::xyColor bottomRight = SectionBuilders::ScaleXY({0.8, 0});
    EXPECT_EQ(bottomRight.x, 366.0);
    EXPECT_EQ(bottomRight.y, 383.0);
}

TEST(GamutSection, PageBreakOnlyAfterAnotherSectionAndZeroPrimaryIsNotRated)
{
    Harness h;
    // The flag means that something has already been written. It is set once the harness exists
    // and before the fill reads it.
    globals::gbFirstPage = true;
    // The components of this red add up to 0, so its chromaticity would be a division by zero. The
    // section is still written and just the rating stays at -1.
    h.builders().FillGamut(kBlack, XYZColor{}, kGreen, kBlue, kWhite);
    EXPECT_EQ(h.combined().first(), QStringLiteral("<page break>"));
    EXPECT_EQ(h.section(ReportSection::Gamut).first(), QStringLiteral("Color Gamut Of Display"));
    EXPECT_EQ(h.rating(0), -1.0) << "a primary of 0;0;0 has no chromaticity to rate";

    Harness first;
    first.builders().FillGamut(kBlack, kRed, kGreen, kBlue, kWhite);
    EXPECT_EQ(first.combined().first(), QStringLiteral("Color Gamut Of Display"));
    // The fill leaves the flag set, so that the next section starts on a new page.
    EXPECT_TRUE(globals::gbFirstPage);
}

namespace {

// The box of the pixels near `centre` where two pictures differ clearly (by more
// than a PDF's compression of a picture changes it).
QRect BoxOfDifference(const QImage& a, const QImage& b, QPoint centre, int reach)
{
    // Measured per channel, and one channel beyond it is enough for a pixel to count as different.
    constexpr int kClearly = 48;
    QRect box;
    // A square of 2 * reach + 1 pixels around the centre, clipped to a. Nothing clips it to b, so
    // both pictures must have the same size.
    const QRect area = QRect(centre - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1)) & a.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > kClearly || std::abs(qGreen(p) - qGreen(q)) > kClearly ||
                std::abs(qBlue(p) - qBlue(q)) > kClearly)
                box |= QRect(x, y, 1, 1);
        }
    // Still a null rectangle when no pixel differs, which callers detect with isEmpty.
    return box;
}

// How many rows of the column are the measured triangle's red.
int RedRows(const QImage& picture, int column)
{
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QColor p = picture.pixelColor(column, y);
        // Red has to exceed the stronger of the other two channels by more than 128. Pure red
        // passes with 255; white, grey and yellow give 0, and a half blend with white such as
        // (255, 127, 127) gives 128 and just fails.
        rows += p.red() - std::max(p.green(), p.blue()) > 128;
    }
    return rows;
}

} // namespace

// What `use` answers of the gamut section built with no reference ticked, for a
// screen of `scale` times the density, with or without its primaries' markers.
template <typename Use>
auto WithGamut(int scale, bool markers, Use use)
{
    Harness h;
    // With no reference ticked, the measured triangle is the one whose edges are drawn.
    h.content.references.gamut = {};
    h.environment.scaleFactor = [scale] { return double(scale); };
    if (!markers)
        h.environment.picture = [](const QString&) { return QImage(); };
    h.builders().FillGamut(kBlack, kRed, kGreen, kBlue, kWhite);
    // The harness dies on return, so use must hand back a value and nothing that points into h.
    return use(h);
}

// The gamut section printed to a PDF and read back at 144 pixels an inch
// (pdftoppm); null where it cannot be.
QImage PrintedGamut(const ReportContent& content, const QString& folder, const QString& name)
{
    const QString pdf = folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
    {
        // The inner block ends the writer's life, which completes the file before pdftoppm opens
        // it.
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        richtext::printDocument(content.section(ReportSection::Gamut), writer, 1, 1, {});
    }
    QProcess tool;
    // The tool gets a bare output name, so the PNG lands in its working directory; with
    // -singlefile it is called name.png without a page number.
    tool.setWorkingDirectory(folder);
    tool.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"),
                                            QStringLiteral("-singlefile"), pdf, name});
    // Also fails when the tool never started, so a missing pdftoppm ends in the null image as
    // well.
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
        return {};
    return QImage(folder + QLatin1Char('/') + name + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

// Drawn for a screen of twice or three times the density, the diagram's primary
// markers and triangle lines are twice or three times their 1x pixels: the same
// size against the chart, and on paper, whatever screen it was made for. Each
// marker is found where the diagram drawn without markers differs from it.
TEST(GamutSection, MarkersAndLinesScaleWithTheChart)
{
    const XYZColor primaries[] = {kRed, kGreen, kBlue};
    const auto diagram = [](int scale, bool markers) {
        return WithGamut(scale, markers, [](const Harness& h) {
            return h.content.state.FilledGamut.convertToFormat(QImage::Format_ARGB32);
        });
    };
    std::array<QSize, 3> atOnce{};
    int linesAtOnce = 0;
    // The 1x pass must come first, since it records the sizes that the 2x and 3x passes are
    // measured against.
    for (const int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << scale << "x");
        const QImage with = diagram(scale, true);
        const QImage without = diagram(scale, false);
        ASSERT_EQ(with.size(), QSize(404 * scale, 400 * scale));
        Types::xyColor at[3];
        for (int k = 0; k < 3; ++k) {
            const XYZColor& c = primaries[k];
            // Dividing by the sum gives the chromaticity, which ScaleXY turns into 1x chart
            // pixels. The factor scale then moves the point onto the denser picture, and the
            // search window grows with it from 12 to 24 and 36 pixels.
            const double sum = c.X + c.Y + c.Z;
            at[k] = SectionBuilders::ScaleXY({c.X / sum, c.Y / sum});
            const QRect marker =
                BoxOfDifference(with, without, QPoint(int(at[k].x * scale), int(at[k].y * scale)), 12 * scale);
            ASSERT_FALSE(marker.isEmpty()) << "primary " << k << "'s marker";
            if (scale == 1)
                atOnce[k] = marker.size();
            // The tolerance of scale pixels is one pixel of the 1x chart, room for the rounding of
            // edges.
            EXPECT_NEAR(marker.width(), atOnce[k].width() * scale, scale) << "primary " << k;
            EXPECT_NEAR(marker.height(), atOnce[k].height() * scale, scale) << "primary " << k;
        }
        // The edge from red to blue, halfway between them, away from the markers.
        const int lines = RedRows(without, int((at[0].x + at[2].x) / 2 * scale));
        if (scale == 1) {
            linesAtOnce = lines;
            EXPECT_GE(lines, 2) << "the measured triangle's edge";
        }
        EXPECT_NEAR(lines, linesAtOnce * scale, scale) << "the measured triangle's edges";
    }
}

// Printed from a screen of 1x or of 2x, the diagram's markers are as large on
// paper: read back from the PDF at 144 pixels an inch, each marker (where the page
// printed without markers differs) has the same box.
TEST(GamutSection, MarkersKeepTheirSizeOnPaperWhateverScreenItWasPrintedFrom)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto printed = [&](int scale, bool markers) {
        return WithGamut(scale, markers, [&](const Harness& h) {
            // Scale and marker choice are part of the name, so the four printed files do not
            // overwrite one another.
            return PrintedGamut(h.content, folder.path(),
                                QStringLiteral("gamut-%1x-%2").arg(scale).arg(markers ? "with" : "without"));
        });
    };
    std::optional<QRect> atOnce;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "printed from " << scale << "x");
        const QImage with = printed(scale, true);
        const QImage without = printed(scale, false);
        ASSERT_FALSE(with.isNull() || without.isNull()) << "the printed pages read back";
        ASSERT_EQ(with.size(), without.size());
        // Reaching the longer page side from the centre covers the whole page, so the box encloses
        // the three markers together, their spacing included.
        const int reach = std::max(with.width(), with.height());
        const QRect markers = BoxOfDifference(with, without, with.rect().center(), reach);
        ASSERT_FALSE(markers.isEmpty()) << "the markers on paper";
        if (!atOnce)
            atOnce = markers;
        // Two pixels at 144 to the inch are about 0.35 mm on paper.
        EXPECT_LE(std::abs(markers.width() - atOnce->width()), 2) << markers.width() << " against " << atOnce->width();
        EXPECT_LE(std::abs(markers.height() - atOnce->height()), 2)
            << markers.height() << " against " << atOnce->height();
    }
}
