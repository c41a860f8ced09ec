#pragma once
// Text boxes and label tables of the chart layer. A label table is a grid of text
// boxes with a style for the whole table, one per row and one per column; a cell
// takes its look from its own settings, then its row's, its column's and last the
// table's. Texts are always plain: no markup of any kind is read in them.

#include "analysis/charts/ChartTypes.h"

#include <QFont>
#include <QSizeF>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace charts {

// How text is measured; the default asks Qt's font metrics. Tests put a fixed
// measure in place so that laid-out sizes are the same everywhere.
using TextMeasure = std::function<QSizeF(const QString& font, double size, const QString& text)>;
void SetTextMeasure(TextMeasure measure); // an empty function restores the default
QSizeF MeasureText(const QString& font, double size, const QString& text);
// The Qt font for a font name of the charts: "System" and "" give the
// application's font; a file name ("courbd.ttf") its family, "bd" marking bold.
QFont ChartFont(const QString& font, double size);

struct BoxStyle {
    std::optional<QString> font;
    std::optional<double> fontSize;
    std::optional<Color> fontColor;
    std::optional<int> alignment;
    std::optional<std::array<int, 4>> margin; // left, right, top, bottom
    std::optional<Color> background;
    std::optional<Color> edge;
    std::optional<int> width;
    std::optional<int> height;

    // The fields that `over` sets replace these.
    void overlay(const BoxStyle& over);
};

class TextBox {
public:
    TextBox(CallLog* log, QString name) : mLog(log), mName(std::move(name)) {}

    void setText(const QString& text);
    void setAlignment(int alignment);
    void setMargin(int left, int right, int top, int bottom);
    void setFontSize(double height, double width = 0);
    void setFontStyle(const QString& font, int index = 0);
    void setFontColor(Color color);
    void setFontAngle(double angle);
    void setBackground(Color color, Color edge = DefaultColor, int raised = 0);
    void setWidth(int width);
    void setHeight(int height);
    void setZOrder(int z);

    // A table cell answers its laid-out size; any other box its own.
    int getWidth() const;
    int getHeight() const;

    const QString& text() const { return mText; }
    const BoxStyle& style() const { return mStyle; }
    int zOrder() const { return mZOrder; }
    double angle() const { return mAngle; }
    const QString& name() const { return mName; }

    // Settings made by the chart itself, not by a caller: not logged.
    void initStyle(const BoxStyle& style) { mStyle.overlay(style); }
    void initText(const QString& text) { mText = text; }
    void initAngle(double angle) { mAngle = angle; }

    // Placement of a free text box (addText): its anchor and alignment there.
    int x = 0;
    int y = 0;
    int anchorAlignment = TopLeft;

private:
    friend class MLTable;
    void log(const QString& method, const QStringList& arguments);

    CallLog* mLog;
    QString mName;
    QString mText;
    BoxStyle mStyle;
    int mZOrder = 0;
    double mAngle = 0;
    const class MLTable* mTable = nullptr;
    int mCol = -1;
    int mRow = -1;
};

class MLTable {
public:
    MLTable(CallLog* log, QString name, int x, int y, int alignment, int cols, int rows);

    TextBox* setText(int col, int row, const QString& text);
    TextBox* getCell(int col, int row);
    TextBox* getStyle() { return mStyle.get(); }
    TextBox* getRowStyle(int row);
    TextBox* getColStyle(int col);
    void appendRow();
    void appendCol();
    void insertRow(int row);

    // Measures every column and row; sizes read before the first layout are 0.
    void layout();
    // The same measuring without a log line (the renderer's, for a table that was
    // never laid out).
    void measure();
    bool measured() const { return !mRowHeights.empty() || mCells.empty(); }
    int getWidth() const;
    int getHeight() const;
    int getColCount() const { return mCols; }
    int getRowCount() const { return static_cast<int>(mCells.size()); }
    int getColWidth(int col) const;
    int getRowHeight(int row) const;

    // A text the chart itself puts in (an axis's labels): not logged.
    void initText(int col, int row, const QString& text) { cell(col, row)->initText(text); }

    // For drawing and checking.
    QString textAt(int col, int row) const;
    BoxStyle styleAt(int col, int row) const;
    int x() const { return mX; }
    int y() const { return mY; }
    int alignment() const { return mAlignment; }
    void setPosition(int x, int y) { mX = x; mY = y; }
    // Rows inserted in front of the rows that were there first (an axis's label
    // table keeps its categories after them).
    int insertedRowsBefore() const { return mInsertedBefore; }

private:
    void renameRow(int row);
    void appendRowSilently();
    void log(const QString& method, const QStringList& arguments = {});
    TextBox* cell(int col, int row);

    CallLog* mLog;
    QString mName;
    int mX;
    int mY;
    int mAlignment;
    int mCols;
    std::vector<std::vector<std::unique_ptr<TextBox>>> mCells; // [row][col]
    std::unique_ptr<TextBox> mStyle;
    std::vector<std::unique_ptr<TextBox>> mRowStyles;
    std::vector<std::unique_ptr<TextBox>> mColStyles;
    std::vector<int> mColWidths;
    std::vector<int> mRowHeights;
    int mInsertedBefore = 0;
};

} // namespace charts
