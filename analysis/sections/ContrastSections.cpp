// The white luminance and contrast section (per brightness setting, with the
// white-point and contrast ratings) and the display presets section (per
// preset, no rating): one table each, of the same five columns.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/colormath/ColorSpaces.h"
#include "analysis/sections/ReportNumbers.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <cmath>

using namespace charts;

namespace {

// The ratio is rounded to tens: 243.7 over 0.25 is 974.8 and gives 970. A black below 0.0001 would
// blow up the quotient, so it returns 0 instead. A NaN black fails that comparison and yields a
// NaN ratio, which NumberCell later turns into the dash.
double contrastRatio(const XYZColor& black, const XYZColor& white)
{
    if (black.Y < 0.0001)
        return 0;
    return std::round(white.Y / black.Y / 10.0) * 10.0;
}

// "6500 (0.313,0.329)", in German "6500 (0,313; 0,329)". A white without chromaticity (0;0;0, a missing white)
// has no temperature either: the cell is the dash alone, as every cell without a
// number.
QString whitePointText(double kelvin, Types::xyColor xy)
{
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y))
        return kNoNumber;
    // The temperature is rounded to the nearest hundred: 6547 shows as 6500, 6551 as 6600.
    return FormatNumber(std::round(kelvin / 100.0) * 100.0, QStringLiteral("#0")) + QStringLiteral(" (") +
           FormatNumber(xy.x, QStringLiteral("#0.000")) + FigureSeparator(QStringLiteral(",")) + FormatNumber(xy.y, QStringLiteral("#0.000")) + u')';
}

} // namespace

// Shared by FillContrast and FillOSD, which differ only in the texts of the first column and the
// observer name. Element i of the three lists describes one setting and lands in row i + 1, under
// the titles. Empty lists give a table with the title row alone.
QImage SectionBuilders::whiteTable(const QString& observerName, const std::vector<QString>& settings,
                                   const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites)
{
    // Rows past the shortest list have no partner readings and are left out.
    const std::size_t n = std::min({settings.size(), blacks.size(), whites.size()});
    const QString font = globals::DefaultLangFont();
    XYChart chart(600, 400, BackgroundColor, Transparent, 0);
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    chart.setFontTable(0, font);
    MLTable* table = chart.addTable(0, 0, TopLeft, 5, static_cast<int>(n) + 1);
    table->getStyle()->setMargin(12, 12, 2, 2);
    table->getStyle()->setFontSize(10, 0);
    const QString titles[] = {Tarsel_Strings1::kSetting(), Tarsel_Strings1::kBrightness(), Tarsel_Strings1::kBlack(),
                              Tarsel_Strings1::kContrast(), Tarsel_Strings1::IDS_WhitePoint()};
    for (int c = 0; c < 5; ++c)
        table->setText(c, 0, titles[c]);
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i) + 1;
        table->setText(0, row, settings[i]);
        table->setText(1, row, FormatNumber(whites[i].Y, QStringLiteral("#0.0")));
        table->setText(2, row, FormatNumber(blacks[i].Y, QStringLiteral("#0.00")));
        const double ratio = contrastRatio(blacks[i], whites[i]);
        // The check is on the ratio itself and not on the formatted text, so a ratio that is not
        // finite loses its " : 1" as well.
        table->setText(3, row, ReportNumbers::NumberCell({ratio}, FormatNumber(ratio, QStringLiteral("#0")) + QStringLiteral(" : 1")));
        table->setText(4, row, whitePointText(static_cast<double>(mMath.ColorTemperature(whites[i])),
                                              mMath.XYZToxy(whites[i])));
    }
    return finishTableChart(chart, *table, observerName);
}

// Readings carry no setting of their own: the brightness label comes from the position in the
// list, which must therefore run in even steps from the lowest setting to the highest. The table
// shows all settings, while the two ratings use only the bright ones.
void SectionBuilders::FillContrast(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites)
{
    const std::size_t n = std::min(blacks.size(), whites.size());
    std::vector<QString> settings(n);
    // The steps are spread evenly from 0 to 100: five settings give 0, 25, 50, 75 and 100 %. The
    // single setting is a case of its own also because n - 1 would be a division by zero.
    for (std::size_t i = 0; i < n; ++i) {
        // A single setting is the display at full brightness.
        const double percent = n == 1 ? 100.0 : static_cast<double>(i * 100) / static_cast<double>(n - 1);
        settings[i] = FormatNumber(percent, QStringLiteral("#0.#")) + QStringLiteral(" %");
    }

    mContent.BeginSectionPart();
    appendText(ReportSection::Contrast, Tarsel_Strings1::kBrightnessTest());
    appendPicture(ReportSection::Contrast, whiteTable(QStringLiteral("contrast"), settings, blacks, whites));

    // Both ratings over the settings whose white reaches 80 cd/m2; none of them:
    // not rated.
    double sumX = 0, sumY = 0, sumContrast = 0;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Written as a negated >= so that a NaN luminance is skipped too; "< 80" would let it into
        // the sums.
        if (!(whites[i].Y >= 80))
            continue;
        // Chromaticities are averaged, not XYZ values, so a brighter setting weighs no more than a
        // dimmer one.
        const Types::xyYColor xyY = ColorSpaces::XYZ2xyY(whites[i]);
        sumX += xyY.x;
        sumY += xyY.y;
        sumContrast += contrastRatio(blacks[i], whites[i]);
        ++count;
    }
    auto& rating = mContent.state.mMonitorRating;
    // Leaves before the divisions by count below.
    if (count == 0) {
        rating[kRatingWhitePoint] = -1;
        rating[kRatingContrast] = -1;
        return;
    }
    XYZColor d65;
    ColorSpaces::cmsD65_XYZ(d65);
    // Both colours get the same Y of 1, so the difference comes from chromaticity alone: the
    // average white against 0.313, 0.329.
    const double dE = ColorSpaces::CalculateDeltaE(Types::xyYColor{0.313, 0.329, 1},
                                                   Types::xyYColor{sumX / count, sumY / count, 1}, d65);
    // One point is lost per unit of difference: 1.2 gives 3.8, and 5 or more gives 0. A negative
    // or NaN difference is stored as not rated.
    const double whitePoint = 5 - std::min(dE, 5.0);
    rating[kRatingWhitePoint] = std::isfinite(whitePoint) && dE >= 0 ? whitePoint : -1.0;
    // A hundred of contrast is worth one point, capped at 500: an average of 350 gives 3.5, one of
    // 1000 gives 5.
    const double contrast = std::min(sumContrast / count, 500.0) / 100.0;
    rating[kRatingContrast] = std::isfinite(contrast) ? contrast : -1.0;
}

// The preset names take the place of the brightness labels, and lists of unequal length are left
// to whiteTable. Nothing is written to the ratings here.
void SectionBuilders::FillOSD(const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
                              const std::vector<XYZColor>& whites)
{
    mContent.BeginSectionPart();
    appendText(ReportSection::OSD, Tarsel_Strings1::kWhitePointOnDifferentOSDTest());
    appendPicture(ReportSection::OSD, whiteTable(QStringLiteral("osd"), titles, blacks, whites));
}
