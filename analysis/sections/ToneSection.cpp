// The tone response section: per measured set the gamma line, the tone chart
// against the reference curves, the grey ramp's colour temperatures and the tone
// rating.
#include "analysis/sections/SectionBuilders.h"

#include "analysis/charts/NumberFormat.h"
#include "analysis/sections/SectionNotes.h"
#include "analysis/state/TextCatalogue.h"
#include "analysis/state/globals.h"

#include <cmath>

using namespace charts;

namespace {

// The tone and grey-ramp charts share their frame.
void frame(XYChart& chart)
{
    chart.setDropShadow(0xAAAAAA, 5, SameAsPartner, 5);
    chart.setBorder(0x000000);
}

void axisTexts(Axis& axis, const QString& title)
{
    const QString font = globals::DefaultLangFont();
    axis.setTitle(title, font, 9, TextColor);
    axis.setLabelStyle(font, 8, TextColor, 0);
}

} // namespace

// Scales the steps to a curve from 0 to 1 in both directions. The curve has one point fewer than
// there are steps, and the last of those points is the reference for 1: five steps give points at
// 0, 1/3, 2/3 and 1 from steps 0 to 3, and step 4 is not used. An empty set or a single step makes
// at() throw, so callers check the length first.
std::unique_ptr<CSpline> SectionBuilders::CreateSpline(const std::vector<XYZColor>& steps)
{
    const std::int64_t n = static_cast<std::int64_t>(steps.size()) - 1;
    const double y0 = steps.at(0).Y;
    const double yRef = steps.at(static_cast<std::size_t>(n - 1)).Y;
    auto spline = std::make_unique<CSpline>();
    spline->InitSpline(CSpline::Linear, n, 0.0, 1.0);
    for (std::int64_t i = 0; i < n; ++i)
        spline->SetXY(i, static_cast<double>(i) / static_cast<double>(n - 1), (steps[i].Y - y0) / (yRef - y0));
    return spline;
}

void SectionBuilders::CalculateGamma(const std::vector<XYZColor>& steps, double& gamma, double& fitError)
{
    gamma = 0;
    fitError = 0;
    CreateSpline(steps)->GetSplineGamma(gamma, fitError);
}

// Stores the measured set, writes the heading and the gamma line, then adds two charts and the
// rating. The set is stored before its length is checked, so one too short to evaluate is kept as
// well.
void SectionBuilders::FillTone(const std::vector<XYZColor>& steps, const QString& title, double targetGamma)
{
    ReportState& state = mContent.state;
    state.savelumcount += 1;
    // A counter that stood at -1 before the call gives row 0. Resizing to row + 1 keeps the
    // earlier sets, and drops later ones if the counter has been set back.
    const auto row = static_cast<std::size_t>(std::max<std::int64_t>(0, state.savelumcount));
    state.savelumcount2 = static_cast<std::int64_t>(steps.size()) - 1;
    state.savelums.resize(row + 1);
    state.savelums[row] = steps;
    state.savetgamma.resize(row + 1);
    state.savetgamma[row] = targetGamma;

    // The flag is read before the section part begins, so the heading depends on the state as it
    // was before this set.
    const bool first = !globals::gbFirstPage;
    mContent.BeginSectionPart();
    if (first) {
        QString heading = Tarsel_Strings1::kLuminanceResponseTest();
        // Only the first colon of the catalogue text is removed; a text without one is used
        // unchanged.
        const int colon = heading.indexOf(u':');
        if (colon >= 0)
            heading.remove(colon, 1);
        appendText(ReportSection::Tone, heading);
    }
    if (!title.isEmpty())
        appendText(ReportSection::Tone, title);

    const int N = static_cast<int>(steps.size());
    // The gamma fit needs a point strictly inside (0, 1): four steps at least.
    if (N < 4) {
        appendText(ReportSection::Tone, SectionNotes::TooFewToneSteps());
        state.mMonitorRating[kRatingTone] = -1;
        return;
    }

    double gamma = 0, fitError = 0;
    CalculateGamma(steps, gamma, fitError);
    QString line = Tarsel_Strings1::kMeasuredDisplayGamma() + u' ' + FormatNumber(gamma, QStringLiteral("#0.0"))
                   + QStringLiteral(" (") + FormatNumber(fitError, QStringLiteral("#0.00")) + u')';
    // A target of 0 means that no preset is known: it adds nothing to this line and no curve to
    // the chart below.
    if (targetGamma > 0)
        line += QString(14, u' ') + Tarsel_Strings1::kDisplayPresetGamma() + u' '
                + FormatNumber(targetGamma, QStringLiteral("#0.0"));
    appendText(ReportSection::Tone, line);
    appendText(ReportSection::Tone, Tarsel_Strings1::kToneResponse());

    std::vector<double> levels(N), output(N);
    const double y0 = steps.front().Y;
    const double y1 = steps.back().Y;
    for (int i = 0; i < N; ++i) {
        // Five steps give input levels 0, 25, 50, 75 and 100. The output is stretched so that the
        // first step is 0 and the last 100: with luminances of 0.5 and 200.5 at the ends, a step
        // of 50.5 becomes 25.
        levels[i] = static_cast<double>(i * 100) / (N - 1);
        output[i] = (steps[i].Y - y0) / (y1 - y0) * 100.0;
    }
    const double a0 = output.front();
    const double a1 = output.back();
    // An ideal curve for gamma g, tied to both ends of the measured one so that only the shape
    // between them differs. From 0 to 100 with g = 2.2, the middle of five steps is 0.5 to the
    // power 2.2, or about 21.8.
    auto powerCurve = [&](double g) {
        std::vector<double> curve(N);
        for (int i = 0; i < N; ++i)
            curve[i] = a0 + (a1 - a0) * std::pow(static_cast<double>(i) / (N - 1), g);
        return curve;
    };

    {
        XYChart chart(540, 540, BackgroundColor, Transparent, 0);
        frame(chart);
        chart.setPlotArea(50, 20, 470, 470, Transparent, DefaultColor, DefaultColor, 0xC0C0C0, 0xC0C0C0);
        for (Axis* axis : {chart.xAxis(), chart.yAxis()}) {
            axis->setLinearScale(0, 100, 10, 0);
            axis->setWidth(3);
        }
        axisTexts(*chart.yAxis(), Tarsel_Strings1::IDS_OutputLuminance());
        axisTexts(*chart.xAxis(), Tarsel_Strings1::IDS_InputRGB());
        chart.addLegend(55, 25, false, globals::DefaultLangFont(), 9)->setBackground(Transparent);
        // Each curve shares the same input levels as its x values, so it needs one value per step.
        auto curve = [&](const std::vector<double>& values, Color color, int width, const QString& name) {
            Layer* layer = chart.addSplineLayer(values, color, name);
            layer->setXData(levels);
            layer->setLineWidth(width);
        };
        if (mContent.references.gamma18)
            curve(powerCurve(1.8), 0x00FF00, 1, Tarsel_Strings1::kGamma() + u' ' + FormatNumber(1.8, QStringLiteral("#0.0")));
        if (mContent.references.gamma22)
            curve(powerCurve(2.2), 0x00FFFF, 1, Tarsel_Strings1::kGamma() + u' ' + FormatNumber(2.2, QStringLiteral("#0.0")));
        curve(output, 0x000000, 3, Tarsel_Strings1::IDS_Measured());
        if (targetGamma != 0)
            curve(powerCurve(targetGamma), 0xFF0000, 1, Tarsel_Strings1::kPreferenceGamma());
        // The logo is painted on the finished picture, not added to the chart, so the chart passed
        // to the observer does not contain it.
        QImage image = chart.makeChartPicture();
        observe(QStringLiteral("tone"), chart);
        stampLogo(image, QStringLiteral("VTLogoBlackOnWhiteRGB"), 70);
        appendPicture(ReportSection::Tone, image);
    }

    // The break goes into the combined document only; the tone section's own document gets none
    // here.
    mContent.combined().addNewParagraph().pageBreak = true;
    appendText(ReportSection::Tone, Tarsel_Strings1::IDS_GrayRamp());
    {
        constexpr int kSymbolSize = 9;
        constexpr int kAxisWidth = 3;
        XYChart chart(540, 270, BackgroundColor, Transparent, 0);
        frame(chart);
        chart.setPlotArea(55, 20, 465, 200, Transparent, DefaultColor, DefaultColor, 0xC0C0C0, 0xC0C0C0);
        chart.yAxis()->setWidth(kAxisWidth);
        axisTexts(*chart.yAxis(), Tarsel_Strings1::kKelvin());
        chart.yAxis()->setAutoScale(0, 0, 0);
        chart.xAxis()->setWidth(kAxisWidth);
        axisTexts(*chart.xAxis(), Tarsel_Strings1::IDS_InputRGB());
        chart.xAxis()->setLinearScale(0, 100, 0, 0);
        // The scales end exactly at the lowest and highest temperature and at the
        // white step's 100 %: room at those ends for half a symbol with its edge,
        // the axis line and two pixels more, so that no point is cut by the plot's
        // edge or drawn on the axis.
        constexpr int kRoom = kSymbolSize / 2 + 1 + kAxisWidth + 2;
        // The room comes to 4 + 1 + 3 + 2 = 10 pixels, integer division taking half of 9 as 4. The
        // input axis needs it at the 100 % end only, because the first point drawn is step 1,
        // which lies at 25 % when there are five steps.
        chart.yAxis()->setMargin(kRoom, kRoom);
        chart.xAxis()->setMargin(kRoom, 0);
        std::vector<double> x, kelvin;
        // Step 0 has no point, so N steps give N - 1 temperatures. Both lists grow in the same
        // pass and stay equally long.
        for (int i = 1; i < N; ++i) {
            kelvin.push_back(static_cast<double>(mMath.ColorTemperature(steps[i])));
            x.push_back(static_cast<double>(i * 100) / (N - 1));
        }
        Layer* layer = chart.addSplineLayer(kelvin, 0x000000, QString());
        layer->setXData(x);
        layer->setLineWidth(3);
        layer->setSymbol(CircleSymbol, kSymbolSize, 0x000000, DefaultColor, 1);
        QImage image = chart.makeChartPicture();
        observe(QStringLiteral("grayramp"), chart);
        stampLogo(image, QStringLiteral("VTLogoBlackOnWhiteRGB"), 70);
        appendPicture(ReportSection::Tone, image);
    }

    // The rating falls evenly from 5 at gamma 2.2 to 0 at a distance of 0.4 or more: 2.3 gives 0.3
    // / 0.4 * 5 = 3.75. The yardstick is the fixed 2.2, not the target gamma. The distance has to
    // stay the first argument of std::min, which returns it when it is NaN; swapped, a NaN would
    // turn into 0.4 and be rated 0 instead of being caught by the finite check below.
    const double m = std::min(std::fabs(gamma - 2.2), 0.4);
    const double rating = (0.4 - m) / 0.4 * 5;
    // Equal reference luminances leave nothing to rate.
    state.mMonitorRating[kRatingTone] = std::isfinite(rating) && y1 != y0 ? rating : -1.0;
}
