#pragma once
// The report's seven section builders: gamut, tone response, white luminance and
// contrast, display presets, screen uniformity, colour accuracy and the display
// rating. Each writes its heading, texts and chart pictures through
// ReportContent::AppendParagraph into its section document and the combined
// document, and its rating into ReportContent::state.mMonitorRating (-1: not
// rated). Charts are drawn with the chart layer of analysis/charts.
//
// Figures that cannot be rated (a NaN or infinite result: no white of at least
// 80 cd/m2, a brightest uniformity cell of 0, equal tone reference luminances, a
// primary of 0;0;0) are written as -1 and shown as not rated. Sets too short to
// evaluate (fewer than four tone steps, fewer than nine uniformity cells, no
// colour patches) get a note instead of charts that would read past their data.

#include "analysis/charts/XYChart.h"
#include "analysis/colormath/CSpline.h"
#include "analysis/colormath/MathUtils.h"
#include "analysis/results/ReportContent.h"
#include "analysis/results/ReportSections.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace charts {
class MLTable;
}

// What the builders take from the report window and the program.
struct SectionEnvironment {
    // The report window's backing scale factor; picks the gamut diagram's resolution.
    std::function<double()> scaleFactor = [] { return 1.0; };
    // The application's pictures by name ("VTLogoBlackOnWhiteRGB", "VTLogo_Inverted",
    // "Red_Primary", "Green_Primary", "Blue_Primary"); default: ReportPicture.
    std::function<QImage(const QString& name)> picture;
    // The folder of the rating icons ("QuelloRWhole.jpg", "QuelloRHalf.jpg"); an
    // empty text when it cannot be found. Default: the program's data folder's
    // "Tarsel".
    std::function<QString()> ratingIconFolder;
    // Sees every chart a builder draws, after its picture was made, with the
    // builder's name for it ("gamut", "tone", "grayramp", "contrast", "osd",
    // "uniformityTable", "uniformityMap", "accuracy", "rating").
    std::function<void(const QString& name, const charts::XYChart& chart)> chartObserver;
};

class SectionBuilders : public ReportSections {
public:
    SectionBuilders(ReportContent& content, SectionEnvironment environment = {});

    void FillGamut(XYZColor black, XYZColor red, XYZColor green, XYZColor blue, XYZColor white) override;
    void FillTone(const std::vector<XYZColor>& steps, const QString& title, double targetGamma) override;
    void FillContrast(const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites) override;
    void FillOSD(const std::vector<QString>& titles, const std::vector<XYZColor>& blacks,
                 const std::vector<XYZColor>& whites) override;
    void FillUniformity(const QString& title, const std::vector<XYZColor>& cells, bool colour) override;
    void FillColorAccuracy(const std::vector<QString>& names, const std::vector<Types::LabColor>& reference,
                           const std::vector<Types::LabColor>& measured, const std::vector<double>& deltaE,
                           double min, double max, double avg, const std::vector<std::int64_t>& rgb) override;
    void FillMonitorRating() override;

    // The point of the gamut diagram (at scale 1) for a chromaticity.
    static Types::xyColor ScaleXY(Types::xyColor p);
    // The measured gamma of a tone set and 100 x its fit error.
    static void CalculateGamma(const std::vector<XYZColor>& steps, double& gamma, double& fitError);
    static std::unique_ptr<CSpline> CreateSpline(const std::vector<XYZColor>& steps);

    // The uniformity tables: fill the label table and write each cell's value.
    static void TableLuminanceUniformity(charts::MLTable& table, const std::vector<XYZColor>& cells,
                                         std::vector<double>& values);
    static void TableColorUniformity(charts::MLTable& table, const std::vector<XYZColor>& cells,
                                     std::vector<double>& values);
    // Widens the table's columns a pixel at a time until it is as wide as the chart
    // (at most 65 passes); the second form leaves room for the plot area too.
    static void AdjustColumnWidths(charts::XYChart& chart, charts::MLTable& table);
    static void AdjustColumnWidths1(charts::XYChart& chart, charts::MLTable& table);
    // The map grid (5 x 5, edges repeated) and the nine label points of a level.
    static void BuildUniformityData(const std::vector<double>& values, std::vector<double>& xData,
                                    std::vector<double>& yData, std::vector<double>& zData);
    static void BuildUniformityData1(const std::vector<double>& values, std::vector<double>& xData,
                                     std::vector<double>& yData, std::vector<double>& zData);

private:
    void appendText(ReportSection section, const QString& text);
    void appendPicture(ReportSection section, QImage picture, int pixelsPerPoint = 1);
    void observe(const QString& name, const charts::XYChart& chart) const;
    QImage picture(const QString& name) const;
    // The table charts of the contrast and presets sections.
    QImage whiteTable(const QString& observerName, const std::vector<QString>& settings,
                      const std::vector<XYZColor>& blacks, const std::vector<XYZColor>& whites);
    // The logo at two thirds of its size (empty when there is no such picture),
    // 40 pixels from the right edge and `fromBottom` pixels above the bottom edge,
    // or drawn into a given rectangle.
    QSize logoSize(const QString& logoName) const;
    void stampLogo(QImage& chartPicture, const QString& logoName, int fromBottom) const;
    void stampLogo(QImage& chartPicture, const QString& logoName, const QRect& into) const;
    // A finished table chart: styled header and first column, laid out, widened,
    // sized to the table and drawn.
    QImage finishTableChart(charts::XYChart& chart, charts::MLTable& table, const QString& observerName);

    ReportContent& mContent;
    SectionEnvironment mEnvironment;
    MathUtils mMath;
};
