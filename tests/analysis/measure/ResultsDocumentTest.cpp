// The results document's frame and elements as the report reads them.
#include "analysis/measure/TarselResultsDocument.h"

#include <QDomDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace TarselResultsDocument;

namespace {

// An indent of -1 makes Qt add no white space at all, so a whole document can be compared with one
// string.
QString Serialised(const QDomDocument& document)
{
    return document.toString(-1);
}

} // namespace

TEST(MeasureResultsDocument, FrameAndGamutElement)
{
    auto document = Create(QStringLiteral("Écran – 1"));
    // The arguments come as black, red, green, blue, white, but the element puts white second.
    // Distinct values for each colour would show a mix-up. Values are written with four decimals,
    // so 100 becomes 100.0000.
    WriteGamut(*document, {0.1, 0.2, 0.3}, {41.24, 21.26, 1.93}, {35.76, 71.52, 11.92}, {18.05, 7.22, 95.05},
               {95.0456, 100, 108.9058});
    EXPECT_EQ(Serialised(*document),
              "<Tarsel><Version>2</Version><DisplayName>Écran – 1</DisplayName><gamut>"
              "<black>0.1000;0.2000;0.3000</black><white>95.0456;100.0000;108.9058</white>"
              "<red>41.2400;21.2600;1.9300</red><green>35.7600;71.5200;11.9200</green>"
              "<blue>18.0500;7.2200;95.0500</blue></gamut></Tarsel>");
}

TEST(MeasureResultsDocument, ValuesKeepTheirPointUnderADecimalCommaLocale)
{
    const QLocale previous;
    // Formatting through the default locale would now write "0,0012", which the report could not
    // read as a number with a point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto document = Create(QStringLiteral("D"));
    WriteContrast(*document, {{0.0012, -0.0012, 0}}, {{120.5, 130.25, 140.125}});
    // Put back before the check, so that later tests do not run under the German locale.
    QLocale::setDefault(previous);
    EXPECT_EQ(Serialised(*document),
              "<Tarsel><Version>2</Version><DisplayName>D</DisplayName><contrast><meas>"
              "<black>0.0012;-0.0012;0.0000</black><white>120.5000;130.2500;140.1250</white></meas></contrast></Tarsel>");
}

TEST(MeasureResultsDocument, ToneAndPresetElements)
{
    auto document = Create(QStringLiteral("D"));
    ToneSet set;
    // Only the last of the nine levels is filled, so finding it in the last "lum" proves the
    // order, and the count of nine proves that levels left at zero are written too.
    set.lum[8] = {95, 100, 108};
    WriteTone(*document, {set});
    WriteOSD(*document, {QStringLiteral("Photo 'sRGB' ☀")}, {{0, 0, 0}}, {{1, 2, 3}});
    const QDomElement root = document->documentElement();
    const QDomElement tone = root.firstChildElement("tone");
    EXPECT_EQ(tone.firstChildElement("set").firstChildElement("title").text(), "");
    EXPECT_EQ(tone.firstChildElement("set").elementsByTagName("lum").count(), 9);
    EXPECT_EQ(tone.firstChildElement("set").lastChildElement("lum").text(), "95.0000;100.0000;108.0000");
    const QDomElement meas = root.firstChildElement("osd").firstChildElement("meas");
    EXPECT_EQ(meas.firstChildElement("title").text(), QStringLiteral("Photo 'sRGB' ☀"));
    EXPECT_EQ(meas.firstChildElement("white").text(), "1.0000;2.0000;3.0000");
}

TEST(MeasureResultsDocument, UniformityLevelsGoBrightestFirstWithRoundedTitles)
{
    auto document = Create(QStringLiteral("D"));
    UniformityReadings readings{};
    // The first index is the brightness level, the second the grid cell. Level 3 is the brightest
    // and cell 4 the centre.
    readings[3][4] = {1, 2, 3};
    WriteUniformity(*document, readings);
    const QDomElement uniformity = document->documentElement().firstChildElement("uniformity");
    QStringList titles;
    for (QDomElement b = uniformity.firstChildElement("bright"); !b.isNull(); b = b.nextSiblingElement("bright")) {
        titles << b.firstChildElement("title").text();
        EXPECT_EQ(b.elementsByTagName("lum").count(), 9);
    }
    EXPECT_EQ(titles, (QStringList{"Uniformity for Brightness 100%", "Uniformity for Brightness 83%",
                                   "Uniformity for Brightness 67%", "Uniformity for Brightness 50%"}));
    // The first "bright" element comes from level index 3, so its fifth "lum" has to hold the one
    // reading set above; the levels are written in reverse, the cells in order.
    EXPECT_EQ(uniformity.firstChildElement("bright").elementsByTagName("lum").at(4).toElement().text(),
              "1.0000;2.0000;3.0000");
}

TEST(MeasureResultsDocument, AccuracyStatistics)
{
    // The first case has its minimum in the middle, so taking the first value would fail: (1.5 +
    // 0.5 + 2.5) / 3 = 1.5. The second repeats the minimum, and both count in the average.
    const struct {
        std::vector<double> deltaE;
        double min, max, avg;
    } cases[] = {
        {{1.5, 0.5, 2.5}, 0.5, 2.5, 1.5},
        {{0.7, 0.7, 3.0}, 0.7, 3.0, 4.4 / 3.0},
        {{}, 0.0, 0.0, 0.0}, // no patch: zeros, not the sentinels and 0 / 0
    };
    for (const auto& c : cases) {
        const AccuracyStatistics s = Statistics(c.deltaE);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_DOUBLE_EQ(s.avg, c.avg);
    }
}

TEST(MeasureResultsDocument, AccuracyElement)
{
    auto document = Create(QStringLiteral("D"));
    // The deltaE is written as given and not worked out again from the two Lab values, whose plain
    // distance is about 1.68. With one sample, minimum and average both equal it, rounded to
    // 2.3457.
    WriteColorAccuracy(*document, {{QStringLiteral("Red"), {50.5, -20, 10}, {49.25, -19.5, 11}, 2.3456789, 0xFF8007}});
    const QDomElement accuracy = document->documentElement().firstChildElement("coloraccuracy");
    EXPECT_EQ(accuracy.firstChildElement("min").text(), "2.3457");
    EXPECT_EQ(accuracy.firstChildElement("avg").text(), "2.3457");
    const QDomElement sample = accuracy.firstChildElement("sample");
    EXPECT_EQ(sample.firstChildElement("name").text(), "Red");
    EXPECT_EQ(sample.firstChildElement("oLab").text(), "50.5000;-20.0000;10.0000");
    EXPECT_EQ(sample.firstChildElement("mLab").text(), "49.2500;-19.5000;11.0000");
    EXPECT_EQ(sample.firstChildElement("deltaE").text(), "2.3457");
    // The packed colour is split into its bytes, FF, 80 and 07, and each is padded to three
    // digits, so 7 becomes 007.
    EXPECT_EQ(sample.firstChildElement("mRGB").text(), "255;128;007");
}
