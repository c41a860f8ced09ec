/*
 * Feeds synthetic grey ramps to FillTone and checks what comes out: the paragraphs of the section
 * and of the combined report, the recorded calls of the tone and grey-ramp charts, and the tone
 * rating in slot 1 of the state. Most tests compare recorded text. The last one replaces the
 * harness's observer and works on pixels instead, redrawing the grey-ramp chart without its axis
 * titles to tell title ink from label ink. A harness keeps its documents, ratings and charts from
 * one fill to the next, so independent cases each build their own.
 */
#include "tests/analysis/sections/GrayRampPixels.h"
#include "tests/analysis/sections/SectionsHarness.h"

#include "analysis/richtext/RichDocument.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sectiontest;

namespace {

// A display with Y = black + 100 (i / (n - 1))^gamma, its steps D65-coloured.
std::vector<XYZColor> ramp(double gamma, int n = 9, double black = 0.2)
{
    // The nine default steps lie 12.5 % apart. With gamma 2 the middle one, i = 4, has Y = 0.2 +
    // 100 * 0.25 = 25.2. At least two steps are needed, as n - 1 is the divisor.
    std::vector<XYZColor> steps;
    for (int i = 0; i < n; ++i) {
        const double y = black + 100 * std::pow(static_cast<double>(i) / (n - 1), gamma);
        steps.push_back({0.95047 * y, y, 1.08883 * y});
    }
    return steps;
}

// The name is the last argument of the recorded call: the text after the final ", " without the
// closing bracket. Its quotation marks stay on, which is why the expected names carry them. A name
// containing ", " would be cut.
QStringList layerNames(const RecordedChart& chart)
{
    QStringList names;
    for (const QString& line : callsStartingWith(chart.calls, QStringLiteral("chart.addSplineLayer")))
        names << line.section(QStringLiteral(", "), -1).chopped(1);
    return names;
}

} // namespace

TEST(ToneSection, PowerLawRampGivesItsGammaAndTheTopRating)
{
    Harness h;
    h.builders().FillTone(ramp(2.2), QStringLiteral("Standard"), 0);
    // With a target of 0 the gamma line names no preset gamma. The section alone has no page
    // break, while the combined report below puts one before the grey ramp.
    EXPECT_EQ(h.section(ReportSection::Tone),
              (QStringList{"Tone Response Test", "Standard", "Measured Display Gamma: 2.2 (0.00)", "Tone Response",
                           "<picture 540x540>", "Gray Ramp", "<picture 540x270>"}));
    EXPECT_EQ(h.combined(),
              (QStringList{"Tone Response Test", "Standard", "Measured Display Gamma: 2.2 (0.00)", "Tone Response",
                           "<picture 540x540>", "<page break>", "Gray Ramp", "<picture 540x270>"}));
    EXPECT_NEAR(h.rating(1), 5.0, 1e-6);

    const RecordedChart& tone = h.chart(QStringLiteral("tone"));
    EXPECT_EQ(tone.calls.mid(0, 6),
              (QStringList{"chart.new(540, 540, 0xFFFF0000, 0xFF000000, 0)", "chart.setDropShadow(0xAAAAAA, 5, 0x7FFFFFFF, 5)",
                           "chart.setBorder(0x000000)",
                           "chart.setPlotArea(50, 20, 470, 470, 0xFF000000, -1, -1, 0xC0C0C0, 0xC0C0C0)",
                           "xAxis.setLinearScale(0, 100, 10, 0)", "xAxis.setWidth(3)"}));
    EXPECT_TRUE(tone.calls.contains(QStringLiteral("yAxis.setTitle(\"Output Brightness\", \"System\", 9, 0xFFFF0002)")));
    EXPECT_TRUE(tone.calls.contains(QStringLiteral("chart.addLegend(55, 25, false, \"System\", 9)")));
    EXPECT_EQ(layerNames(tone), (QStringList{"\"Gamma 1.8\"", "\"Gamma 2.2\"", "\"Measured\""}));
    // Layers are numbered in drawing order, so the measured curve is layer 2 only while both
    // reference curves come before it.
    EXPECT_TRUE(tone.calls.contains(QStringLiteral("layer(2).setXData([0,12.5,25,37.5,50,62.5,75,87.5,100])")));
    EXPECT_TRUE(tone.calls.contains(QStringLiteral("layer(2).setLineWidth(3)")));

    const RecordedChart& gray = h.chart(QStringLiteral("grayramp"));
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("yAxis.setAutoScale(0, 0, 0)")));
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("yAxis.setMargin(10, 10)"))) << "room for the end points' symbols";
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("xAxis.setMargin(10, 0)"))) << "room for the white step's symbol";
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("xAxis.setLinearScale(0, 100, 0, 0)")));
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("layer(0).setXData([12.5,25,37.5,50,62.5,75,87.5,100])")))
        << "black is left out";
    EXPECT_TRUE(gray.calls.contains(QStringLiteral("layer(0).setSymbol(7, 9, 0x000000, -1, 1)")));
}

TEST(ToneSection, GammaLineCurvesAndRatingFollowTheSet)
{
    struct Case {
        double gamma;
        double target;
        bool gamma18, gamma22;
        const char* line;
        QStringList curves;
        double rating;
    };
    // Without a target, gamma 2.0 earns 2.5 and 2.6 earns 0, where the test above gets 5 for 2.2.
    // A target of 2.4 adds the preset text to the line and a preference curve after the measured
    // one. Switching off a reference gamma removes just its curve.
    const Case cases[] = {
        {2.0, 0, true, true, "Measured Display Gamma: 2.0 (0.00)", {"\"Gamma 1.8\"", "\"Gamma 2.2\"", "\"Measured\""}, 2.5},
        {1.8, 2.4, false, false,
         "Measured Display Gamma: 1.8 (0.00)              Display Preset Gamma: 2.4",
         {"\"Measured\"", "\"Preference Gamma\""}, 0},
        {2.6, 0, false, true, "Measured Display Gamma: 2.6 (0.00)", {"\"Gamma 2.2\"", "\"Measured\""}, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        h.content.references.gamma18 = c.gamma18;
        h.content.references.gamma22 = c.gamma22;
        h.builders().FillTone(ramp(c.gamma), QString(), c.target);
        const QStringList paragraphs = h.section(ReportSection::Tone);
        // Paragraph 0 is the section heading. A title would take index 1, so finding the gamma
        // line there shows that the empty title left no blank paragraph.
        EXPECT_EQ(paragraphs[1], QString::fromLatin1(c.line)) << "no title paragraph for an empty title";
        EXPECT_EQ(layerNames(h.chart(QStringLiteral("tone"))), c.curves);
        EXPECT_NEAR(h.rating(1), c.rating, 1e-6) << c.gamma;
    }
}

TEST(ToneSection, SecondSetStartsOnANewPageAndDecidesTheRating)
{
    Harness h;
    h.content.state.savelumcount = -1; // as every fill leaves it
    h.builders().FillTone(ramp(2.2), QStringLiteral("A"), 0);
    h.builders().FillTone(ramp(2.0), QStringLiteral("B"), 0);
    const QStringList section = h.section(ReportSection::Tone);
    EXPECT_EQ(section.count(QStringLiteral("Tone Response Test")), 1);
    // The first set fills paragraphs 0 to 6 and the heading is not repeated, so the second title
    // is at 7. In the combined report the break before the first grey ramp shifts this by one: the
    // new page break is at 8 and the title at 9.
    EXPECT_EQ(section[7], QStringLiteral("B"));
    const QStringList combined = h.combined();
    EXPECT_EQ(combined[8], QStringLiteral("<page break>"));
    EXPECT_EQ(combined[9], QStringLiteral("B"));
    // The later set replaces the rating: gamma 2.0 gives 2.5, where the first set alone would have
    // left 5.
    EXPECT_NEAR(h.rating(1), 2.5, 1e-6);
    EXPECT_EQ(h.content.state.savelums.size(), 2u);
}

TEST(ToneSection, ShortOrFlatSetsAreNotRated)
{
    Harness h;
    // Starts from a valid rating, so that the -1 below proves the fill cleared it and did not
    // merely leave it unset.
    h.content.state.mMonitorRating[1] = 4;
    h.builders().FillTone(ramp(2.2, 3), QStringLiteral("Short"), 0);
    EXPECT_EQ(h.section(ReportSection::Tone),
              (QStringList{"Tone Response Test", "Short", "Too few steps to evaluate the tone response."}));
    EXPECT_EQ(h.rating(1), -1.0);
    EXPECT_TRUE(h.charts.empty());

    Harness flat;
    // Nine steps are enough in number, but with equal luminances there is no range to take a gamma
    // from.
    std::vector<XYZColor> steps(9, XYZColor{1, 1, 1});
    flat.builders().FillTone(steps, QString(), 0);
    EXPECT_EQ(flat.rating(1), -1.0) << "equal reference luminances";
}

namespace {

// Where the ink of one picture differs from the other's: the box around it.
QRect Difference(const QImage& a, const QImage& b)
{
    // Starts as a null rectangle, which takes on the first differing pixel and then grows; equal
    // pictures leave it empty. The loops follow the size of a, so b must be at least as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

// The grey ramp of a display that warms towards black (its lowest point at
// 12.5 %, its highest the white step at 100 %) and of one that cools towards black
// (the other way round): every point with its symbol lies whole inside the plot
// and off the axes, and no axis title comes near a tick label. Read from the
// chart's pixels, drawn in the machine's own fonts.
TEST(ToneSection, GrayRampShowsEveryPointWholeAndTitlesClearOfTheLabels)
{
    struct Case {
        const char* what;
        QPointF from, to; // the chromaticities of the 12.5 % step and of white
    };
    const Case cases[] = {
        {"warm blacks, 5000 K to 6500 K", {0.3450, 0.3516}, {0.3127, 0.3290}},
        {"cool blacks, 10000 K to 6500 K", {0.2807, 0.2884}, {0.3127, 0.3290}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // Cleared after the harness is built, since the harness brings a fixed text measure that
        // would hide how much room real labels take.
        charts::SetTextMeasure({}); // the fonts' own sizes
        QImage withTitles, withoutTitles[2];
        // This takes the place of the harness's recorder, so h.charts stays empty here. It is set
        // before the first call of builders(), which creates the builders from this environment.
        h.environment.chartObserver = [&](const QString& name, const charts::XYChart& observed) {
            if (name != QLatin1String("grayramp"))
                return;
            // The same chart drawn again without one axis title: the pixels that
            // change are the title's, and the ink that stays is the labels'.
            auto& chart = const_cast<charts::XYChart&>(observed);
            withTitles = chart.makeChartPicture().convertToFormat(QImage::Format_RGB32);
            for (int axis = 0; axis < 2; ++axis) {
                charts::Axis& turned = axis == 0 ? *chart.yAxis() : *chart.xAxis();
                const QString title = turned.title;
                turned.title.clear();
                withoutTitles[axis] = chart.makeChartPicture().convertToFormat(QImage::Format_RGB32);
                // Put back before the next pass, so that each picture lacks exactly one title and
                // the chart leaves the observer with both.
                turned.title = title;
            }
        };
        h.builders().FillTone(grayramp::TintedSteps(c.from, c.to), QString(), 0);

        // The section also holds the tone response picture; the size picks out the grey ramp.
        QImage shown;
        for (const richtext::Paragraph& p : h.content.section(ReportSection::Tone).paragraphs())
            for (const auto& item : p.items)
                if (const auto* picture = std::get_if<richtext::PictureItem>(&item);
                    picture && picture->image.size() == grayramp::kChart)
                    shown = picture->image;
        ASSERT_FALSE(shown.isNull()) << "the grey-ramp picture";
        EXPECT_EQ(grayramp::CutPoint(shown).toStdString(), "");

        ASSERT_FALSE(withTitles.isNull());
        for (int axis = 0; axis < 2; ++axis) {
            SCOPED_TRACE(axis == 0 ? "the y axis (Kelvin)" : "the x axis (Input RGB)");
            const QRect title = Difference(withTitles, withoutTitles[axis]);
            // Without this check a title that was never drawn would leave no area to search, and
            // the test would pass without testing anything.
            ASSERT_FALSE(title.isEmpty()) << "the title is drawn";
            // No ink of a label within three pixels of the title's: on paper the
            // chart is printed smaller (480 of its 540 pixels across A4's text)
            // and smoothed, and a gap of two pixels closes there.
            const QImage& labels = withoutTitles[axis];
            // The picture's outermost pixels are left out, which also keeps the search inside the
            // image: a title starting at x = 2 would reach to -1 and is searched from 1.
            const QRect around = title.adjusted(-3, -3, 3, 3).intersected(labels.rect().adjusted(1, 1, -1, -1));
            // QRect's bottom and right are the last pixels inside it, hence <=. The title is
            // absent from this picture, so dark pixels here belong to something else, and the
            // first one ends the test.
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    ASSERT_FALSE(grayramp::Dark(labels, x, y))
                        << "a label's ink at " << x << "," << y << " by the title from " << title.left() << ","
                        << title.top() << " to " << title.right() << "," << title.bottom();
        }
    }
}
