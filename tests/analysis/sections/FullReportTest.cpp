// A whole results document through the report fill and every builder.
#include "analysis/results/ReportFill.h"
#include "analysis/sections/ReportPages.h"
#include "shared/xml/BoundedXml.h"

#include "tests/analysis/sections/SectionsHarness.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace sectiontest;

namespace {

QString xyz(double X, double Y, double Z)
{
    // Each number is written with QString's default of six significant digits, so 142.760594
    // becomes 142.761 in the document.
    return QStringLiteral("%1;%2;%3").arg(X).arg(Y).arg(Z);
}

// A neutral of luminance y. Since X and Z scale along with it, the readings built from this differ
// in brightness and not in colour.
QString d65(double y)
{
    return xyz(0.95047 * y, y, 1.08883 * y);
}

// Builds a results document with data for each section, in which the figures the tests look for
// are known beforehand. The gamut holds sRGB primaries and the tone steps follow an exact power
// curve.
QByteArray goldenDocument()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><Tarsel><Version>2</Version><DisplayName>Studio 27</DisplayName>");
    xml += QStringLiteral("<gamut><black>0.1;0.1;0.1</black><white>95.05;100;108.9</white><red>41.24;21.26;1.93</red>"
                          "<green>35.76;71.52;11.92</green><blue>18.05;7.22;95.05</blue></gamut>");
    xml += QStringLiteral("<tone><set><title>Standard</title>");
    // Nine steps from black at 0.2 up to 150.2 with an exponent of 2.2; the middle one, i = 4, is
    // 0.2 + 150 * 0.2176 = 32.85. The exponent is what the tone section has to report as the
    // measured gamma.
    for (int i = 0; i < 9; ++i)
        xml += QStringLiteral("<lum>") + d65(0.2 + 150 * std::pow(i / 8.0, 2.2)) + QStringLiteral("</lum>");
    xml += QStringLiteral("</set></tone><contrast>");
    // Blacks run from 0.05 to 0.25 and whites from 60 to 260, so the first setting lies below the
    // 80 needed for a contrast rating and the other four count.
    for (int i = 0; i < 5; ++i)
        xml += QStringLiteral("<meas><black>") + d65(0.05 + 0.05 * i) + QStringLiteral("</black><white>") +
               d65(60 + 50 * i) + QStringLiteral("</white></meas>");
    xml += QStringLiteral("</contrast><osd><meas><title>Standard</title><black>") + d65(0.2) +
           QStringLiteral("</black><white>") + d65(250) + QStringLiteral("</white></meas></osd><uniformity>");
    for (int level : {100, 50}) {
        xml += QStringLiteral("<bright><title>Uniformity for Brightness %1%</title>").arg(level);
        // The centre cell, index 4, is the brightest: 200 against 180 at level 100, and 100
        // against 90 at level 50, so the outer cells stand at 90 % of it in both.
        for (int c = 0; c < 9; ++c)
            xml += QStringLiteral("<lum>") + d65(level * (c == 4 ? 2.0 : 1.8)) + QStringLiteral("</lum>");
        xml += QStringLiteral("</bright>");
    }
    xml += QStringLiteral("</uniformity><coloraccuracy><min>0.3</min><max>2.1</max><avg>1.0</avg>"
                          "<sample><name>Red</name><oLab>50;60;40</oLab><mLab>51;59;41</mLab><deltaE>2.1</deltaE>"
                          "<mRGB>255;0;0</mRGB></sample>"
                          "<sample><name>Grey</name><oLab>50;0;0</oLab><mLab>50.2;0.1;0</mLab><deltaE>0.3</deltaE>"
                          "<mRGB>128;128;128</mRGB></sample></coloraccuracy></Tarsel>");
    return xml.toUtf8();
}

} // namespace

TEST(FullReport, EverySectionIsBuiltAndRated)
{
    Harness h;
    // The fill works on the harness's own content and builders, so its results can be read back
    // through h.
    ReportFill fill(h.content, h.builders());
    const quello::XmlParseResult parsed = quello::ParseBoundedXml(goldenDocument());
    ASSERT_EQ(parsed.error, 0) << parsed.message.toStdString();
    fill.FillAll(parsed.root, FillFlags::all());

    QStringList names;
    for (const RecordedChart& chart : h.charts)
        names << chart.name;
    // The order of the charts fixes the order of the sections. Two brightness levels, each shown
    // for luminance and for colour, give the four pairs of uniformity table and map.
    EXPECT_EQ(names, (QStringList{"gamut", "tone", "grayramp", "contrast", "osd", "uniformityTable", "uniformityMap",
                                  "uniformityTable", "uniformityMap", "uniformityTable", "uniformityMap",
                                  "uniformityTable", "uniformityMap", "accuracy", "rating"}));
    // An unrated slot holds -1, so zero or more means that the fill reached this rating.
    for (int k = 0; k < 8; ++k)
        EXPECT_GE(h.rating(k), 0.0) << "rating " << k;
    EXPECT_EQ(h.section(ReportSection::Gamut)[2], QStringLiteral("100% of sRGB, 74% of AdobeRGB, 74% of P3"));
    EXPECT_EQ(h.section(ReportSection::Tone)[1], QStringLiteral("Measured Display Gamma: 2.2 (0.00)"))
        << "the tone section begins with its set title after the gamut section";
    // Every section after the first starts on a new page of the combined document.
    const QStringList combined = h.combined();
    EXPECT_EQ(combined.first(), QStringLiteral("Color Gamut Of Display"));
    // Ten breaks separate eleven blocks: the gamut section comes first and has none, tone accounts
    // for two, uniformity for four, and contrast, presets, accuracy and rating for one each.
    EXPECT_EQ(combined.count(QStringLiteral("<page break>")), 1 + 1 + 1 + 1 + 4 + 1 + 1);

    // A refill from a gamut check box draws the diagram again with the new references.
    h.charts.clear();
    // Index 1 is Adobe RGB, whose share must drop out of the summary below. The charts were
    // cleared just before, so the front one can only come from the refill.
    h.content.references.gamut[1] = false;
    fill.FillAll(parsed.root, FillFlags::gamutReference());
    ASSERT_FALSE(h.charts.empty());
    EXPECT_EQ(h.charts.front().name, QStringLiteral("gamut"));
    EXPECT_EQ(h.section(ReportSection::Gamut)[2], QStringLiteral("100% of sRGB, 74% of P3"));
}

TEST(FullReport, PagesAndPdfAreWritten)
{
    Harness h;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDomDocument results;
    ASSERT_TRUE(results.setContent(goldenDocument()));
    // Writes numbered PNG pages starting at 1 and one PDF under the same base name, and returns
    // the number of pages.
    const int pages = SaveReportPages(results, folder.path(), QStringLiteral("report"));
    // One page per section block: gamut, tone (2), contrast, presets, uniformity (4), accuracy, rating.
    EXPECT_GE(pages, 11);
    for (int p = 1; p <= pages; ++p) {
        const QImage page(folder.filePath(QStringLiteral("report-%1.png").arg(p)));
        ASSERT_FALSE(page.isNull()) << p;
        EXPECT_GT(page.width(), 0);
    }
    // No picture may exist beyond the returned count, so the count is neither too low nor too
    // high.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("report-%1.png").arg(pages + 1))));
    QFile pdf(folder.filePath(QStringLiteral("report.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf.fileName(), QStringLiteral("-")});
    // Where pdftotext cannot be started the text check is left out and the test can still pass on
    // the files alone.
    if (text.waitForStarted(10000)) { // poppler-utils installed
        ASSERT_TRUE(text.waitForFinished(30000));
        ASSERT_EQ(text.exitCode(), 0);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* heading : {"Color Gamut Of Display", "Measured Display Gamma: 2.2 (0.00)", "Monitor Rating",
                                    "Color Accuracy", "Luminance Uniformity for Brightness 100%"})
            EXPECT_TRUE(printed.contains(QString::fromLatin1(heading))) << heading;
    }

    // A document without content yields 0 pages instead of an empty report.
    QDomDocument broken;
    EXPECT_EQ(SaveReportPages(broken, folder.path(), QStringLiteral("none")), 0);
}
