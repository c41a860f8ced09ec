/*
 * Builds and measures grids of text boxes. Setters write a log line and then store the value in
 * the box's own style, without touching any size. styleAt() merges the table, column, row and cell
 * styles, and measure() uses the result to fill the column widths and row heights that the size
 * getters read. Those sizes therefore stay as they were after a change of text, style or row count
 * until layout() or measure() runs again.
 */
#include "analysis/charts/LabelTable.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace charts {

namespace {

// A function-local static exists from its first use, so a measure can be installed at any time,
// even during static initialisation.
TextMeasure& measureSlot()
{
    static TextMeasure measure;
    return measure;
}

constexpr double kDefaultFontSize = 8;
constexpr std::array<int, 4> kDefaultMargin{3, 3, 1, 1};

} // namespace

void SetTextMeasure(TextMeasure measure)
{
    measureSlot() = std::move(measure);
}

// The size ends up as whole pixels, at least 1 because Qt rejects a pixel size of zero: 8 points
// give 10.67, rounded to 11.
QFont ChartFont(const QString& font, double size)
{
    QFont qfont;
    QString name = font;
    if (name.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".ttc"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".otf"), Qt::CaseInsensitive)) {
        // All three suffixes are four characters long. "courbd.ttf" becomes "courbd", then bold
        // "cour", then Courier. The "bd" ending is read only in file names, so a family name that
        // ends that way is kept whole.
        name.chop(4);
        if (name.endsWith(QStringLiteral("bd"), Qt::CaseInsensitive)) {
            name.chop(2);
            qfont.setBold(true);
        }
        if (name.compare(QStringLiteral("cour"), Qt::CaseInsensitive) == 0) {
            qfont.setStyleHint(QFont::Monospace);
            name = QStringLiteral("Courier");
        }
    }
    // Leaving the family unset is what selects the application's font.
    if (!name.isEmpty() && name.compare(QStringLiteral("System"), Qt::CaseInsensitive) != 0)
        qfont.setFamily(name);
    // Sizes are points at 96 pixels to the inch, whatever the target's resolution.
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 4.0 / 3.0))));
    return qfont;
}

QSizeF MeasureText(const QString& font, double size, const QString& text)
{
    if (measureSlot())
        return measureSlot()(font, size, text);
    // Font metrics need a running GUI application. Without one the size is estimated from the
    // character count: 10 characters at size 8 give 48 by 12.8.
    if (!qGuiApp)
        return QSizeF(text.size() * size * 0.6, size * 4.0 / 3.0 * 1.2);
    const QFontMetricsF metrics(ChartFont(font, size));
    // The widest line sets the width and the number of lines the height. Splitting an empty text
    // still yields one line, so it has a height but no width.
    const QStringList lines = text.split(u'\n');
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QSizeF(width, metrics.height() * lines.size());
}

// An unset field leaves the current value alone, so styles must be applied from the most general
// to the most specific.
void BoxStyle::overlay(const BoxStyle& over)
{
    if (over.font)
        font = over.font;
    if (over.fontSize)
        fontSize = over.fontSize;
    if (over.fontColor)
        fontColor = over.fontColor;
    if (over.alignment)
        alignment = over.alignment;
    if (over.margin)
        margin = over.margin;
    if (over.background)
        background = over.background;
    if (over.edge)
        edge = over.edge;
    if (over.width)
        width = over.width;
    if (over.height)
        height = over.height;
}

// A box without a log works normally and records nothing. The name is read at the time of the
// call, so a cell that has moved is logged under its new position.
void TextBox::log(const QString& method, const QStringList& arguments)
{
    if (mLog)
        mLog->add(mName, method, arguments);
}

void TextBox::setText(const QString& text)
{
    log(QStringLiteral("setText"), {LogText(text)});
    mText = text;
}

void TextBox::setAlignment(int alignment)
{
    log(QStringLiteral("setAlignment"), {QString::number(alignment)});
    mStyle.alignment = alignment;
}

void TextBox::setMargin(int left, int right, int top, int bottom)
{
    log(QStringLiteral("setMargin"),
        {QString::number(left), QString::number(right), QString::number(top), QString::number(bottom)});
    mStyle.margin = std::array<int, 4>{left, right, top, bottom};
}

void TextBox::setFontSize(double height, double width)
{
    log(QStringLiteral("setFontSize"), {LogNumber(height), LogNumber(width)});
    mStyle.fontSize = height;
}

void TextBox::setFontStyle(const QString& font, int index)
{
    log(QStringLiteral("setFontStyle"), {LogText(font), QString::number(index)});
    mStyle.font = font;
}

void TextBox::setFontColor(Color color)
{
    log(QStringLiteral("setFontColor"), {LogColor(color)});
    mStyle.fontColor = color;
}

// The angle is held outside BoxStyle, so styleAt() does not pass a row's or column's angle on to
// its cells.
void TextBox::setFontAngle(double angle)
{
    log(QStringLiteral("setFontAngle"), {LogNumber(angle)});
    mAngle = angle;
}

void TextBox::setBackground(Color color, Color edge, int raised)
{
    log(QStringLiteral("setBackground"), {LogColor(color), LogColor(edge), QString::number(raised)});
    mStyle.background = color;
    // The edge is set even when the caller leaves it out: DefaultColor is then a real setting and
    // replaces an edge colour from the column or table.
    mStyle.edge = edge;
}

void TextBox::setWidth(int width)
{
    log(QStringLiteral("setWidth"), {QString::number(width)});
    mStyle.width = width;
}

void TextBox::setHeight(int height)
{
    log(QStringLiteral("setHeight"), {QString::number(height)});
    mStyle.height = height;
}

void TextBox::setZOrder(int z)
{
    log(QStringLiteral("setZOrder"), {QString::number(z)});
    mZOrder = z;
}

int TextBox::getWidth() const
{
    // A cell answers with its column's width, so a width set on the cell itself has no effect
    // here, and the answer is 0 until the table has been measured.
    if (mTable)
        return mTable->getColWidth(mCol);
    if (mStyle.width)
        return *mStyle.width;
    const auto margin = mStyle.margin.value_or(kDefaultMargin);
    const QSizeF size = MeasureText(mStyle.font.value_or(QString()), mStyle.fontSize.value_or(kDefaultFontSize), mText);
    // Rounded up before the margins are added, so the text is not cut: 40.2 with the default
    // margins gives 41 + 3 + 3 = 47.
    return static_cast<int>(std::ceil(size.width())) + margin[0] + margin[1];
}

int TextBox::getHeight() const
{
    // As with the width, the table's measured row height wins over a height set on the cell.
    if (mTable)
        return mTable->getRowHeight(mRow);
    if (mStyle.height)
        return *mStyle.height;
    const auto margin = mStyle.margin.value_or(kDefaultMargin);
    const QSizeF size = MeasureText(mStyle.font.value_or(QString()), mStyle.fontSize.value_or(kDefaultFontSize), mText);
    return static_cast<int>(std::ceil(size.height())) + margin[2] + margin[3];
}

// The style's name is built from mName, not from the parameter, which has already been moved from.
// This relies on mName being declared before mStyle. A negative column or row count gives none.
MLTable::MLTable(CallLog* log, QString name, int x, int y, int alignment, int cols, int rows)
    : mLog(log), mName(std::move(name)), mX(x), mY(y), mAlignment(alignment), mCols(std::max(0, cols)),
      mStyle(std::make_unique<TextBox>(log, mName + QStringLiteral(".style")))
{
    for (int r = 0; r < rows; ++r)
        appendRowSilently();
    for (int c = 0; c < mCols; ++c)
        mColStyles.push_back(std::make_unique<TextBox>(log, mName + QStringLiteral(".colStyle(%1)").arg(c)));
}

void MLTable::log(const QString& method, const QStringList& arguments)
{
    if (mLog)
        mLog->add(mName, method, arguments);
}

// Adds one row of empty cells and its row style together, so mCells and mRowStyles keep the same
// length and index. Each cell stores a plain pointer to this table, so the table must stay at its
// address while its cells are in use.
void MLTable::appendRowSilently()
{
    const int row = static_cast<int>(mCells.size());
    mCells.emplace_back();
    mRowStyles.push_back(std::make_unique<TextBox>(mLog, QString()));
    for (int c = 0; c < mCols; ++c) {
        auto box = std::make_unique<TextBox>(mLog, QString());
        box->mTable = this;
        box->mCol = c;
        mCells.back().push_back(std::move(box));
    }
    renameRow(row);
}

// Brings the names and stored positions of a row's boxes in line with its index. The row must
// already hold mCols cells, since all of them are visited.
void MLTable::renameRow(int row)
{
    mRowStyles[row]->mName = mName + QStringLiteral(".rowStyle(%1)").arg(row);
    for (int c = 0; c < mCols; ++c) {
        TextBox& box = *mCells[row][c];
        box.mRow = row;
        box.mCol = c;
        box.mName = mName + QStringLiteral(".cell(%1,%2)").arg(c).arg(row);
    }
}

TextBox* MLTable::cell(int col, int row)
{
    // Callers pass the column first while storage is row first. Both are checked here because the
    // vector access below checks nothing.
    if (row < 0 || col < 0 || row >= getRowCount() || col >= mCols)
        throw std::out_of_range("label table cell outside the table");
    return mCells[row][col].get();
}

// The table owns the returned box. Each box has its own allocation, so the pointer stays valid
// when rows or columns are added, and it follows its cell if an inserted row pushes it down.
TextBox* MLTable::setText(int col, int row, const QString& text)
{
    TextBox* box = cell(col, row);
    box->setText(text);
    return box;
}

TextBox* MLTable::getCell(int col, int row)
{
    return cell(col, row);
}

TextBox* MLTable::getRowStyle(int row)
{
    if (row < 0 || row >= getRowCount())
        throw std::out_of_range("label table row outside the table");
    return mRowStyles[row].get();
}

TextBox* MLTable::getColStyle(int col)
{
    if (col < 0 || col >= mCols)
        throw std::out_of_range("label table column outside the table");
    return mColStyles[col].get();
}

void MLTable::appendRow()
{
    log(QStringLiteral("appendRow"));
    appendRowSilently();
}

void MLTable::appendCol()
{
    log(QStringLiteral("appendCol"));
    // mCols grows before the rows do, so each row must receive its new cell before renameRow()
    // runs on it; otherwise the loop there would read past the row's end.
    const int col = mCols++;
    mColStyles.push_back(std::make_unique<TextBox>(mLog, mName + QStringLiteral(".colStyle(%1)").arg(col)));
    for (int r = 0; r < getRowCount(); ++r) {
        auto box = std::make_unique<TextBox>(mLog, QString());
        box->mTable = this;
        mCells[r].push_back(std::move(box));
        renameRow(r);
    }
}

void MLTable::insertRow(int row)
{
    // The log keeps the number the caller asked for, before it is clamped: insertRow(99) on three
    // rows is logged as 99 and adds the row at index 3.
    log(QStringLiteral("insertRow"), {QString::number(row)});
    row = std::clamp(row, 0, getRowCount());
    appendRowSilently();
    // Move the new (last) row into place.
    std::rotate(mCells.begin() + row, mCells.end() - 1, mCells.end());
    // Styles take the same rotation as the cells, so each row keeps its own. Inserting at 1 into
    // A, B, C first gives A, B, C, new and then A, new, B, C.
    std::rotate(mRowStyles.begin() + row, mRowStyles.end() - 1, mRowStyles.end());
    // Rows above the insertion point keep their index, so renaming starts at the new row.
    for (int r = row; r < getRowCount(); ++r)
        renameRow(r);
    // A row placed directly after those already inserted in front also counts. From zero,
    // inserting at 0 and then at 1 gives 2, while a later insert at 3 leaves it at 2.
    if (row <= mInsertedBefore)
        ++mInsertedBefore;
}

// Later overlays win: font sizes of 8 on the table, 10 on the column and 12 on the row give 12,
// unless the cell sets its own. An index out of range skips its layers, and fields that nobody set
// stay empty for the caller to default.
BoxStyle MLTable::styleAt(int col, int row) const
{
    BoxStyle style;
    style.overlay(mStyle->style());
    if (col >= 0 && col < mCols)
        style.overlay(mColStyles[col]->style());
    if (row >= 0 && row < getRowCount()) {
        style.overlay(mRowStyles[row]->style());
        if (col >= 0 && col < mCols)
            style.overlay(mCells[row][col]->style());
    }
    return style;
}

QString MLTable::textAt(int col, int row) const
{
    // Unlike cell(), reading outside the table gives an empty text instead of an exception.
    if (row < 0 || col < 0 || row >= getRowCount() || col >= mCols)
        return QString();
    return mCells[row][col]->text();
}

void MLTable::layout()
{
    log(QStringLiteral("layout"));
    measure();
}

void MLTable::measure()
{
    // Starting again from zero lets columns and rows shrink, and fits both lists to the current
    // number of columns and rows.
    mColWidths.assign(mCols, 0);
    mRowHeights.assign(getRowCount(), 0);
    for (int r = 0; r < getRowCount(); ++r) {
        for (int c = 0; c < mCols; ++c) {
            const BoxStyle style = styleAt(c, r);
            const auto margin = style.margin.value_or(kDefaultMargin);
            const double size = style.fontSize.value_or(kDefaultFontSize);
            const QSizeF text = MeasureText(style.font.value_or(QString()), size, textAt(c, r));
            // An empty cell is as tall as a line of its font.
            const double textHeight = textAt(c, r).isEmpty() ? MeasureText(style.font.value_or(QString()), size,
                                                                           QStringLiteral("0")).height()
                                                             : text.height();
            // The largest cell decides, margins included: cells that need 47 and 30 pixels make
            // the column 47 wide.
            mColWidths[c] = std::max(mColWidths[c], static_cast<int>(std::ceil(text.width())) + margin[0] + margin[1]);
            mRowHeights[r] = std::max(mRowHeights[r], static_cast<int>(std::ceil(textHeight)) + margin[2] + margin[3]);
        }
    }
    // Fixed widths are applied after measuring so that they replace the result even when the text
    // is wider. Only the column style's width counts; one set on a cell, row or the whole table is
    // ignored.
    for (int c = 0; c < mCols; ++c) {
        if (mColStyles[c]->style().width)
            mColWidths[c] = *mColStyles[c]->style().width;
    }
    // Row heights follow the same rule, with only the row style's height taken.
    for (int r = 0; r < getRowCount(); ++r) {
        if (mRowStyles[r]->style().height)
            mRowHeights[r] = *mRowStyles[r]->style().height;
    }
}

int MLTable::getWidth() const
{
    int width = 0;
    // Going through getColWidth() lets a column width fixed after the last layout count in the
    // total.
    for (int c = 0; c < static_cast<int>(mColWidths.size()); ++c)
        width += getColWidth(c);
    return width;
}

int MLTable::getHeight() const
{
    int height = 0;
    // The stored heights are summed as they are, so a row height set after the last layout shows
    // only once the table is measured again.
    for (int h : mRowHeights)
        height += h;
    return height;
}

// A fixed column width counts at once; measured widths need a layout.
int MLTable::getColWidth(int col) const
{
    // A column added since the last measuring has no entry yet and answers 0, even if its width is
    // fixed.
    if (col < 0 || col >= static_cast<int>(mColWidths.size()))
        return 0;
    if (col < static_cast<int>(mColStyles.size()) && mColStyles[col]->style().width)
        return *mColStyles[col]->style().width;
    return mColWidths[col];
}

int MLTable::getRowHeight(int row) const
{
    // Rows without a measured height, such as one just appended, answer 0.
    return row >= 0 && row < static_cast<int>(mRowHeights.size()) ? mRowHeights[row] : 0;
}

} // namespace charts
