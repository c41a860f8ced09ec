/*
 * Checks the sorted adding of rows to a ListBox against a model worked out separately. Each case
 * sets the sort column and direction on an empty list, adds a first batch, selects a row, then
 * adds the other batches. The model joins the same batches in order and sorts them once with
 * std::stable_sort and a comparison of its own. TimedList supplies the comparison of times, read
 * from the tags of the cells, and counts the calls of the change handler.
 */
#include "utility/browser/ListBox.h"

#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ProfileBrowser;

namespace {

// One row to add, and one element of the model's sort. The name becomes the text of column 0; the
// seconds become the tag of column 1, whose text stays empty.
struct Cell {
    const char* name;
    double seconds;
};

// A list as the browser sets it up: names, and times compared as numbers.
struct TimedList {
    TimedList()
    {
        testsupport::ensureApplication();
        list.setColumns(2);
        // Answering false leaves the column to the list's own comparison, as for the names. For
        // column 1 the result is -1, 0 or 1 in ascending sense, whatever the direction: the list
        // itself turns it round for a descending sort. The handlers capture this, so a TimedList
        // must stay where it was made.
        list.onCompareRows = [this](int a, int b, int column, int& result) {
            if (column != 1)
                return false;
            const double ta = list.cellTag(a, 1).toDouble(), tb = list.cellTag(b, 1).toDouble();
            result = tb > ta ? -1 : (ta > tb ? 1 : 0);
            return true;
        };
        list.onChange = [this] { ++changes; };
    }
    void add(const std::vector<Cell>& batch)
    {
        std::vector<ListRow> rows;
        for (const Cell& c : batch) {
            ListRow row({QString::fromUtf8(c.name), QString()});
            row.setTag(1, c.seconds);
            rows.push_back(std::move(row));
        }
        list.addRowsInOrder(std::move(rows));
    }
    std::vector<QString> names() const
    {
        std::vector<QString> out;
        for (int i = 0; i < list.rowCount(); ++i)
            out.push_back(list.cellText(i, 0));
        return out;
    }
    ListBox list;
    int changes = 0;
};

// Rows added batch by batch stand where one stable sort of all of them, in the
// order they came, puts them; the row the user chose after the first batch stays
// selected and current, and the adding calls no change handler.
TEST(ListBoxTest, RowsAddedInBatchesStandWhereOneSortOfAllPutsThemAndTheSelectionStays)
{
    struct Case {
        const char* what;
        int column;
        SortDirection direction;
        std::vector<std::vector<Cell>> batches;
        const char* chosen; // selected after the first batch
    };
    // Equal keys are spread over the batches so that ties are met across them: "cherry", "Cherry"
    // and "CHERRY" come one per batch and must end in that order. In the same case "Pear" moves
    // from row 2 to row 7 while it is selected.
    const Case cases[] = {
        {"names, ascending, letter case blind, ties in their order of coming",
         0,
         SortDirection::Ascending,
         {{{"Mango", 5}, {"cherry", 1}, {"Pear", 2}},
          {{"apple", 9}, {"Zucchini", 3}, {"Cherry", 4}},
          {{"banana", 7}, {"CHERRY", 0}, {"Quince", 8}, {"aardvark", 6}}},
         "Pear"},
        {"names, descending",
         0,
         SortDirection::Descending,
         {{{"b", 1}, {"d", 2}}, {{"a", 3}, {"e", 4}, {"c", 5}}, {{"f", 6}, {"B", 7}}},
         "b"},
        {"times as numbers, ascending, equal times in their order of coming",
         1,
         SortDirection::Ascending,
         {{{"t100", 100}, {"t9", 9}, {"t50a", 50}}, {{"t1000", 1000}, {"t50b", 50}, {"t0", 0}}, {{"t50c", 50}}},
         "t50a"},
        {"times, descending",
         1,
         SortDirection::Descending,
         {{{"x2", 2}, {"x10", 10}}, {{"x1", 1}, {"x11", 11}, {"x5", 5}}},
         "x2"},
        {"no sort: the order of coming", 0, SortDirection::None, {{{"z", 1}, {"a", 2}}, {{"m", 3}}}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimedList t;
        t.list.setSortedColumn(c.column);
        t.list.setColumnSortDirection(c.column, c.direction);

        // What one sort of all of them gives.
        std::vector<Cell> all;
        for (const auto& batch : c.batches)
            all.insert(all.end(), batch.begin(), batch.end());
        const auto compare = [&](const Cell& a, const Cell& b) {
            const int r = c.column == 1 ? (a.seconds < b.seconds ? -1 : a.seconds > b.seconds ? 1 : 0)
                                        : QString::compare(QString::fromUtf8(a.name), QString::fromUtf8(b.name),
                                                           Qt::CaseInsensitive);
            // Negating the result keeps ties at 0, so equal rows stay in their order of coming
            // when descending too: "b" before "B". Reversing an ascending sort would swap them.
            return (c.direction == SortDirection::Descending ? -r : r) < 0;
        };
        if (c.direction != SortDirection::None)
            std::stable_sort(all.begin(), all.end(), compare);
        std::vector<QString> expected;
        for (const Cell& cell : all)
            expected.push_back(QString::fromUtf8(cell.name));

        t.add(c.batches.front());
        const auto first = t.names();
        // The row is looked up in the list as it stands sorted, not in the batch: "b" comes first
        // in its batch but is row 1 when descending.
        const int chosen = int(std::find(first.begin(), first.end(), QString::fromUtf8(c.chosen)) - first.begin());
        t.list.setListIndex(chosen);
        ASSERT_EQ(t.list.selectedText(), c.chosen);
        // Taken after the selection, which may itself call the handler, so that only calls made by
        // the adding count.
        const int changes = t.changes;
        for (std::size_t b = 1; b < c.batches.size(); ++b)
            t.add(c.batches[b]);

        EXPECT_EQ(t.names(), expected);
        EXPECT_EQ(t.list.selectedText(), c.chosen) << "the selection moved to another row";
        ASSERT_NE(t.list.currentItem(), nullptr);
        // The current item and the selection are separate states in a Qt item view, so each is
        // checked.
        EXPECT_EQ(t.list.currentItem()->text(0), c.chosen) << "the current row moved";
        EXPECT_EQ(t.changes, changes) << "adding rows called the change handler";
        // A sort now changes nothing: the rows stand sorted.
        t.list.sortRows();
        EXPECT_EQ(t.names(), expected);
        EXPECT_EQ(t.list.selectedText(), c.chosen);
    }
}

} // namespace
