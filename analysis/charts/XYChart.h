#pragma once
// The chart layer of the report: XY charts with line, spline, scatter, bar and
// contour layers, a colour axis, legends, text boxes and label tables, drawn
// with QPainter. Its vocabulary (plot area, layers, data sets, label tables,
// extra fields, date scales) is the one the report's section builders are
// written in. Every call on a chart or one of its objects is also written to the
// chart's call log, which tests compare line by line.
//
// Sizes are pixels, colours the encoding of ChartTypes.h, alignments keypad codes.

#include "analysis/charts/ChartTypes.h"
#include "analysis/charts/LabelTable.h"

#include <QImage>

#include <memory>

namespace charts {

class XYChart;
class Layer;

class DataSet {
public:
    DataSet(CallLog* log, QString name) : mLog(log), mName(std::move(name)) {}
    // The picture file used as the symbol of every point; a file that cannot be
    // read leaves the layer's own symbol.
    void setDataSymbol(const QString& file);

    std::vector<double> values;
    Color color = DefaultColor;
    QString label;
    QString symbolFile;

private:
    CallLog* mLog;
    QString mName;
};

class Layer {
public:
    enum class Kind { Line, Spline, Scatter, Bar, Contour };

    Layer(CallLog* log, QString name, Kind kind) : kind(kind), mLog(log), mName(std::move(name)) {}
    virtual ~Layer() = default;

    void setLineWidth(int width);
    void setXData(const std::vector<double>& x);
    DataSet* getDataSet(int index);
    DataSet* addDataSet(const std::vector<double>& data, Color color, const QString& name);
    void addExtraField(const QStringList& texts);
    void setDataLabelFormat(const QString& format);
    TextBox* setDataLabelStyle(const QString& font, double size, Color color, double angle);
    void setAggregateLabelFormat(const QString& format);
    TextBox* setAggregateLabelStyle(const QString& font, double size, Color color, double angle);
    // Symbol, its size and colours for every point (scatter and spline layers).
    void setSymbol(int symbol, int size, Color fill, Color edge, int edgeWidth = 1);

    // The text of a label for point i: the format with "{field0}" etc. replaced.
    QString labelText(const QString& format, int point) const;

    const QString& name() const { return mName; }

    Kind kind;
    std::vector<std::unique_ptr<DataSet>> dataSets;
    std::vector<double> xData;
    int lineWidth = 1;
    std::vector<QStringList> extraFields;
    QString dataLabelFormat;
    std::unique_ptr<TextBox> dataLabelStyle;
    QString aggregateLabelFormat;
    std::unique_ptr<TextBox> aggregateLabelStyle;
    int symbol = NoSymbol;
    int symbolSize = 5;
    Color symbolFill = DefaultColor;
    Color symbolEdge = DefaultColor;
    std::vector<Color> barColors; // one per bar, when the bar layer was given them
    // Contour layers: the grid.
    std::vector<double> yData;
    std::vector<double> zData;
    std::unique_ptr<class ColorAxis> colorAxis;

protected:
    void log(const QString& method, const QStringList& arguments = {});
    std::unique_ptr<TextBox> labelStyle(const QString& suffix, const QString& font, double size, Color color);
    CallLog* mLog;
    QString mName;
};

class Axis {
public:
    Axis(CallLog* log, QString name) : mLog(log), mName(std::move(name)) {}
    virtual ~Axis() = default;

    void setLabelOffset(int offset);
    void setColors(Color axis, Color label, Color title = DefaultColor, Color tick = DefaultColor);
    void setWidth(int width);
    void setTickWidth(int major, int minor = DefaultColor);
    void setTickLength(int length);
    // Fixed limits; steps of 0 leave the ticks to the axis.
    void setDateScale(double lower, double upper, double major = 0, double minor = 0);
    // Fixed limits with the labels spread evenly from the lower to the upper limit.
    void setDateScale(double lower, double upper, const QStringList& labels);
    void setLinearScale(double lower, double upper, double major = 0, double minor = 0);
    // Scaling to the data: extensions at the two ends and the pull towards zero.
    void setAutoScale(double top, double bottom, double zeroAffinity);
    // Pixels kept free of the scale at the axis's top (right) and bottom (left)
    // end: the scale's ends, and the data drawn at them, lie that far inside the
    // plot, so that a point's symbol there is not cut by the plot's edge.
    void setMargin(int top, int bottom = 0);
    void setTitle(const QString& text, const QString& font, double size, Color color);
    void setLabelStyle(const QString& font, double size, Color color, double angle);
    // Category labels: the axis runs over 0 .. count - 1.
    void setLabels(const QStringList& labels);
    void setReverse(bool reverse);
    // A label table whose first column holds the axis labels, one row each.
    MLTable* makeLabelTable();

    // Resolved during drawing.
    bool fixed = false;
    double lower = 0;
    double upper = 1;
    double majorStep = 0;
    QStringList scaleLabels; // evenly spread labels of setDateScale
    QStringList labels;      // categories
    bool reverse = false;
    bool autoScale = false;
    double autoTop = 0.1, autoBottom = 0.1, zeroAffinity = 0.8;
    int topMargin = 0, bottomMargin = 0;
    int labelOffset = 0;
    Color axisColor = DefaultColor, labelColor = DefaultColor;
    int width = 1;
    int majorTickWidth = 1;
    int tickLength = 3;
    QString title;
    QString titleFont;
    double titleSize = 8;
    QString labelFont;
    double labelSize = 8;
    std::unique_ptr<MLTable> labelTable;

protected:
    void log(const QString& method, const QStringList& arguments = {});
    CallLog* mLog;
    QString mName;
};

class ColorAxis : public Axis {
public:
    using Axis::Axis;
    // Colours spread evenly over the scale, low end first; under/over colour the
    // values outside it (-1: the end colours).
    void setColorGradient(bool continuous, const std::vector<Color>& colors, Color under, Color over);
    void setMaxColorLevels(int levels);

    // Position and size of the bar: top-left corner, length along the axis.
    int x = 0;
    int y = 0;
    int length = 0;
    int orientation = 2; // labels below a horizontal bar
    std::vector<Color> gradient;
    int levels = 0;
    QColor colorFor(double value, double lower, double upper) const;
    // On a scale of levels (more than one), the level a value falls on and each
    // level's colour as colorFor gives it, so that a picture of many pixels looks
    // its colours up; no colours where the scale is continuous or has none.
    int levelOf(double value, double lower, double upper) const;
    std::vector<QRgb> levelColors() const;

private:
    QColor colorAt(double position) const;
};

class PlotArea {
public:
    PlotArea(CallLog* log, int x, int y, int width, int height) : x(x), y(y), width(width), height(height), mLog(log) {}

    void setBackground(const QString& name, const QImage& picture, int alignment);
    void setGridColor(Color horizontal, Color vertical, Color minorHorizontal = DefaultColor,
                      Color minorVertical = DefaultColor);
    void moveGridBefore(Layer* layer);

    int getLeftX() const { return x; }
    int getTopY() const { return y; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }

    int x, y, width, height;
    Color background = Transparent, altBackground = DefaultColor, edge = DefaultColor;
    Color hGrid = 0xC0C0C0, vGrid = Transparent;
    QImage picture;
    int pictureAlignment = Center;
    bool gridInFront = false;

private:
    CallLog* mLog;
};

class LegendBox {
public:
    LegendBox(CallLog* log) : mLog(log) {}
    void setBackground(Color color, Color edge = DefaultColor);
    int x = 0, y = 0;
    bool vertical = true;
    QString font;
    double size = 8;
    Color background = DefaultColor;

private:
    CallLog* mLog;
};

class XYChart {
public:
    XYChart(int width, int height, Color background = BackgroundColor, Color edge = Transparent, int raised = 0);
    ~XYChart();

    void setDropShadow(Color color, int xOffset, int yOffset, int blur);
    void setBorder(Color color);
    void setFontTable(int index, const QString& font);
    PlotArea* setPlotArea(int x, int y, int width, int height, Color background = Transparent,
                          Color altBackground = DefaultColor, Color edge = DefaultColor,
                          Color hGrid = 0xC0C0C0, Color vGrid = Transparent);
    PlotArea* getPlotArea();
    Axis* xAxis() { return &mXAxis; }
    Axis* yAxis() { return &mYAxis; }
    void swapXY(bool swap);
    void setYAxisOnRight(bool onRight);

    Layer* addLineLayer(const std::vector<double>& data, Color color, const QString& name, int depth = 0);
    Layer* addSplineLayer(const std::vector<double>& data, Color color, const QString& name);
    Layer* addScatterLayer(const std::vector<double>& x, const std::vector<double>& y, const QString& name,
                           int symbol, int size, Color fill = DefaultColor, Color edge = DefaultColor);
    Layer* addBarLayer(const std::vector<double>& data, const std::vector<Color>& colors, int depth = 0);
    // An empty bar layer; data sets come with addDataSet. Combine 0 overlays them.
    Layer* addBarLayer2(int combine, int depth = 0);
    Layer* addContourLayer(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z);
    // The colour axis of a contour layer, as a bar at (x, y) of the given length.
    ColorAxis* setColorAxis(Layer* contour, int x, int y, int alignment, int length, int orientation);
    LegendBox* addLegend(int x, int y, bool vertical, const QString& font, double size);
    MLTable* addTable(int x, int y, int alignment, int cols, int rows);
    TextBox* addText(int x, int y, const QString& text, const QString& font, double size, Color color,
                     int alignment = TopLeft, double angle = 0, bool vertical = false);

    void layout();
    void setSize(int width, int height);
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }

    QImage makeChartPicture();

    const QStringList& calls() const { return mLog.lines(); }
    // Read by the renderer and by tests.
    const std::vector<std::unique_ptr<Layer>>& layers() const { return mLayers; }
    const std::vector<std::unique_ptr<MLTable>>& tables() const { return mTables; }
    const std::vector<std::unique_ptr<TextBox>>& texts() const { return mTexts; }
    QString defaultFont() const { return mFont; }
    bool swapped() const { return mSwap; }
    bool yAxisOnRight() const { return mYOnRight; }
    const LegendBox* legend() const { return mLegend.get(); }
    Color background() const { return mBackground; }
    Color edge() const { return mEdge; }
    Color border() const { return mBorder; }
    Color shadowColor() const { return mShadowColor; }
    int shadowOffsetX() const { return mShadowX; }
    int shadowOffsetY() const { return mShadowY == SameAsPartner ? mShadowX : mShadowY; }
    int shadowBlur() const { return mShadowBlur; }

private:
    Layer* add(std::unique_ptr<Layer> layer);

    CallLog mLog;
    int mWidth;
    int mHeight;
    Color mBackground;
    Color mEdge;
    Color mBorder = DefaultColor;
    Color mShadowColor = DefaultColor;
    int mShadowX = 0, mShadowY = 0, mShadowBlur = 0;
    QString mFont;
    std::unique_ptr<PlotArea> mPlotArea;
    Axis mXAxis;
    Axis mYAxis;
    bool mSwap = false;
    bool mYOnRight = false;
    std::vector<std::unique_ptr<Layer>> mLayers;
    std::vector<std::unique_ptr<MLTable>> mTables;
    std::vector<std::unique_ptr<TextBox>> mTexts;
    std::unique_ptr<LegendBox> mLegend;
};

} // namespace charts
