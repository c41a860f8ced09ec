// Drawing of an XY chart into an image with QPainter. Texts are drawn as plain
// text only; nothing in a label, cell or title is read as markup.
#include "analysis/charts/XYChart.h"

#include "analysis/charts/NumberFormat.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

// Paints a chart's stored settings and data into one image. makeChartPicture resolves each axis to
// a Scale, wraps it in a Mapping to pixels, and uses the same two mappings for grid, layers, axes
// and data labels, which is what keeps them aligned. The order of painting is the stacking order:
// body, text boxes with a negative z order, plot, axes, data labels, colour axes, legend, tables,
// then the other text boxes. The helpers share one painter and leave their pen, brush and font set
// on it, so each step sets what it needs before drawing.
constexpr double kDefaultTextSize = 8;

// A style's font, or the chart's default font where it names none.
QString fontOf(const BoxStyle& style, const QString& defaultFont)
{
    // An unset font and an empty font name both lead to the default; the first test also keeps an
    // unset optional from being dereferenced.
    return style.font && !style.font->isEmpty() ? *style.font : defaultFont;
}
// The fallback handed to ResolveColor for lines, bars, symbol fills and legend samples.
const QColor kDataColor(0x33, 0x66, 0xCC);

// The resolved range of one axis. A fixed axis may have upper below lower, so code using a Scale
// must not assume an ascending range. With categories set, ticks returns nothing and the labels
// are placed by index instead.
struct Scale {
    double lower = 0;
    double upper = 1;
    double step = 0;
    // Labels spread evenly from lower to upper. When there are any, ticks uses them and ignores
    // step.
    QStringList spread;
    bool categories = false;
};

// Maps values of one axis to pixels along [start, end].
struct Mapping {
    Scale scale;
    double start = 0;
    double end = 1;
    double operator()(double v) const
    {
        // A range of zero width would divide by zero below, so every value lands on start.
        if (scale.upper == scale.lower)
            return start;
        // With a scale of 0 to 100 on pixels 50 to 250, the value 25 gives 50 + 0.25 * 200 = 100.
        // Start may be greater than end, as on a vertical axis. Values outside the scale are not
        // clamped: 110 gives 270.
        return start + (v - scale.lower) / (scale.upper - scale.lower) * (end - start);
    }
};

// Picks a step of 1, 2, 5 or 10 times a power of ten that divides the span into at most six parts.
// A span of 100 gives raw 16.7 and magnitude 10; 10 is too small, so the step is 20.
double niceStep(double span)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative spans;
    // the logarithm below needs a positive, finite number.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / 6;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        if (f * magnitude >= raw)
            return f * magnitude;
    }
    // Raw is below ten times its magnitude, so the loop normally returns; this covers a magnitude
    // that rounding made slightly too small.
    return 10 * magnitude;
}

// Chooses the range by precedence: category labels first, then a fixed scale, then the finite
// values in data. Labels therefore override fixed limits set on the same axis.
Scale resolveScale(const Axis& axis, const std::vector<double>& data)
{
    Scale s;
    if (!axis.labels.isEmpty()) {
        s.categories = true;
        // Category k takes the unit from k - 0.5 to k + 0.5, so its mark sits in the middle of its
        // band. Three labels give -0.5 to 2.5, with category 0 a sixth of the way along.
        s.lower = -0.5;
        s.upper = axis.labels.size() - 0.5;
        return s;
    }
    if (axis.fixed) {
        s.lower = axis.lower;
        s.upper = axis.upper;
        s.step = axis.majorStep;
        s.spread = axis.scaleLabels;
        // A step is worked out when the axis has neither its own step nor labels to spread; the
        // absolute value lets a descending scale get one too.
        if (s.step == 0 && s.spread.isEmpty())
            s.step = niceStep(std::fabs(s.upper - s.lower));
        return s;
    }
    double low = 0, high = 1;
    bool any = false;
    for (double v : data) {
        if (!std::isfinite(v))
            continue;
        // The first finite value replaces the starting 0 and 1, which would otherwise widen the
        // range of data that lies elsewhere.
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    if (!any) {
        low = 0;
        high = 1;
    }
    // Without automatic scale settings the axis gets a tenth of the span as margin at both ends
    // and a zero affinity of 0.8.
    const double top = axis.autoScale ? axis.autoTop : 0.1;
    const double bottom = axis.autoScale ? axis.autoBottom : 0.1;
    const double affinity = axis.autoScale ? axis.zeroAffinity : 0.8;
    // Brings zero into the range when positive data starts low enough compared with its top. At
    // affinity 0.8, data from 20 to 100 starts at 0 because 20 is below 80, while data from 90 to
    // 100 keeps 90. Negative lows are left alone.
    if (low > 0 && affinity > 0 && low < high * affinity)
        low = 0;
    // Equal values would give a span of zero. A single value of 5 at the default settings becomes
    // 4 to 6, and with its margins 3.8 to 6.2.
    if (high == low) {
        high += 1;
        low -= 1;
    }
    const double span = high - low;
    // The ends are not rounded to the step, so ticks need not fall on them: data from 0 to 100
    // with margins of a tenth gives -10 to 110, step 20, and ticks from 0 to 100.
    s.lower = low - span * bottom;
    s.upper = high + span * top;
    s.step = niceStep(s.upper - s.lower);
    return s;
}

// Tick positions with their labels.
std::vector<std::pair<double, QString>> ticks(const Scale& s)
{
    // Spread labels win over a step, and a category scale yields an empty list, which also means
    // it gets no grid lines.
    std::vector<std::pair<double, QString>> out;
    if (s.categories)
        return out;
    if (!s.spread.isEmpty()) {
        const int n = s.spread.size();
        for (int i = 0; i < n; ++i) {
            // Five labels on 0 to 100 fall at 0, 25, 50, 75 and 100. A single label goes to the
            // lower end, since n - 1 would be a zero divisor.
            const double v = n == 1 ? s.lower : s.lower + (s.upper - s.lower) * i / (n - 1);
            out.emplace_back(v, s.spread[i]);
        }
        return out;
    }
    // The sign of the step does not matter, and a step of zero or NaN yields no ticks.
    const double step = std::fabs(s.step);
    if (!(step > 0))
        return out;
    // A descending scale is walked from its smaller end; Mapping still puts each tick at the right
    // pixel.
    const double low = std::min(s.lower, s.upper);
    const double high = std::max(s.lower, s.upper);
    // The first multiple of the step at or above low. The tolerance keeps a tick that rounding
    // pushed just past a whole number: a quotient of 3.0000000001 gives 3, not 4.
    const double first = std::ceil(low / step - 1e-9) * step;
    // The limit of 1000 bounds the work when the step is tiny compared with the range. Each value
    // is computed from i, so rounding errors do not add up along the axis.
    for (int i = 0; i < 1000; ++i) {
        const double v = first + i * step;
        if (v > high + step * 1e-9)
            break;
        // A sum that misses zero by a rounding remainder is set to exactly 0, so the label does
        // not show a tiny number.
        const double shown = std::fabs(v) < step * 1e-9 ? 0.0 : v;
        out.emplace_back(shown, FormatScaleValue(shown));
    }
    return out;
}

// Draws text aligned within box, centred for an alignment the switch does not name. The box serves
// for placing, not for cutting: text larger than it runs over the edges.
void drawText(QPainter& painter, const QRectF& box, int alignment, const QString& text, const QString& font,
              double size, const QColor& color)
{
    int flags = 0;
    switch (alignment) {
    case BottomLeft: flags = Qt::AlignLeft | Qt::AlignBottom; break;
    case Bottom: flags = Qt::AlignHCenter | Qt::AlignBottom; break;
    case BottomRight: flags = Qt::AlignRight | Qt::AlignBottom; break;
    case Left: flags = Qt::AlignLeft | Qt::AlignVCenter; break;
    case Right: flags = Qt::AlignRight | Qt::AlignVCenter; break;
    case TopLeft: flags = Qt::AlignLeft | Qt::AlignTop; break;
    case Top: flags = Qt::AlignHCenter | Qt::AlignTop; break;
    case TopRight: flags = Qt::AlignRight | Qt::AlignTop; break;
    default: flags = Qt::AlignCenter; break;
    }
    painter.setFont(ChartFont(font, size));
    painter.setPen(color);
    painter.drawText(box, flags | Qt::TextDontClip, text);
}

// The rectangle of a text of the given size anchored at (x, y) with a keypad alignment.
QRectF anchored(double x, double y, QSizeF size, int alignment)
{
    // The alignment names the point of the text that lies on the anchor; the first switch settles
    // left, the second top. A 40 by 10 text at (100, 50) aligned Right starts at (60, 45). A value
    // outside the named ones is treated as BottomRight, unlike in drawText.
    double left = x, top = y;
    switch (alignment) {
    case BottomLeft: case Left: case TopLeft: break;
    case Bottom: case Center: case Top: left -= size.width() / 2; break;
    default: left -= size.width(); break;
    }
    switch (alignment) {
    case TopLeft: case Top: case TopRight: break;
    case Left: case Center: case Right: top -= size.height() / 2; break;
    default: top -= size.height(); break;
    }
    return QRectF(QPointF(left, top), size);
}

// An unset background or edge counts as Transparent, and anything with zero alpha is skipped, so
// an unstyled box leaves the picture as it is.
void drawBox(QPainter& painter, const QRectF& rect, const BoxStyle& style)
{
    const QColor fill = ResolveColor(style.background.value_or(Transparent), Qt::transparent);
    const QColor edge = ResolveColor(style.edge.value_or(Transparent), Qt::transparent);
    if (fill.alpha() > 0)
        painter.fillRect(rect, fill);
    if (edge.alpha() > 0) {
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen reaches past the right and bottom of its
        // rectangle, so both are pulled in by one to stay within the box.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// Lays the cells out from (left, top) by adding up column widths and row heights. These exist once
// the table is measured, so an unmeasured table is measured first, which is why it is taken by
// non-const reference.
void drawTable(QPainter& painter, MLTable& table, double left, double top, const QString& defaultFont)
{
    if (!table.measured())
        table.measure();
    double y = top;
    for (int r = 0; r < table.getRowCount(); ++r) {
        double x = left;
        for (int c = 0; c < table.getColCount(); ++c) {
            const BoxStyle style = table.styleAt(c, r);
            const QRectF cell(x, y, table.getColWidth(c), table.getRowHeight(r));
            drawBox(painter, cell, style);
            // The margin's order is left, right, top, bottom, as the next call uses it; the
            // default is 3 pixels at the sides and 1 above and below.
            const auto margin = style.margin.value_or(std::array<int, 4>{3, 3, 1, 1});
            drawText(painter, cell.adjusted(margin[0], margin[2], -margin[1], -margin[3]),
                     style.alignment.value_or(Center), table.textAt(c, r), fontOf(style, defaultFont),
                     style.fontSize.value_or(kDefaultTextSize), ResolveColor(style.fontColor.value_or(TextColor), Qt::black));
            x += table.getColWidth(c);
        }
        y += table.getRowHeight(r);
    }
}

// Expects the points in drawing order. No points give an empty path, and a single one gives a path
// without a segment, so nothing shows for it.
QPainterPath splinePath(const std::vector<QPointF>& p)
{
    QPainterPath path;
    if (p.empty())
        return path;
    path.moveTo(p[0]);
    // Catmull-Rom through every point, as cubic Bezier pieces.
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        // The first and last segments lack an outer neighbour, so the segment's own end point
        // stands in for it.
        const QPointF p0 = i == 0 ? p[i] : p[i - 1];
        const QPointF p3 = i + 2 < p.size() ? p[i + 2] : p[i + 1];
        // For (0,0), (6,0), (12,6) the first segment gets control points (1,0) and (4,-1). The
        // next one starts towards (8,1), in the same direction, so the pieces join without a
        // corner. The curve can swing slightly beyond the points' own values.
        const QPointF c1 = p[i] + (p[i + 1] - p0) / 6.0;
        const QPointF c2 = p[i + 1] - (p3 - p[i]) / 6.0;
        path.cubicTo(c1, c2, p[i + 1]);
    }
    return path;
}

void drawSymbol(QPainter& painter, QPointF at, const Layer& layer, const DataSet& set)
{
    // A picture file takes precedence over the layer's symbol, at its own size and centred on the
    // point. A file that cannot be loaded falls through to the drawn symbol.
    if (!set.symbolFile.isEmpty()) {
        const QImage picture(set.symbolFile);
        if (!picture.isNull()) {
            painter.drawImage(QPointF(at.x() - picture.width() / 2.0, at.y() - picture.height() / 2.0), picture);
            return;
        }
    }
    if (layer.symbol == NoSymbol)
        return;
    // The symbol size is the full width, so half of it goes to each side of the point. Any symbol
    // other than none or the circle is drawn as a square.
    const double r = layer.symbolSize / 2.0;
    painter.setBrush(ResolveColor(layer.symbolFill, kDataColor));
    painter.setPen(QPen(ResolveColor(layer.symbolEdge, Qt::black), 1));
    const QRectF box(at.x() - r, at.y() - r, 2 * r, 2 * r);
    if (layer.symbol == CircleSymbol)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
}

} // namespace

QImage XYChart::makeChartPicture()
{
    mLog.add(QStringLiteral("chart"), QStringLiteral("makeChartPicture"));
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage image(std::max(1, mWidth), std::max(1, mHeight), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; clearing them also leaves the parts outside body
    // and shadow transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Body and shadow.
    QRectF body(0, 0, mWidth, mHeight);
    // The body gives up the offsets so that the shadow still fits in the picture: 400 pixels with
    // an offset of 4 leave a body 396 wide.
    if (mShadowColor != DefaultColor && (shadowOffsetX() > 0 || shadowOffsetY() > 0)) {
        body.setSize(QSizeF(mWidth - shadowOffsetX(), mHeight - shadowOffsetY()));
        const QColor shadow = ResolveColor(mShadowColor, QColor(0xAA, 0xAA, 0xAA));
        const int blur = std::max(1, mShadowBlur);
        // Stacks translucent rectangles that shrink by a pixel per side, which fades the rim. With
        // a blur of 3 each has alpha 1/4, so the outer ring is covered by 25 percent and the
        // middle by about 58.
        for (int k = blur; k >= 1; --k) {
            QColor c = shadow;
            c.setAlphaF(1.0 / (blur + 1));
            painter.fillRect(body.translated(shadowOffsetX(), shadowOffsetY()).adjusted(-k + 1, -k + 1, k - 1, k - 1)
                                 .intersected(QRectF(0, 0, mWidth, mHeight)),
                             c);
        }
    }
    // Painted after the shadow, so that an opaque body leaves just the offset strip of it in view.
    painter.fillRect(body, ResolveColor(mBackground, Qt::white));
    // An explicitly set border takes precedence over the edge colour; with neither set the
    // fallback is transparent and no outline is drawn.
    const QColor edge = ResolveColor(mBorder != DefaultColor ? mBorder : mEdge, Qt::transparent);
    if (edge.alpha() > 0) {
        painter.setPen(QPen(edge, 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half a pixel so that the antialiased one-pixel line fills whole pixels
        // instead of blurring over two.
        painter.drawRect(body.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The pointers borrow from mTexts, which must not change while the picture is made. Boxes with
    // an equal side of the split keep their order in mTexts, so a later one covers an earlier one.
    std::vector<TextBox*> behind, front;
    for (const auto& text : mTexts)
        (text->zOrder() < 0 ? behind : front).push_back(text.get());
    auto drawTextBox = [&](TextBox* box) {
        const BoxStyle& style = box->style();
        const QSizeF size(box->getWidth(), box->getHeight());
        // Two alignments are at work: anchorAlignment places the box relative to its x and y, and
        // the style's alignment places the text inside the box.
        const QRectF rect = anchored(box->x, box->y, size, box->anchorAlignment);
        drawBox(painter, rect, style);
        drawText(painter, rect, style.alignment.value_or(Center), box->text(), fontOf(style, mFont),
                 style.fontSize.value_or(kDefaultTextSize), ResolveColor(style.fontColor.value_or(TextColor), Qt::black));
    };
    for (TextBox* box : behind)
        drawTextBox(box);

    // Without a plot area the layers, axes, data labels and colour axes are all left out; legend,
    // tables and text boxes are still drawn.
    if (mPlotArea) {
        const PlotArea& area = *mPlotArea;
        const QRectF plot(area.x, area.y, area.width, area.height);
        const QColor plotFill = ResolveColor(area.background, Qt::transparent);
        if (plotFill.alpha() > 0)
            painter.fillRect(plot, plotFill);
        if (!area.picture.isNull()) {
            // The picture is centred at its own size, not scaled, and the clip to the plot is not
            // yet set at this point.
            const QPointF corner(plot.center().x() - area.picture.width() / 2.0,
                                 plot.center().y() - area.picture.height() / 2.0);
            painter.drawImage(corner, area.picture);
        }

        // The data of each axis, for automatic scales.
        std::vector<double> xValues, yValues;
        // Contour layers add nothing to the automatic ranges. A chart with no other data and no
        // axis settings ends up with the empty range of 0 to 1 plus margins, -0.1 to 1.1.
        for (const auto& layer : mLayers) {
            if (layer->kind == Layer::Kind::Contour)
                continue;
            xValues.insert(xValues.end(), layer->xData.begin(), layer->xData.end());
            for (const auto& set : layer->dataSets)
                yValues.insert(yValues.end(), set->values.begin(), set->values.end());
        }
        Mapping mx{resolveScale(mXAxis, xValues)};
        Mapping my{resolveScale(mYAxis, yValues)};
        // Where the categories of a labelled axis sit when it carries a label table:
        // on the centres of the table's rows.
        MLTable* categoryTable = mXAxis.labelTable.get();
        double tableTop = plot.top();
        if (categoryTable) {
            if (!categoryTable->measured())
                categoryTable->measure();
            // Rows inserted before the first category rise above the plot, so that the row of
            // category 0 begins at the plot's top. Two such rows of 15 pixels and a plot top of
            // 100 put the table at 70.
            for (int r = 0; r < categoryTable->insertedRowsBefore(); ++r)
                tableTop -= categoryTable->getRowHeight(r);
        }
        auto categoryCentre = [&](int k) -> std::optional<double> {
            if (!categoryTable)
                return std::nullopt;
            double y = tableTop;
            // Category k is found below the inserted rows. With a plot top of 100, one inserted
            // row of 15 and rows of 20, category 1 starts at 85 + 15 + 20 = 120 and its centre is
            // 130.
            const int row = categoryTable->insertedRowsBefore() + k;
            for (int r = 0; r < row && r < categoryTable->getRowCount(); ++r)
                y += categoryTable->getRowHeight(r);
            return y + categoryTable->getRowHeight(row) / 2.0;
        };
        // Pixel rows count downwards, so the axis that runs vertically starts at the plot's
        // bottom. With mSwap that is the x axis.
        if (!mSwap) {
            mx.start = plot.left();
            mx.end = plot.right();
            my.start = plot.bottom();
            my.end = plot.top();
        } else {
            mx.start = plot.bottom();
            mx.end = plot.top();
            my.start = plot.left();
            my.end = plot.right();
        }
        // The axes' margins: the scales end that far inside the plot.
        const double towardsEnd = mSwap ? -1 : 1;
        // The y axis takes the opposite signs because it runs the other way in pixels. Unswapped,
        // a plot from 50 to 250 with x margins of 10 and 20 maps onto 60 to 230.
        mx.start += towardsEnd * mXAxis.bottomMargin;
        mx.end -= towardsEnd * mXAxis.topMargin;
        my.start -= towardsEnd * mYAxis.bottomMargin;
        my.end += towardsEnd * mYAxis.topMargin;
        // Reversing comes after the margins, so a margin stays at its side of the plot and does
        // not follow the lower or upper value.
        if (mXAxis.reverse)
            std::swap(mx.start, mx.end);
        if (mYAxis.reverse)
            std::swap(my.start, my.end);
        auto point = [&](double x, double y) {
            return mSwap ? QPointF(my(y), mx(x)) : QPointF(mx(x), my(y));
        };
        // Takes the position along the value axis from the mapping and, when there is a label
        // table, the category's position from its row centre, so that marks line up with rows of
        // unequal height.
        auto categoryPoint = [&](int k, double y) {
            QPointF p = point(k, y);
            if (const auto centre = categoryCentre(k)) {
                if (mSwap)
                    p.setY(*centre);
                else
                    p.setX(*centre);
            }
            return p;
        };

        // Called once, before or after the layers depending on gridInFront. Antialiasing is off
        // for sharp one-pixel lines, and the save and restore keep that from reaching the later
        // drawing.
        auto drawGrid = [&]() {
            const QColor xGrid = ResolveColor(area.vGrid, Qt::transparent);
            const QColor yGrid = ResolveColor(area.hGrid, Qt::transparent);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            if (xGrid.alpha() > 0) {
                painter.setPen(QPen(xGrid, 1));
                for (const auto& [v, label] : ticks(mx.scale)) {
                    const double p = mx(v);
                    mSwap ? painter.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p))
                          : painter.drawLine(QPointF(p, plot.top()), QPointF(p, plot.bottom()));
                }
            }
            if (yGrid.alpha() > 0) {
                painter.setPen(QPen(yGrid, 1));
                for (const auto& [v, label] : ticks(my.scale)) {
                    const double p = my(v);
                    mSwap ? painter.drawLine(QPointF(p, plot.top()), QPointF(p, plot.bottom()))
                          : painter.drawLine(QPointF(plot.left(), p), QPointF(plot.right(), p));
                }
            }
            painter.restore();
        };
        if (!area.gridInFront)
            drawGrid();

        // The clip keeps the layers inside the plot and ends with the matching restore, before the
        // axes, whose labels lie outside it.
        painter.save();
        painter.setClipRect(plot);
        for (const auto& layer : mLayers) {
            switch (layer->kind) {
            case Layer::Kind::Contour: {
                // Interpolation needs at least one grid cell, hence two positions each way, and
                // the check below makes sure there is a z value for every grid point.
                if (!layer->colorAxis || layer->xData.size() < 2 || layer->yData.size() < 2)
                    break;
                const ColorAxis& axis = *layer->colorAxis;
                const auto& xs = layer->xData;
                const auto& ys = layer->yData;
                const std::size_t nx = xs.size();
                const std::size_t ny = ys.size();
                if (layer->zData.size() < nx * ny)
                    break;
                auto cellOf = [](const std::vector<double>& grid, double v) {
                    // Returns the lower index of the cell holding v and stops at size - 2, so
                    // index i + 1 is valid too. In the grid 0, 10, 20, 30 the value 25 gives 2;
                    // values beyond either end get the nearest cell. The grid must ascend and have
                    // two entries or more.
                    std::size_t i = 0;
                    while (i + 2 < grid.size() && v > grid[i + 1])
                        ++i;
                    return i;
                };
                QImage shade(static_cast<int>(plot.width()), static_cast<int>(plot.height()), QImage::Format_RGB32);
                // Fetched once for the whole picture. An empty list means the colour is computed
                // from the value for each pixel.
                const std::vector<QRgb> levelColors = axis.levelColors();
                // Inverse of the mapping (unswapped contour charts only): a column's
                // grid cell and place in it, and a row's, are the same for each of
                // their pixels.
                std::vector<std::size_t> columnCell(static_cast<std::size_t>(std::max(shade.width(), 0)));
                std::vector<double> columnAt(columnCell.size());
                for (int px = 0; px < shade.width(); ++px) {
                    const double sx = plot.left() + px + 0.5;
                    // Uses the pixel's centre. With a scale of 0 to 100 on pixels 50 to 250, the
                    // first column stands for 0.5 / 200 * 100 = 0.25.
                    const double x = mx.scale.lower + (sx - mx.start) / (mx.end - mx.start) * (mx.scale.upper - mx.scale.lower);
                    const std::size_t i = cellOf(xs, x);
                    columnCell[std::size_t(px)] = i;
                    // Clamping gives pixels outside the grid the value at its border instead of an
                    // extrapolated one.
                    columnAt[std::size_t(px)] = std::clamp((x - xs[i]) / (xs[i + 1] - xs[i]), 0.0, 1.0);
                }
                // The z values run along x first: the value at column a and row b is at a + nx *
                // b.
                const auto z = [&](std::size_t a, std::size_t b) { return layer->zData[a + nx * b]; };
                for (int py = 0; py < shade.height(); ++py) {
                    auto* line = reinterpret_cast<QRgb*>(shade.scanLine(py));
                    const double sy = plot.top() + py + 0.5;
                    const double y = my.scale.lower + (sy - my.start) / (my.end - my.start) * (my.scale.upper - my.scale.lower);
                    const std::size_t j = cellOf(ys, y);
                    const double fy = std::clamp((y - ys[j]) / (ys[j + 1] - ys[j]), 0.0, 1.0);
                    for (int px = 0; px < shade.width(); ++px) {
                        const std::size_t i = columnCell[std::size_t(px)];
                        const double fx = columnAt[std::size_t(px)];
                        // Blends along x on the cell's two rows, then between the rows. Corners 0
                        // and 10 on row j and 20 and 30 on row j + 1, with fx 0.5 and fy 0.25,
                        // give 5 * 0.75 + 25 * 0.25 = 10.
                        const double v = (z(i, j) * (1 - fx) + z(i + 1, j) * fx) * (1 - fy)
                                         + (z(i, j + 1) * (1 - fx) + z(i + 1, j + 1) * fx) * fy;
                        line[px] = 0xFF000000u | (levelColors.empty()
                                                      ? axis.colorFor(v, axis.lower, axis.upper).rgb()
                                                      : levelColors[std::size_t(axis.levelOf(v, axis.lower, axis.upper))]);
                    }
                }
                // The shading is opaque, so a grid drawn before the layers disappears beneath it;
                // to be seen over a contour the grid has to be in front.
                painter.drawImage(plot.topLeft(), shade);
                break;
            }
            case Layer::Kind::Line:
            case Layer::Kind::Spline: {
                for (const auto& set : layer->dataSets) {
                    std::vector<QPointF> points;
                    for (std::size_t i = 0; i < set->values.size(); ++i) {
                        // A point without an x value uses its index. Points that are not finite
                        // are dropped, so the line joins the neighbours on both sides rather than
                        // leaving a gap.
                        const double x = i < layer->xData.size() ? layer->xData[i] : static_cast<double>(i);
                        if (std::isfinite(x) && std::isfinite(set->values[i]))
                            points.push_back(point(x, set->values[i]));
                    }
                    // Set anew for each data set, as drawSymbol changes the pen and brush while
                    // marking the previous one.
                    painter.setPen(QPen(ResolveColor(set->color, kDataColor), std::max(1, layer->lineWidth)));
                    painter.setBrush(Qt::NoBrush);
                    if (layer->kind == Layer::Kind::Spline) {
                        painter.drawPath(splinePath(points));
                    } else if (points.size() > 1) {
                        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
                    }
                    for (const QPointF& p : points)
                        drawSymbol(painter, p, *layer, *set);
                }
                break;
            }
            case Layer::Kind::Scatter: {
                // Draws the first data set and no other, so a scatter layer must hold at least
                // one; points end with the shorter of the values and x positions.
                const auto& set = *layer->dataSets.front();
                for (std::size_t i = 0; i < set.values.size() && i < layer->xData.size(); ++i) {
                    const bool category = !mXAxis.labels.isEmpty();
                    const QPointF p = category ? categoryPoint(static_cast<int>(layer->xData[i]), set.values[i])
                                               : point(layer->xData[i], set.values[i]);
                    drawSymbol(painter, p, *layer, set);
                }
                break;
            }
            case Layer::Kind::Bar: {
                // The first data set decides how many bars there are; further entries in a longer
                // set are not drawn. Sets share the same place per category, so a later set's bar
                // is painted over an earlier one's.
                const std::size_t count = layer->dataSets.empty() ? 0 : layer->dataSets.front()->values.size();
                for (std::size_t i = 0; i < count; ++i) {
                    for (const auto& set : layer->dataSets) {
                        if (i >= set->values.size() || !std::isfinite(set->values[i]))
                            continue;
                        // A bar takes 0.8 of its category's band: five categories on 200 pixels
                        // have bands of 40, so bars are 32 thick. The absolute value is needed
                        // because the axis may run backwards in pixels.
                        const double thickness = std::fabs(mx(0.4) - mx(-0.4));
                        // Bars grow from the value 0. A negative value puts the tip on the other
                        // side, which normalized() below turns back into a rectangle with positive
                        // sides.
                        const QPointF base = categoryPoint(static_cast<int>(i), 0);
                        const QPointF tip = categoryPoint(static_cast<int>(i), set->values[i]);
                        QRectF bar = mSwap ? QRectF(QPointF(base.x(), base.y() - thickness / 2),
                                                    QPointF(tip.x(), base.y() + thickness / 2))
                                           : QRectF(QPointF(base.x() - thickness / 2, tip.y()),
                                                    QPointF(base.x() + thickness / 2, base.y()));
                        // A colour for the bar's index applies to every data set and wins over the
                        // set's own colour.
                        const Color c = i < layer->barColors.size() ? layer->barColors[i] : set->color;
                        painter.fillRect(bar.normalized(), ResolveColor(c, kDataColor));
                    }
                }
                break;
            }
            }
        }
        painter.restore();
        if (area.gridInFront)
            drawGrid();

        // Axes.
        auto drawAxis = [&](const Axis& axis, const Mapping& m, bool vertical, double at, bool before) {
            // The axis line stands at pixel position at; before puts ticks, labels and title to
            // its left or above it, otherwise to its right or below it.
            const QColor lineColor = ResolveColor(axis.axisColor, Qt::black);
            if (axis.width > 0) {
                painter.setPen(QPen(lineColor, axis.width));
                vertical ? painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()))
                         : painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
            }
            // An offset this low turns off ticks, labels and title, while the axis line above has
            // already been drawn.
            if (axis.labelOffset <= -1000)
                return;
            const QString font = axis.labelFont.isEmpty() ? mFont : axis.labelFont;
            const QColor textColor = ResolveColor(axis.labelColor, Qt::black);
            const double gap = 4 + std::max(0, axis.tickLength);
            // How far the labels reach from the axis: the title stands beyond them.
            QSizeF labelExtent;
            auto reach = [&](const QSizeF& size) {
                // A default QSizeF is -1 by -1, so an axis without labels keeps a negative extent
                // and the minimum distances below decide where the title goes.
                labelExtent = labelExtent.expandedTo(size);
            };
            for (const auto& [v, label] : ticks(m.scale)) {
                const double p = m(v);
                if (axis.majorTickWidth > 0 && axis.tickLength > 0) {
                    painter.setPen(QPen(lineColor, axis.majorTickWidth));
                    const double t = before ? -axis.tickLength : axis.tickLength;
                    vertical ? painter.drawLine(QPointF(at, p), QPointF(at + t, p))
                             : painter.drawLine(QPointF(p, at), QPointF(p, at + t));
                }
                const QSizeF size = MeasureText(font, axis.labelSize, label);
                reach(size);
                // Right alignment puts the text's right edge at the gap, so labels of any width
                // end at the same distance from the axis.
                const QRectF r = vertical ? anchored(before ? at - gap : at + gap, p, size, before ? Right : Left)
                                          : anchored(p, before ? at - gap : at + gap, size, before ? Bottom : Top);
                drawText(painter, r, Center, label, font, axis.labelSize, textColor);
            }
            // With a label table the categories are named by its rows, so no labels are drawn
            // here.
            if (m.scale.categories && !axis.labelTable) {
                for (int k = 0; k < axis.labels.size(); ++k) {
                    const double p = m(k);
                    const QSizeF size = MeasureText(font, axis.labelSize, axis.labels[k]);
                    reach(size);
                    const QRectF r = vertical ? anchored(before ? at - gap : at + gap, p, size, before ? Right : Left)
                                              : anchored(p, before ? at - gap : at + gap, size, before ? Bottom : Top);
                    drawText(painter, r, Center, axis.labels[k], font, axis.labelSize, textColor);
                }
            }
            if (!axis.title.isEmpty()) {
                const QString titleFont = axis.titleFont.isEmpty() ? mFont : axis.titleFont;
                const QSizeF size = MeasureText(titleFont, axis.titleSize, axis.title);
                painter.save();
                if (vertical) {
                    // Turned, the title's height lies across the axis; it keeps a
                    // pixel clear of the widest label, and inside the picture.
                    const double half = size.height() / 2;
                    // Measured from the gap to the title's centre line. Labels 40 wide and a title
                    // 12 high give 40 + 1 + 6 = 47; for narrow labels the minimum of 34 applies.
                    const double away = std::max(34.0, labelExtent.width() + 1 + half);
                    const double x = before ? std::max(half, at - gap - away) : std::min(mWidth - half, at + gap + away);
                    // Moves the origin to the title's centre and turns it to read upwards, so the
                    // text box is laid around (0, 0). The surrounding save and restore undo both.
                    painter.translate(x, plot.center().y());
                    painter.rotate(-90);
                    drawText(painter, QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), Center,
                             axis.title, titleFont, axis.titleSize, Qt::black);
                } else {
                    const double away = std::max(12.0, labelExtent.height() + 1);
                    // y is the title's top, so above the axis the title's own height is taken off
                    // as well.
                    const double y = before ? at - gap - std::max(14.0, away) - size.height() : at + gap + away;
                    drawText(painter, QRectF(plot.center().x() - size.width() / 2, y, size.width(), size.height()),
                             Center, axis.title, titleFont, axis.titleSize, Qt::black);
                }
                painter.restore();
            }
        };
        // The label side follows the axis: a y axis on the right has its labels to the right. When
        // swapped, mYOnRight moves the value axis to the top with labels above it.
        if (!mSwap) {
            drawAxis(mXAxis, mx, false, plot.bottom(), false);
            drawAxis(mYAxis, my, true, mYOnRight ? plot.right() : plot.left(), !mYOnRight);
        } else {
            drawAxis(mXAxis, mx, true, plot.left(), true);
            drawAxis(mYAxis, my, false, mYOnRight ? plot.top() : plot.bottom(), mYOnRight);
        }
        // The table's right edge meets the plot's left edge, and it starts at the same tableTop
        // that categoryCentre counts from, which keeps rows and marks level.
        if (categoryTable)
            drawTable(painter, *categoryTable, plot.left() - categoryTable->getWidth(), tableTop, mFont);

        // Data labels, drawn over everything of the plot.
        for (const auto& layer : mLayers) {
            const bool category = !mXAxis.labels.isEmpty();
            const auto& set = layer->dataSets;
            if (set.empty())
                continue;
            // Labels are placed at the values of the layer's first data set; further sets get
            // none.
            const auto& values = set.front()->values;
            auto at = [&](std::size_t i) {
                const double x = i < layer->xData.size() ? layer->xData[i] : static_cast<double>(i);
                return category ? categoryPoint(static_cast<int>(x), values[i]) : point(x, values[i]);
            };
            for (const auto& [format, box] : {std::pair{layer->dataLabelFormat, layer->dataLabelStyle.get()},
                                              std::pair{layer->aggregateLabelFormat, layer->aggregateLabelStyle.get()}}) {
                if (format.isEmpty() || !box)
                    continue;
                const BoxStyle& style = box->style();
                for (std::size_t i = 0; i < values.size(); ++i) {
                    const QString text = layer->labelText(format, static_cast<int>(i));
                    if (text.isEmpty())
                        continue;
                    const QString font = fontOf(style, mFont);
                    const double size = style.fontSize.value_or(kDefaultTextSize);
                    const QSizeF extent = MeasureText(font, size, text);
                    const QPointF p = at(i);
                    const int alignment = style.alignment.value_or(Center);
                    // On swapped bars the label starts 3 pixels right of the tip and the style's
                    // alignment is ignored; elsewhere the alignment says which part of the text
                    // lies on the point.
                    const QRectF r = layer->kind == Layer::Kind::Bar && mSwap
                                         ? anchored(p.x() + 3, p.y(), extent, Left)
                                         : anchored(p.x(), p.y(), extent, alignment);
                    drawText(painter, r, Center, text, font, size, ResolveColor(style.fontColor.value_or(TextColor), Qt::black));
                }
            }
        }

        // Colour axes of contour layers.
        for (const auto& layer : mLayers) {
            if (!layer->colorAxis)
                continue;
            const ColorAxis& axis = *layer->colorAxis;
            const QRectF bar(axis.x, axis.y, axis.length, 12);
            // The strip is filled in columns one pixel wide, each coloured for the value at its
            // centre.
            for (int px = 0; px < axis.length; ++px) {
                const double v = axis.lower + (axis.upper - axis.lower) * (px + 0.5) / axis.length;
                painter.fillRect(QRectF(bar.left() + px, bar.top(), 1, bar.height()), axis.colorFor(v, axis.lower, axis.upper));
            }
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bar);
            // Filled directly instead of through resolveScale, so no step is worked out: a major
            // step of 0 leaves the strip without labels.
            Scale scale;
            scale.lower = axis.lower;
            scale.upper = axis.upper;
            scale.step = axis.majorStep;
            const Mapping m{scale, bar.left(), bar.right()};
            const QString font = axis.labelFont.isEmpty() ? mFont : axis.labelFont;
            // Follows the lowest label so that the title clears them; without labels the title
            // sits just below the strip.
            double labelBottom = bar.bottom();
            for (const auto& [v, label] : ticks(scale)) {
                const QSizeF size = MeasureText(font, axis.labelSize, label);
                const QRectF r = anchored(m(v), bar.bottom() + 3, size, Top);
                drawText(painter, r, Center, label, font, axis.labelSize, ResolveColor(axis.labelColor, Qt::black));
                labelBottom = std::max(labelBottom, r.bottom());
            }
            if (!axis.title.isEmpty()) {
                const QString titleFont = axis.titleFont.isEmpty() ? mFont : axis.titleFont;
                const QSizeF size = MeasureText(titleFont, axis.titleSize, axis.title);
                drawText(painter, anchored(bar.center().x(), labelBottom + 2, size, Top), Center, axis.title, titleFont,
                         axis.titleSize, Qt::black);
            }
        }
    }

    // Legend: one entry per named data set, in layer order.
    if (mLegend) {
        // An entry is a line sample 14 pixels long with its text 18 pixels from the entry's start.
        // In a horizontal legend a text 50 wide moves the next entry on by 18 + 50 + 12 = 80. Data
        // sets without a name take up no room.
        double x = mLegend->x + 4;
        double y = mLegend->y + 4;
        const QString font = mLegend->font.isEmpty() ? mFont : mLegend->font;
        for (const auto& layer : mLayers) {
            for (const auto& set : layer->dataSets) {
                if (set->label.isEmpty())
                    continue;
                const QSizeF size = MeasureText(font, mLegend->size, set->label);
                painter.setPen(QPen(ResolveColor(set->color, kDataColor), std::max(1, layer->lineWidth)));
                painter.drawLine(QPointF(x, y + size.height() / 2), QPointF(x + 14, y + size.height() / 2));
                drawText(painter, QRectF(x + 18, y, size.width(), size.height()), Left, set->label, font, mLegend->size,
                         Qt::black);
                if (mLegend->vertical)
                    y += size.height() + 2;
                else
                    x += 18 + size.width() + 12;
            }
        }
    }

    for (const auto& table : mTables) {
        // The size is needed to anchor the table, so measuring has to come before the placement
        // and cannot be left to drawTable.
        if (!table->measured())
            table->measure();
        const QRectF placed = anchored(table->x(), table->y(), QSizeF(table->getWidth(), table->getHeight()),
                                       table->alignment());
        drawTable(painter, *table, placed.left(), placed.top(), mFont);
    }
    for (TextBox* box : front)
        drawTextBox(box);
    // The painter has to let go of the image before it is handed to the caller.
    painter.end();
    return image;
}

} // namespace charts
