#pragma once
// The framework's list box on Qt, as far as the profile browser uses it: rows of
// texts with a tag per cell and bold or italic cells; a header whose press sorts
// (header-pressed, sort-column and compare-rows handlers, one sort direction per
// column); column widths in the framework's text form ("72%,28%"); the first visible
// row; a background handler called for every visible cell, the empty area below the
// last row included; and pointer enter, move and exit handlers.
//
// Rows are numbered from 0 in their present order. Handlers are plain functions set
// by the owning window; a handler that answers true stops the list's own behaviour.

#include <QTreeWidget>
#include <QVariant>

#include <functional>
#include <vector>

namespace ProfileBrowser {

enum class SortDirection { None = 0, Ascending = 1, Descending = -1 };

// A row made before it joins a list: its cells are set without the list hearing of
// each one, and a batch of rows joins at once (ListBox::addRowsInOrder).
class ListRow {
public:
    explicit ListRow(const QStringList& texts);
    ~ListRow();
    ListRow(ListRow&& other) noexcept;
    ListRow& operator=(ListRow&& other) noexcept;

    // As the list's setCellTag, setCellShorterForms, setCellBold and setCellItalic.
    void setTag(int column, const QVariant& tag);
    void setShorterForms(int column, const QStringList& forms);
    void setBold(int column, bool on);
    void setItalic(int column, bool on);

private:
    friend class ListBox;
    QTreeWidgetItem* item_;
};

class ListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    // Columns and header.
    void setColumns(int count);
    int columnCountFw() const { return columnCount(); }
    void setHasHeading(bool on);
    void setHeading(int column, const QString& text);
    void setColumnsResizable(bool on);
    // The framework's width list: comma-separated entries "N%" (of the list's inner
    // width) or "N" (pixels); columns without an entry share what is left. Reading
    // answers the text last set until the user resizes a column, then the widths as
    // whole percentages.
    void setColumnWidths(const QString& widths);
    QString columnWidths() const;

    // Rows.
    int addRow(const QStringList& texts);
    // Adds rows where a sort in the sorted column's direction would put them, rows
    // that compare equal after those already listed and in their given order: as
    // adding them all and sorting once would. The selected row stays selected and
    // the current row current; the change handler is not called.
    void addRowsInOrder(std::vector<ListRow> rows);
    void insertRowAt(int row, const QStringList& texts);
    void removeRowAt(int row);
    void deleteAllRows();
    int rowCount() const { return topLevelItemCount(); }
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    // Shorter forms of a cell's text, longest first: the cell shows its text when
    // it fits the column, else the first form that fits, else the last. A bold
    // cell shows the form a regular one would, its letters set closer where needed.
    void setCellShorterForms(int row, int column, const QStringList& forms);
    // The text the cell shows at the column's present width, and its font.
    QString shownCellText(int row, int column) const;
    QFont shownCellFont(int row, int column) const;
    QVariant cellTag(int row, int column) const;
    void setCellTag(int row, int column, const QVariant& tag);
    bool cellBold(int row, int column) const;
    void setCellBold(int row, int column, bool on);
    bool cellItalic(int row, int column) const;
    void setCellItalic(int row, int column, bool on);
    // Redraws a cell; column -1 the whole row.
    void invalidateCell(int row, int column);

    // Selection: -1 when none. Setting it raises the change handler.
    int listIndex() const;
    void setListIndex(int row);
    // The text of column 0 of the selected row; "" when none.
    QString selectedText() const;

    // Scrolling and geometry.
    int scrollPosition() const;
    void setScrollPosition(int firstRow);
    int defaultRowHeight() const { return rowHeight_; }
    void setDefaultRowHeight(int height);
    // The row at a point in the list's own coordinates; -1 over the header, below the
    // last row or outside the rows.
    int rowFromXY(int x, int y) const;

    // Sorting.
    int sortedColumn() const { return sortColumn_; }
    void setSortedColumn(int column) { sortColumn_ = column; }
    SortDirection columnSortDirection(int column) const;
    void setColumnSortDirection(int column, SortDirection direction);
    // A press of a header from code: the handlers and the sort in the column's
    // direction, without changing it.
    void pressHeader(int column);
    // The sort itself, in the sorted column's direction.
    void sortRows();

    // Handlers.
    std::function<bool(QPainter&, const QRect&, int row, int column)> onCellBackgroundPaint;
    std::function<void()> onChange;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    std::function<void(int x, int y)> onMouseMove;
    // Answers true when it set result (< 0, 0, > 0).
    std::function<bool(int row1, int row2, int column, int& result)> onCompareRows;
    std::function<bool(int column)> onSortColumn;
    std::function<bool(int column)> onHeaderPressed;

    // The user's click on a header: toggles the direction of the column already sorted,
    // else makes the column the sorted one; then as pressHeader.
    void clickHeader(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Typed characters go on to the window, whose single-key commands they are; the
    // list keeps its navigation keys and does no type-ahead search.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ListBoxDelegate;
    void applyWidths();
    // Puts the rows in the order given (row numbers, first row first) as one change
    // of the layout, which keeps the selection and the current row.
    void applyOrder(const std::vector<int>& order);
    // The sorted column's comparison of two rows (< 0, 0, > 0), its direction applied.
    int compareRows(int a, int b) const;
    void runHeaderPress(int column, bool fromUser);
    QTreeWidgetItem* item(int row) const;

    int rowHeight_ = 24;
    int sortColumn_ = 0;
    std::vector<SortDirection> directions_;
    QString widthsText_;
    bool userResized_ = false;
    bool applyingWidths_ = false;
    bool quietSelection_ = false;
    int pendingScroll_ = -1; // set while hidden: the scroll range exists once shown
};

} // namespace ProfileBrowser
