/*
 * Builds up the description of a chart as plain data: the chart owns plot area, axes, layers,
 * legend, tables and texts, and the methods that configure them write the call to the chart's one
 * log and then keep the values. Arguments without a field, such as the angle of a label style or
 * the minor step of a scale, go to the log alone. The objects returned stay owned by the chart or
 * layer and are set up further through plain pointers. Besides storing, the code answers two
 * questions: the text of a point's label, and the colour or level of a value on a colour axis.
 * Nothing here paints.
 */
#include "analysis/charts/XYChart.h"

#include "analysis/charts/NumberFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace charts {

void DataSet::setDataSymbol(const QString& file)
{
    // The log gets the file name before the field changes, an order the other setters keep too, so
    // the log reads in call order.
    mLog->add(mName, QStringLiteral("setDataSymbol"), {LogText(file)});
    symbolFile = file;
}

void Layer::log(const QString& method, const QStringList& arguments)
{
    mLog->add(mName, method, arguments);
}

void Layer::setLineWidth(int width)
{
    log(QStringLiteral("setLineWidth"), {QString::number(width)});
    lineWidth = width;
}

void Layer::setXData(const std::vector<double>& x)
{
    log(QStringLiteral("setXData"), {LogNumbers(x)});
    xData = x;
}

// Throws for a negative or too large index instead of returning null. Contour layers and fresh
// addBarLayer2 layers hold no set, so even index 0 throws there. The lookup is not logged.
DataSet* Layer::getDataSet(int index)
{
    if (index < 0 || index >= static_cast<int>(dataSets.size()))
        throw std::out_of_range("no such data set");
    return dataSets[index].get();
}

DataSet* Layer::addDataSet(const std::vector<double>& data, Color color, const QString& name)
{
    log(QStringLiteral("addDataSet"), {LogNumbers(data), LogColor(color), LogText(name)});
    // The number in the name is the set's index, so it must be read before the push_back: the
    // first set of layer(0) is "layer(0).dataSet(0)".
    auto set = std::make_unique<DataSet>(mLog, mName + QStringLiteral(".dataSet(%1)").arg(dataSets.size()));
    set->values = data;
    set->color = color;
    set->label = name;
    dataSets.push_back(std::move(set));
    // The vector holds owning pointers, so this address stays valid when later sets make the
    // vector grow.
    return dataSets.back().get();
}

// The order of the calls gives the number used in labels: the first list answers {field0}, the
// second {field1}. Within a list the position is the point's index.
void Layer::addExtraField(const QStringList& texts)
{
    log(QStringLiteral("addExtraField"), {LogTexts(texts)});
    extraFields.push_back(texts);
}

void Layer::setDataLabelFormat(const QString& format)
{
    log(QStringLiteral("setDataLabelFormat"), {LogText(format)});
    dataLabelFormat = format;
}

// Each call builds a new box and destroys the one before, so a pointer from an earlier call must
// not be used any more. The angle is logged but not passed on to the box.
TextBox* Layer::setDataLabelStyle(const QString& font, double size, Color color, double angle)
{
    log(QStringLiteral("setDataLabelStyle"), {LogText(font), LogNumber(size), LogColor(color), LogNumber(angle)});
    dataLabelStyle = labelStyle(QStringLiteral(".dataLabelStyle"), font, size, color);
    return dataLabelStyle.get();
}

void Layer::setAggregateLabelFormat(const QString& format)
{
    log(QStringLiteral("setAggregateLabelFormat"), {LogText(format)});
    aggregateLabelFormat = format;
}

TextBox* Layer::setAggregateLabelStyle(const QString& font, double size, Color color, double angle)
{
    log(QStringLiteral("setAggregateLabelStyle"), {LogText(font), LogNumber(size), LogColor(color), LogNumber(angle)});
    aggregateLabelStyle = labelStyle(QStringLiteral(".aggregateLabelStyle"), font, size, color);
    return aggregateLabelStyle.get();
}

// Shared by the two label styles. The suffix goes after the layer's name, so that what is set on
// the box later is told apart in the log, for example "layer(0).dataLabelStyle".
std::unique_ptr<TextBox> Layer::labelStyle(const QString& suffix, const QString& font, double size, Color color)
{
    auto box = std::make_unique<TextBox>(mLog, mName + suffix);
    BoxStyle style;
    style.font = font;
    style.fontSize = size;
    style.fontColor = color;
    box->initStyle(style);
    return box;
}

// Overwrites the symbol values given to addScatterLayer. The edge width is only logged.
void Layer::setSymbol(int newSymbol, int size, Color fill, Color edge, int edgeWidth)
{
    log(QStringLiteral("setSymbol"),
        {QString::number(newSymbol), QString::number(size), LogColor(fill), LogColor(edge), QString::number(edgeWidth)});
    symbol = newSymbol;
    symbolSize = size;
    symbolFill = fill;
    symbolEdge = edge;
}

// Fills in a label's placeholders for one point, first the {fieldN} ones and then {value}. With
// "{field0}: {value}", a first extra field holding "A" at the point and a data value of 6500, the
// result is "A: 6500". The point must not be negative, as only the upper ends of the lists are
// tested.
QString Layer::labelText(const QString& format, int point) const
{
    QString text = format;
    // Static, so the expression is built once and not for each label.
    static const QRegularExpression field(QStringLiteral("\\{field(\\d+)\\}"));
    QRegularExpressionMatch match;
    int from = 0;
    while ((match = field.match(text, from)).hasMatch()) {
        const int index = match.captured(1).toInt();
        // Stays empty when there is no such field or its list is too short for the point, so the
        // placeholder vanishes from the label.
        QString value;
        if (index < static_cast<int>(extraFields.size()) && point < extraFields[index].size())
            value = extraFields[index][point];
        text.replace(match.capturedStart(), match.capturedLength(), value);
        // The search goes on behind the inserted text. A field whose own text contains "{field0}"
        // is therefore not expanded again, which could otherwise loop without end.
        from = match.capturedStart() + value.size();
    }
    // The value comes from the first data set only, whatever number of sets the layer has. Without
    // a set, or with the point past its end, "{value}" stays in the text as written. As this runs
    // after the fields, a "{value}" brought in by a field's text is replaced too.
    if (text.contains(QStringLiteral("{value}")) && !dataSets.empty() && point < static_cast<int>(dataSets[0]->values.size()))
        text.replace(QStringLiteral("{value}"), FormatScaleValue(dataSets[0]->values[point]));
    return text;
}

void Axis::log(const QString& method, const QStringList& arguments)
{
    mLog->add(mName, method, arguments);
}

void Axis::setLabelOffset(int offset)
{
    log(QStringLiteral("setLabelOffset"), {QString::number(offset)});
    labelOffset = offset;
}

void Axis::setColors(Color axis, Color label, Color titleColor, Color tick)
{
    log(QStringLiteral("setColors"), {LogColor(axis), LogColor(label), LogColor(titleColor), LogColor(tick)});
    axisColor = axis;
    // The same field is written by setLabelStyle, so the later of the two calls decides the label
    // colour.
    labelColor = label;
}

void Axis::setWidth(int newWidth)
{
    log(QStringLiteral("setWidth"), {QString::number(newWidth)});
    width = newWidth;
}

void Axis::setTickWidth(int major, int minor)
{
    log(QStringLiteral("setTickWidth"), {QString::number(major), QString::number(minor)});
    majorTickWidth = major;
}

void Axis::setTickLength(int length)
{
    log(QStringLiteral("setTickLength"), {QString::number(length)});
    tickLength = length;
}

// A fixed range with ticks at a regular step. The labels of the other overload are cleared, so
// that a scale has either a step or a list of labels and not both.
void Axis::setDateScale(double low, double high, double major, double minor)
{
    log(QStringLiteral("setDateScale"), {LogNumber(low), LogNumber(high), LogNumber(major), LogNumber(minor)});
    fixed = true;
    lower = low;
    upper = high;
    majorStep = major;
    scaleLabels.clear();
}

void Axis::setDateScale(double low, double high, const QStringList& spread)
{
    log(QStringLiteral("setDateScale"), {LogNumber(low), LogNumber(high), LogTexts(spread)});
    fixed = true;
    lower = low;
    upper = high;
    // Zero marks that there is no regular step: the texts in scaleLabels take its place.
    majorStep = 0;
    scaleLabels = spread;
}

// Stores the same state as the stepped setDateScale; only the log tells the two apart.
void Axis::setLinearScale(double low, double high, double major, double minor)
{
    log(QStringLiteral("setLinearScale"), {LogNumber(low), LogNumber(high), LogNumber(major), LogNumber(minor)});
    fixed = true;
    lower = low;
    upper = high;
    majorStep = major;
    scaleLabels.clear();
}

void Axis::setAutoScale(double top, double bottom, double affinity)
{
    log(QStringLiteral("setAutoScale"), {LogNumber(top), LogNumber(bottom), LogNumber(affinity)});
    autoScale = true;
    // Takes back a range fixed earlier. The old lower and upper values remain in their fields, so
    // they count only while fixed is true.
    fixed = false;
    autoTop = top;
    autoBottom = bottom;
    zeroAffinity = affinity;
}

void Axis::setMargin(int top, int bottom)
{
    log(QStringLiteral("setMargin"), {QString::number(top), QString::number(bottom)});
    // Negative margins become 0, while the log keeps the number as it was passed: -5 is logged as
    // -5 and stored as 0.
    topMargin = std::max(0, top);
    bottomMargin = std::max(0, bottom);
}

void Axis::setTitle(const QString& text, const QString& font, double size, Color color)
{
    log(QStringLiteral("setTitle"), {LogText(text), LogText(font), LogNumber(size), LogColor(color)});
    title = text;
    titleFont = font;
    titleSize = size;
}

void Axis::setLabelStyle(const QString& font, double size, Color color, double angle)
{
    log(QStringLiteral("setLabelStyle"), {LogText(font), LogNumber(size), LogColor(color), LogNumber(angle)});
    labelFont = font;
    labelSize = size;
    labelColor = color;
}

void Axis::setLabels(const QStringList& categories)
{
    log(QStringLiteral("setLabels"), {LogTexts(categories)});
    labels = categories;
}

void Axis::setReverse(bool value)
{
    log(QStringLiteral("setReverse"), {LogBool(value)});
    reverse = value;
}

// Copies the current labels into a table of one column with a row for each label. Call setLabels
// first, since labels set afterwards do not reach the table. A second call replaces the table and
// makes the earlier pointer invalid.
MLTable* Axis::makeLabelTable()
{
    log(QStringLiteral("makeLabelTable"));
    labelTable = std::make_unique<MLTable>(mLog, mName + QStringLiteral(".labelTable"), 0, 0, TopLeft, 1,
                                           static_cast<int>(labels.size()));
    for (int i = 0; i < labels.size(); ++i)
        labelTable->initText(0, i, labels[i]);
    return labelTable.get();
}

// Only the list of colours is kept, from the low end of the scale to the high end. An empty list
// makes colorFor answer white.
void ColorAxis::setColorGradient(bool continuous, const std::vector<Color>& colors, Color under, Color over)
{
    log(QStringLiteral("setColorGradient"), {LogBool(continuous), LogColors(colors), LogColor(under), LogColor(over)});
    gradient = colors;
}

void ColorAxis::setMaxColorLevels(int value)
{
    log(QStringLiteral("setMaxColorLevels"), {QString::number(value)});
    levels = value;
}

namespace {

// Where a value lies on the scale, from 0 at its low end to 1 at its high end.
double ScalePosition(double value, double low, double high)
{
    // An empty or reversed range, or one with a NaN bound, gives 0 and avoids a division by zero.
    double t = high > low ? (value - low) / (high - low) : 0.0;
    // Must come before the clamp, which would let a NaN through. An infinite value also lands at
    // 0, so plus infinity takes the low end and not the high one.
    if (!std::isfinite(t))
        t = 0.0;
    // Values outside the range take its nearer end: on a scale from 10 to 30, 15 gives 0.25, 40
    // gives 1 and 5 gives 0.
    return std::clamp(t, 0.0, 1.0);
}

} // namespace

QColor ColorAxis::colorFor(double value, double low, double high) const
{
    if (gradient.empty())
        return QColor(255, 255, 255);
    double t = ScalePosition(value, low, high);
    // Cuts the scale into equal bands and spreads their colours over the whole gradient. With 5
    // levels, 0.3 falls in band 1 and becomes 1/4 = 0.25. The top end 1.0 would give band 5, so it
    // is held at 4 and becomes 1. With one level or fewer the colour runs continuously.
    if (levels > 1) // quantized to the levels' middles
        t = std::min(std::floor(t * levels), levels - 1.0) / (levels - 1.0);
    return colorAt(t);
}

// Uses the same banding as colorFor, so with more than one level the result is the index of the
// value's colour in levelColors(). Keep the two formulas alike. With levels at 0 the result is -1.
int ColorAxis::levelOf(double value, double low, double high) const
{
    return static_cast<int>(std::min(std::floor(ScalePosition(value, low, high) * levels), levels - 1.0));
}

// One colour for each level, low to high, the first and last being the gradient's ends. The list
// is empty for a missing gradient or a continuous scale, so test for that before indexing it with
// levelOf.
std::vector<QRgb> ColorAxis::levelColors() const
{
    std::vector<QRgb> colors;
    if (gradient.empty() || levels <= 1)
        return colors;
    for (int level = 0; level < levels; ++level)
        colors.push_back(colorAt(level / (levels - 1.0)).rgb());
    return colors;
}

// Mixes the two gradient colours on either side of t, the colours being spaced evenly. Expects t
// from 0 to 1 and at least one colour, which both callers ensure.
QColor ColorAxis::colorAt(double t) const
{
    // A single colour has no neighbour to mix with, and the unsigned size() - 2 below would wrap
    // around to a huge number.
    if (gradient.size() == 1)
        return ResolveColor(gradient[0], Qt::white);
    const double position = t * (gradient.size() - 1);
    // Held at the last pair so that index + 1 exists when t is 1. With three colours, 0.75 gives
    // position 1.5, index 1 and f 0.5, halfway from the second to the third; 1 gives position 2,
    // index 1 and f 1, exactly the third.
    const auto index = std::min(static_cast<std::size_t>(position), gradient.size() - 2);
    const double f = position - index;
    const QColor a = ResolveColor(gradient[index], Qt::white);
    const QColor b = ResolveColor(gradient[index + 1], Qt::white);
    // No alpha is passed, so the mixed colour is opaque even where the gradient's colours are not.
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f, a.greenF() + (b.greenF() - a.greenF()) * f,
                            a.blueF() + (b.blueF() - a.blueF()) * f);
}

void PlotArea::setBackground(const QString& name, const QImage& image, int alignment)
{
    // The log names the picture, since the image itself has no short text.
    mLog->add(QStringLiteral("plotArea"), QStringLiteral("setBackground"), {LogText(name), QString::number(alignment)});
    picture = image;
    pictureAlignment = alignment;
}

void PlotArea::setGridColor(Color horizontal, Color vertical, Color minorHorizontal, Color minorVertical)
{
    mLog->add(QStringLiteral("plotArea"), QStringLiteral("setGridColor"),
              {LogColor(horizontal), LogColor(vertical), LogColor(minorHorizontal), LogColor(minorVertical)});
    // Replaces the main grid colours given to setPlotArea; the minor ones are only logged.
    hGrid = horizontal;
    vGrid = vertical;
}

// The flag holds for the plot area as a whole: the layer is used for the log alone and may be
// null, which is written as "nil".
void PlotArea::moveGridBefore(Layer* layer)
{
    mLog->add(QStringLiteral("plotArea"), QStringLiteral("moveGridBefore"), {layer ? layer->name() : QStringLiteral("nil")});
    gridInFront = true;
}

void LegendBox::setBackground(Color color, Color edgeColor)
{
    mLog->add(QStringLiteral("legend"), QStringLiteral("setBackground"), {LogColor(color), LogColor(edgeColor)});
    background = color;
}

// The axes are handed the address of the chart's log, as are the layers and boxes made later. A
// chart must therefore stay where it was built and outlive every pointer it has given out.
XYChart::XYChart(int width, int height, Color background, Color edge, int raised)
    : mWidth(width), mHeight(height), mBackground(background), mEdge(edge),
      mXAxis(&mLog, QStringLiteral("xAxis")), mYAxis(&mLog, QStringLiteral("yAxis"))
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("new"),
             {QString::number(width), QString::number(height), LogColor(background), LogColor(edge),
              QString::number(raised)});
}

XYChart::~XYChart() = default;

void XYChart::setDropShadow(Color color, int xOffset, int yOffset, int blur)
{
    // The vertical offset is logged in hexadecimal with capital digits and a small x: 10 is first
    // "0xa", then "0XA", and the replacement makes it "0xA". The field keeps the plain number.
    mLog.add(QStringLiteral("chart"), QStringLiteral("setDropShadow"),
             {LogColor(color), QString::number(xOffset), QStringLiteral("0x%1").arg(yOffset, 0, 16).toUpper().replace(
                                                             QStringLiteral("0X"), QStringLiteral("0x")),
              QString::number(blur)});
    mShadowColor = color;
    mShadowX = xOffset;
    mShadowY = yOffset;
    mShadowBlur = blur;
}

void XYChart::setBorder(Color color)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("setBorder"), {LogColor(color)});
    mBorder = color;
}

void XYChart::setFontTable(int index, const QString& font)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("setFontTable"), {QString::number(index), LogText(font)});
    // Only entry 0 is kept, as the chart's font. Other entries leave no trace but the log line.
    if (index == 0)
        mFont = font;
}

// Makes a new plot area each time. Pointers to the old one become invalid, and a background
// picture or grid order set on it is lost, so call this before changing the area.
PlotArea* XYChart::setPlotArea(int x, int y, int width, int height, Color background, Color altBackground, Color edge,
                               Color hGrid, Color vGrid)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("setPlotArea"),
             {QString::number(x), QString::number(y), QString::number(width), QString::number(height),
              LogColor(background), LogColor(altBackground), LogColor(edge), LogColor(hGrid), LogColor(vGrid)});
    mPlotArea = std::make_unique<PlotArea>(&mLog, x, y, width, height);
    mPlotArea->background = background;
    mPlotArea->altBackground = altBackground;
    mPlotArea->edge = edge;
    mPlotArea->hGrid = hGrid;
    mPlotArea->vGrid = vGrid;
    return mPlotArea.get();
}

// Never returns null: without a plot area it makes one covering the chart's size at that moment.
// This leaves no line in the log, and a later setPlotArea replaces the area.
PlotArea* XYChart::getPlotArea()
{
    if (!mPlotArea)
        mPlotArea = std::make_unique<PlotArea>(&mLog, 0, 0, mWidth, mHeight);
    return mPlotArea.get();
}

void XYChart::swapXY(bool swap)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("swapXY"), {LogBool(swap)});
    mSwap = swap;
}

void XYChart::setYAxisOnRight(bool onRight)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("setYAxisOnRight"), {LogBool(onRight)});
    mYOnRight = onRight;
}

// Takes ownership and returns a pointer that stays valid as more layers are added. Callers name
// the layer from mLayers.size() before coming here, so the number in the name equals the layer's
// index.
Layer* XYChart::add(std::unique_ptr<Layer> layer)
{
    mLayers.push_back(std::move(layer));
    return mLayers.back().get();
}

Layer* XYChart::addLineLayer(const std::vector<double>& data, Color color, const QString& name, int depth)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addLineLayer"),
             {LogNumbers(data), LogColor(color), LogText(name), QString::number(depth)});
    auto layer = std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Line);
    // The set is built directly, because addDataSet would log a second call for what the caller
    // did in one.
    auto set = std::make_unique<DataSet>(&mLog, layer->name() + QStringLiteral(".dataSet(0)"));
    set->values = data;
    set->color = color;
    set->label = name;
    layer->dataSets.push_back(std::move(set));
    return add(std::move(layer));
}

Layer* XYChart::addSplineLayer(const std::vector<double>& data, Color color, const QString& name)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addSplineLayer"), {LogNumbers(data), LogColor(color), LogText(name)});
    auto layer = std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Spline);
    auto set = std::make_unique<DataSet>(&mLog, layer->name() + QStringLiteral(".dataSet(0)"));
    set->values = data;
    set->color = color;
    set->label = name;
    layer->dataSets.push_back(std::move(set));
    return add(std::move(layer));
}

Layer* XYChart::addScatterLayer(const std::vector<double>& x, const std::vector<double>& y, const QString& name,
                                int symbol, int size, Color fill, Color edge)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addScatterLayer"),
             {LogNumbers(x), LogNumbers(y), LogText(name), QString::number(symbol), QString::number(size),
              LogColor(fill), LogColor(edge)});
    auto layer = std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Scatter);
    auto set = std::make_unique<DataSet>(&mLog, layer->name() + QStringLiteral(".dataSet(0)"));
    // The y values form the data set, so {value} in a label means y; the x values go to the layer.
    // The colours also belong to the layer, and the set is given none.
    set->values = y;
    set->label = name;
    layer->dataSets.push_back(std::move(set));
    layer->xData = x;
    layer->symbol = symbol;
    layer->symbolSize = size;
    layer->symbolFill = fill;
    layer->symbolEdge = edge;
    return add(std::move(layer));
}

Layer* XYChart::addBarLayer(const std::vector<double>& data, const std::vector<Color>& colors, int depth)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addBarLayer"), {LogNumbers(data), LogColors(colors), QString::number(depth)});
    auto layer = std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Bar);
    auto set = std::make_unique<DataSet>(&mLog, layer->name() + QStringLiteral(".dataSet(0)"));
    set->values = data;
    layer->dataSets.push_back(std::move(set));
    // One list of colours for the bars, kept on the layer, while the data set itself gets no
    // colour.
    layer->barColors = colors;
    return add(std::move(layer));
}

// Starts a bar layer without data; the caller adds each series with addDataSet, which carries its
// own colour and name.
Layer* XYChart::addBarLayer2(int combine, int depth)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addBarLayer2"), {QString::number(combine), QString::number(depth)});
    return add(std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Bar));
}

// The three lists are kept on the layer and no data set is made, so getDataSet throws and {value}
// stays unreplaced for such a layer.
Layer* XYChart::addContourLayer(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addContourLayer"), {LogNumbers(x), LogNumbers(y), LogNumbers(z)});
    auto layer = std::make_unique<Layer>(&mLog, QStringLiteral("layer(%1)").arg(mLayers.size()), Layer::Kind::Contour);
    layer->xData = x;
    layer->yData = y;
    layer->zData = z;
    return add(std::move(layer));
}

// The layer must not be null. The call is logged under the layer's name although it is made on the
// chart. Calling it again discards the earlier axis together with its gradient and levels.
ColorAxis* XYChart::setColorAxis(Layer* contour, int x, int y, int alignment, int length, int orientation)
{
    mLog.add(contour->name(), QStringLiteral("setColorAxis"),
             {QString::number(x), QString::number(y), QString::number(alignment), QString::number(length),
              QString::number(orientation)});
    contour->colorAxis = std::make_unique<ColorAxis>(&mLog, contour->name() + QStringLiteral(".colorAxis"));
    contour->colorAxis->x = x;
    contour->colorAxis->y = y;
    contour->colorAxis->length = length;
    contour->colorAxis->orientation = orientation;
    return contour->colorAxis.get();
}

// A chart has one legend: a second call replaces the first and makes its pointer invalid.
LegendBox* XYChart::addLegend(int x, int y, bool vertical, const QString& font, double size)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addLegend"),
             {QString::number(x), QString::number(y), LogBool(vertical), LogText(font), LogNumber(size)});
    mLegend = std::make_unique<LegendBox>(&mLog);
    mLegend->x = x;
    mLegend->y = y;
    mLegend->vertical = vertical;
    mLegend->font = font;
    mLegend->size = size;
    return mLegend.get();
}

MLTable* XYChart::addTable(int x, int y, int alignment, int cols, int rows)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addTable"),
             {QString::number(x), QString::number(y), QString::number(alignment), QString::number(cols),
              QString::number(rows)});
    // The first table has no number and the next ones count from 1: "table", "table1", "table2".
    const QString name = mTables.empty() ? QStringLiteral("table") : QStringLiteral("table%1").arg(mTables.size());
    mTables.push_back(std::make_unique<MLTable>(&mLog, name, x, y, alignment, cols, rows));
    return mTables.back().get();
}

TextBox* XYChart::addText(int x, int y, const QString& text, const QString& font, double size, Color color,
                          int alignment, double angle, bool vertical)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("addText"),
             {QString::number(x), QString::number(y), LogText(text), LogText(font), LogNumber(size), LogColor(color),
              QString::number(alignment), LogNumber(angle), LogBool(vertical)});
    auto box = std::make_unique<TextBox>(&mLog, QStringLiteral("text(%1)").arg(mTexts.size()));
    BoxStyle style;
    style.font = font;
    style.fontSize = size;
    style.fontColor = color;
    // The box is filled through its init methods; the addText line already logged holds all these
    // values.
    box->initStyle(style);
    box->initText(text);
    box->initAngle(angle);
    box->x = x;
    box->y = y;
    box->anchorAlignment = alignment;
    mTexts.push_back(std::move(box));
    return mTexts.back().get();
}

// Adds a line to the log and changes nothing else.
void XYChart::layout()
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("layout"));
}

// Changes only the outer size. A plot area, including one made by getPlotArea from the old size,
// and all placed texts and tables keep their coordinates.
void XYChart::setSize(int width, int height)
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("setSize"), {QString::number(width), QString::number(height)});
    mWidth = width;
    mHeight = height;
}

} // namespace charts
