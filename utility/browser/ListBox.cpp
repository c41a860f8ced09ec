#include "utility/browser/ListBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <utility>

namespace ProfileBrowser {

namespace {

// The shorter forms of a cell's text, longest first.
constexpr int kShorterFormsRole = Qt::UserRole + 1;

// The room the style leaves for a cell's text: the cell less a margin on each side.
int TextRoom(const QWidget* list, int cellWidth)
{
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    return cellWidth - 2 * margin;
}

QString FittingForm(const QString& text, const QStringList& shorter, const QFont& font, int room)
{
    const QFontMetrics metrics(font);
    if (shorter.isEmpty() || metrics.horizontalAdvance(text) <= room)
        return text;
    for (const QString& form : shorter)
        if (metrics.horizontalAdvance(form) <= room)
            return form;
    return shorter.last();
}

// Every row of the list: its rank is where the next reorder puts it.
class RankedItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return rank < static_cast<const RankedItem&>(other).rank;
    }
    int rank = 0;
};

// Sets one property of a cell's font (QFont::setBold, QFont::setItalic).
void setFontProperty(QTreeWidgetItem* it, int column, void (QFont::*set)(bool), bool on)
{
    QFont f = it->font(column);
    (f.*set)(on);
    it->setFont(column, f);
}

// A cell's text as drawn, and the font it is drawn in. A bold cell (the current
// display profile's row) tells as much as the rows around it: its form is the one
// the regular weight fits, its letters set closer where the bold ones would run
// past the cell, and in the regular weight where even that is too wide.
std::pair<QString, QFont> CellForm(const QString& text, const QStringList& shorter, QFont font, int room)
{
    if (!font.bold())
        return {FittingForm(text, shorter, font, room), font};
    QFont regular = font;
    regular.setBold(false);
    const QString form = FittingForm(text, shorter, regular, room);
    const int wide = QFontMetrics(font).horizontalAdvance(form);
    if (wide <= room)
        return {form, font};
    constexpr int kClosestSpacingPercent = 90;
    const int percent = int(100.0 * room / wide);
    if (percent >= kClosestSpacingPercent) {
        font.setLetterSpacing(QFont::PercentageSpacing, percent);
        if (QFontMetrics(font).horizontalAdvance(form) <= room)
            return {form, font};
    }
    return {form, regular};
}

} // namespace

ListRow::ListRow(const QStringList& texts) : item_(new RankedItem(texts)) {}

ListRow::~ListRow() { delete item_; }

ListRow::ListRow(ListRow&& other) noexcept : item_(std::exchange(other.item_, nullptr)) {}

ListRow& ListRow::operator=(ListRow&& other) noexcept
{
    if (this != &other) {
        delete item_;
        item_ = std::exchange(other.item_, nullptr);
    }
    return *this;
}

void ListRow::setTag(int column, const QVariant& tag) { item_->setData(column, Qt::UserRole, tag); }

void ListRow::setShorterForms(int column, const QStringList& forms) { item_->setData(column, kShorterFormsRole, forms); }

void ListRow::setBold(int column, bool on) { setFontProperty(item_, column, &QFont::setBold, on); }

void ListRow::setItalic(int column, bool on) { setFontProperty(item_, column, &QFont::setItalic, on); }

class ListBoxDelegate : public QStyledItemDelegate {
public:
    explicit ListBoxDelegate(ListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->rowHeight_);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (list_->onCellBackgroundPaint) {
            painter->save();
            list_->onCellBackgroundPaint(*painter, option.rect, index.row(), index.column());
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QStringList shorter = index.data(kShorterFormsRole).toStringList();
        if (!shorter.isEmpty())
            std::tie(option->text, option->font) =
                CellForm(option->text, shorter, option->font, TextRoom(list_, option->rect.width()));
    }

private:
    ListBox* list_;
};

ListBox::ListBox(QWidget* parent) : QTreeWidget(parent)
{
    setItemDelegate(new ListBoxDelegate(this));
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The rows stand on the window's own background or on the colours the cell
    // painter gives them, never on the desktop's: so their text keeps a fixed dark
    // colour too, which a dark colour scheme's light text would otherwise replace.
    // A selected row keeps the scheme's highlight, both its colour and its text's.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::AlternateBase, Qt::transparent);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Text, Qt::black);
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
    header()->setSectionsClickable(true);
    // The header is a scroll area of its own: the moves over it reach the move
    // handler through the event filter, so that a hover there counts as one
    // outside the rows.
    header()->setMouseTracking(true);
    header()->viewport()->setMouseTracking(true);
    header()->viewport()->installEventFilter(this);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    setColumns(1);
    setHasHeading(false);
    setColumnsResizable(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { clickHeader(column); });
    // Only a drag of a header's edge is the user's resize; the header also resizes
    // sections itself when columns come and go.
    connect(header(), &QHeaderView::sectionResized, this, [this](int, int, int) {
        if (!applyingWidths_ && QApplication::mouseButtons() != Qt::NoButton)
            userResized_ = true;
    });
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!quietSelection_ && onChange)
            onChange();
    });
}

void ListBox::setColumns(int count)
{
    setColumnCount(std::max(1, count));
    directions_.resize(std::size_t(columnCount()), SortDirection::Ascending);
    applyWidths();
}

void ListBox::setHasHeading(bool on) { setHeaderHidden(!on); }

void ListBox::setHeading(int column, const QString& text)
{
    QTreeWidgetItem* h = headerItem();
    h->setText(column, text);
}

void ListBox::setColumnsResizable(bool on)
{
    header()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void ListBox::setColumnWidths(const QString& widths)
{
    widthsText_ = widths;
    userResized_ = false;
    applyWidths();
}

QString ListBox::columnWidths() const
{
    if (!userResized_)
        return widthsText_;
    const int inner = std::max(1, viewport()->width());
    QStringList parts;
    for (int c = 0; c < columnCount(); ++c)
        parts << QString::number(int(std::lround(100.0 * header()->sectionSize(c) / inner))) + QLatin1Char('%');
    return parts.join(QLatin1Char(','));
}

void ListBox::applyWidths()
{
    const int inner = std::max(0, viewport()->width());
    const QStringList parts = widthsText_.isEmpty() ? QStringList() : widthsText_.split(QLatin1Char(','));
    std::vector<int> widths(std::size_t(columnCount()), -1);
    int used = 0;
    int open = 0;
    for (int c = 0; c < columnCount(); ++c) {
        const QString part = c < parts.size() ? parts[c].trimmed() : QString();
        bool ok = false;
        if (part.endsWith(QLatin1Char('%'))) {
            const double pct = part.chopped(1).toDouble(&ok);
            if (ok)
                widths[std::size_t(c)] = int(inner * pct / 100.0);
        } else if (!part.isEmpty() && part != QLatin1String("*")) {
            const int px = part.toInt(&ok);
            if (ok)
                widths[std::size_t(c)] = px;
        }
        if (widths[std::size_t(c)] >= 0)
            used += widths[std::size_t(c)];
        else
            ++open;
    }
    const int share = open > 0 ? std::max(0, inner - used) / open : 0;
    applyingWidths_ = true;
    for (int c = 0; c < columnCount(); ++c)
        header()->resizeSection(c, widths[std::size_t(c)] >= 0 ? widths[std::size_t(c)] : share);
    applyingWidths_ = false;
}

void ListBox::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    if (!userResized_)
        applyWidths();
}

QTreeWidgetItem* ListBox::item(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? topLevelItem(row) : nullptr;
}

int ListBox::addRow(const QStringList& texts)
{
    insertRowAt(topLevelItemCount(), texts);
    return topLevelItemCount() - 1;
}

void ListBox::insertRowAt(int row, const QStringList& texts)
{
    auto* it = new RankedItem(texts);
    insertTopLevelItem(std::clamp(row, 0, topLevelItemCount()), it);
}

void ListBox::addRowsInOrder(std::vector<ListRow> rows)
{
    if (rows.empty())
        return;
    const int listed = topLevelItemCount();
    QList<QTreeWidgetItem*> items;
    items.reserve(int(rows.size()));
    for (ListRow& row : rows)
        items.append(std::exchange(row.item_, nullptr));
    // One insertion at the end, then one reorder: a row inserted at its place one at
    // a time would move the rows after it, and tell the view, once a row.
    quietSelection_ = true;
    insertTopLevelItems(listed, items);
    quietSelection_ = false;
    if (columnSortDirection(sortColumn_) == SortDirection::None)
        return;
    const int n = topLevelItemCount();
    const auto less = [this](int a, int b) { return compareRows(a, b) < 0; };
    std::vector<int> added(std::size_t(n - listed));
    for (std::size_t i = 0; i < added.size(); ++i)
        added[i] = listed + int(i);
    std::stable_sort(added.begin(), added.end(), less);
    std::vector<int> before(static_cast<std::size_t>(listed));
    for (int i = 0; i < listed; ++i)
        before[std::size_t(i)] = i;
    // The rows already listed stand in order; the merge keeps them before new
    // rows that compare equal, as the stable sort of the whole would.
    std::vector<int> order;
    order.reserve(std::size_t(n));
    std::merge(before.begin(), before.end(), added.begin(), added.end(), std::back_inserter(order), less);
    applyOrder(order);
}

void ListBox::applyOrder(const std::vector<int>& order)
{
    bool moved = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        static_cast<RankedItem*>(topLevelItem(order[i]))->rank = int(i);
        moved = moved || order[i] != int(i);
    }
    if (!moved)
        return;
    // The model's own sort, by the ranks: one layout change, through which the view
    // keeps its selected and current rows.
    quietSelection_ = true;
    model()->sort(0, Qt::AscendingOrder);
    quietSelection_ = false;
}

int ListBox::compareRows(int a, int b) const
{
    int result = 0;
    if (!(onCompareRows && onCompareRows(a, b, sortColumn_, result)))
        result = QString::compare(cellText(a, sortColumn_), cellText(b, sortColumn_), Qt::CaseInsensitive);
    return columnSortDirection(sortColumn_) == SortDirection::Descending ? -result : result;
}

void ListBox::removeRowAt(int row)
{
    if (QTreeWidgetItem* it = item(row)) {
        quietSelection_ = true;
        delete it;
        quietSelection_ = false;
    }
}

void ListBox::deleteAllRows()
{
    quietSelection_ = true;
    clear();
    quietSelection_ = false;
}

QString ListBox::cellText(int row, int column) const
{
    const QTreeWidgetItem* it = item(row);
    return it ? it->text(column) : QString();
}

void ListBox::setCellText(int row, int column, const QString& text)
{
    if (QTreeWidgetItem* it = item(row))
        it->setText(column, text);
}

void ListBox::setCellShorterForms(int row, int column, const QStringList& forms)
{
    if (QTreeWidgetItem* it = item(row))
        it->setData(column, kShorterFormsRole, forms);
}

namespace {

std::pair<QString, QFont> ShownCell(const ListBox& list, const QTreeWidgetItem* it, int column)
{
    if (!it)
        return {QString(), list.font()};
    // The font the delegate paints with: the cell's own over the list's.
    const QVariant own = it->data(column, Qt::FontRole);
    const QFont cellFont = own.isValid() ? qvariant_cast<QFont>(own).resolve(list.font()) : list.font();
    return CellForm(it->text(column), it->data(column, kShorterFormsRole).toStringList(), cellFont,
                    TextRoom(&list, list.header()->sectionSize(column)));
}

} // namespace

QString ListBox::shownCellText(int row, int column) const
{
    return ShownCell(*this, item(row), column).first;
}

QFont ListBox::shownCellFont(int row, int column) const
{
    return ShownCell(*this, item(row), column).second;
}

QVariant ListBox::cellTag(int row, int column) const
{
    const QTreeWidgetItem* it = item(row);
    return it ? it->data(column, Qt::UserRole) : QVariant();
}

void ListBox::setCellTag(int row, int column, const QVariant& tag)
{
    if (QTreeWidgetItem* it = item(row))
        it->setData(column, Qt::UserRole, tag);
}

bool ListBox::cellBold(int row, int column) const
{
    const QTreeWidgetItem* it = item(row);
    return it && it->font(column).bold();
}

void ListBox::setCellBold(int row, int column, bool on)
{
    if (QTreeWidgetItem* it = item(row))
        setFontProperty(it, column, &QFont::setBold, on);
}

bool ListBox::cellItalic(int row, int column) const
{
    const QTreeWidgetItem* it = item(row);
    return it && it->font(column).italic();
}

void ListBox::setCellItalic(int row, int column, bool on)
{
    if (QTreeWidgetItem* it = item(row))
        setFontProperty(it, column, &QFont::setItalic, on);
}

void ListBox::invalidateCell(int row, int column)
{
    QTreeWidgetItem* it = item(row);
    if (!it)
        return;
    QRect r = visualItemRect(it);
    if (column >= 0) {
        r.setLeft(header()->sectionViewportPosition(column));
        r.setWidth(header()->sectionSize(column));
    }
    viewport()->update(r);
}

int ListBox::listIndex() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void ListBox::setListIndex(int row)
{
    QTreeWidgetItem* it = item(row);
    if (!it) {
        if (!selectedItems().isEmpty())
            clearSelection();
        return;
    }
    if (listIndex() == row) {
        if (onChange)
            onChange();
        return;
    }
    setCurrentItem(it);
    it->setSelected(true);
}

QString ListBox::selectedText() const { return cellText(listIndex(), 0); }

int ListBox::scrollPosition() const
{
    return pendingScroll_ >= 0 ? pendingScroll_ : verticalScrollBar()->value();
}

void ListBox::setScrollPosition(int firstRow)
{
    if (!isVisible()) {
        pendingScroll_ = std::max(0, firstRow);
        return;
    }
    pendingScroll_ = -1;
    // Rows added just now are laid out at the view's next turn; the scroll range
    // they give must be there before the position is set.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(std::max(0, firstRow));
}

void ListBox::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (!userResized_)
        applyWidths();
    if (pendingScroll_ >= 0) {
        updateGeometries();
        verticalScrollBar()->setValue(pendingScroll_);
        pendingScroll_ = -1;
    }
}

void ListBox::setDefaultRowHeight(int height)
{
    rowHeight_ = std::max(1, height);
    doItemsLayout();
}

int ListBox::rowFromXY(int x, int y) const
{
    const QPoint vp = viewport()->mapFrom(this, QPoint(x, y));
    if (vp.y() < 0 || vp.x() < 0 || vp.x() >= viewport()->width() || vp.y() >= viewport()->height())
        return -1;
    const QModelIndex index = indexAt(vp);
    return index.isValid() ? index.row() : -1;
}

SortDirection ListBox::columnSortDirection(int column) const
{
    return column >= 0 && std::size_t(column) < directions_.size() ? directions_[std::size_t(column)]
                                                                   : SortDirection::Ascending;
}

void ListBox::setColumnSortDirection(int column, SortDirection direction)
{
    if (column >= 0 && std::size_t(column) < directions_.size())
        directions_[std::size_t(column)] = direction;
}

void ListBox::clickHeader(int column) { runHeaderPress(column, true); }

void ListBox::pressHeader(int column) { runHeaderPress(column, false); }

void ListBox::runHeaderPress(int column, bool fromUser)
{
    if (column < 0 || column >= columnCount())
        return;
    if (onHeaderPressed && onHeaderPressed(column))
        return;
    if (fromUser) {
        if (column == sortColumn_) {
            const SortDirection d = columnSortDirection(column);
            setColumnSortDirection(column, d == SortDirection::Descending ? SortDirection::Ascending
                                                                          : SortDirection::Descending);
        }
        sortColumn_ = column;
    } else {
        sortColumn_ = column;
    }
    if (onSortColumn && onSortColumn(column))
        return;
    sortRows();
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typed) {
        event->ignore();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ListBox::sortRows()
{
    const SortDirection direction = columnSortDirection(sortColumn_);
    if (direction == SortDirection::None || topLevelItemCount() < 2)
        return;
    const int n = topLevelItemCount();
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    const auto less = [this](int a, int b) { return compareRows(a, b) < 0; };
    // A list read in order is sorted already; looking costs a comparison a row.
    if (std::is_sorted(order.begin(), order.end(), less))
        return;
    std::stable_sort(order.begin(), order.end(), less);
    applyOrder(order);
}

void ListBox::paintEvent(QPaintEvent* event)
{
    // The area below the last row is painted by the background handler too, row by
    // row at the default height, as if empty rows stood there.
    if (onCellBackgroundPaint) {
        QPainter painter(viewport());
        int top = 0;
        int row = scrollPosition();
        const int count = topLevelItemCount();
        if (count > 0) {
            const QRect last = visualItemRect(topLevelItem(count - 1));
            top = last.isValid() ? last.bottom() + 1 : 0;
            row = count;
        }
        for (; top < viewport()->height(); top += rowHeight_, ++row)
            for (int c = 0; c < columnCount(); ++c) {
                const QRect cell(header()->sectionViewportPosition(c), top, header()->sectionSize(c), rowHeight_);
                painter.save();
                onCellBackgroundPaint(painter, cell, row, c);
                painter.restore();
            }
    }
    QTreeWidget::paintEvent(event);
}

void ListBox::enterEvent(QEvent* event)
{
    QTreeWidget::enterEvent(event);
    if (onMouseEnter)
        onMouseEnter();
}

void ListBox::leaveEvent(QEvent* event)
{
    QTreeWidget::leaveEvent(event);
    if (onMouseExit)
        onMouseExit();
}

bool ListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header()->viewport() && event->type() == QEvent::MouseMove && onMouseMove) {
        const QPoint p = header()->viewport()->mapTo(this, static_cast<QMouseEvent*>(event)->pos());
        onMouseMove(p.x(), p.y());
    }
    return QTreeWidget::eventFilter(watched, event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (onMouseMove) {
        const QPoint p = viewport()->mapTo(this, event->pos());
        onMouseMove(p.x(), p.y());
    }
}

} // namespace ProfileBrowser
