/*
 * Shows units in a dockable table that can be filtered and sorted while its rows keep being
 * replaced. Rows enter through the panel's SetRows, which hands them to the model; the model
 * stores each unit with its finished cell texts, and a proxy filters and orders them for the
 * table. Indexes from the table therefore belong to the proxy and must go through mapToSource
 * before they address the model. A row number does not identify a unit from one update to the
 * next, so the selection is carried over by track. Column widths are measured after the model has
 * its new texts.
 */
#include "app/unit_list_panel.h"

#include <QCloseEvent>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "telemetry/datagram.h"

namespace vostrell::app {
namespace {

QString Text(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// A plain cast without a check, so callers pass a column from 0 to below kUnitListColumns.
session::UnitListColumn ColumnOf(int column) { return static_cast<session::UnitListColumn>(column); }

// The coalition cell's text colour: the map's own, red and blue, darkened to read on white.
QVariant CoalitionForeground(std::uint32_t colour) {
  const std::optional<telemetry::Coalition> coalition = telemetry::CoalitionOf(colour);
  // An empty value leaves the cell in the table's normal text colour.
  if (!coalition) return {};
  switch (*coalition) {
    case telemetry::Coalition::Own: return QColor(150, 110, 0);
    case telemetry::Coalition::Red: return QColor(190, 0, 0);
    case telemetry::Coalition::Blue: return QColor(0, 60, 200);
  }
  return {};
}

// Room beside a cell's text: the cell's margins and the header's sort arrow.
constexpr int kCellRoom = 12;

}  // namespace

// ---- model ----

void UnitListModel::MakeCells(Row& row) const {
  // Texts are made once here, so painting and measuring only read them. Call it again whenever the
  // row's unit or the language changes, or the cells go stale.
  for (int c = 0; c < session::kUnitListColumns; ++c)
    row.cells[static_cast<std::size_t>(c)] = Text(session::UnitListCell(row.unit, ColumnOf(c), language_));
}

// Makes row i hold rows[i] by updating in place instead of resetting the model, which would drop
// the view's selection. Going from 5 rows to 3 removes rows 3 and 4 and rewrites 0 to 2; going
// from 3 to 5 rewrites 0 to 2 and inserts 3 and 4.
void UnitListModel::SetRows(std::vector<session::UnitListRow> rows, base::Language language) {
  // Comes first, so that the cells made below already use the new language.
  if (language != language_) SetLanguage(language);
  const int before = static_cast<int>(rows_.size()), after = static_cast<int>(rows.size());
  if (after < before) {
    // The begin and end calls must enclose the change to rows_, because the proxy and the view
    // adjust their own row mapping from them.
    beginRemoveRows({}, after, before - 1);
    rows_.resize(static_cast<std::size_t>(after));
    endRemoveRows();
  }
  const int kept = std::min(before, after);
  for (int i = 0; i < kept; ++i) {
    Row& row = rows_[static_cast<std::size_t>(i)];
    row.unit = std::move(rows[static_cast<std::size_t>(i)]);
    MakeCells(row);
  }
  // One signal covers all rewritten rows and lets the proxy filter and sort them again. With no
  // kept rows there is no valid last index to send.
  if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, session::kUnitListColumns - 1));
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    for (int i = before; i < after; ++i) {
      Row row{std::move(rows[static_cast<std::size_t>(i)]), {}};
      MakeCells(row);
      rows_.push_back(std::move(row));
    }
    endInsertRows();
  }
}

void UnitListModel::SetLanguage(base::Language language) {
  if (language == language_) return;
  language_ = language;
  for (Row& row : rows_) MakeCells(row);
  emit headerDataChanged(Qt::Horizontal, 0, session::kUnitListColumns - 1);
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, session::kUnitListColumns - 1));
}

// The pointer leads into rows_ and holds only until the next SetRows. An invalid index has row -1
// and gives null here, so callers can pass a mapped index unchecked and test the result.
const session::UnitListRow* UnitListModel::RowAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return &rows_[static_cast<std::size_t>(row)].unit;
}

// Searches from the top, so the first match wins. kNoTrack is refused at the start, so a row that
// carries it is never found this way.
int UnitListModel::RowOfTrack(session::TrackId track) const {
  if (track == session::kNoTrack) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].unit.track == track) return static_cast<int>(i);
  return -1;
}

int UnitListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells in a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UnitListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : session::kUnitListColumns;
}

QVariant UnitListModel::data(const QModelIndex& index, int role) const {
  const session::UnitListRow* unit = RowAt(index.row());
  if (!unit || index.column() < 0 || index.column() >= session::kUnitListColumns) return {};
  if (role == Qt::DisplayRole)
    return rows_[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
  if (role == Qt::ForegroundRole && ColumnOf(index.column()) == session::UnitListColumn::Coalition)
    return CoalitionForeground(unit->coalitionColour);
  return {};
}

QVariant UnitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= session::kUnitListColumns)
    return {};
  return Text(session::UnitListHeader(ColumnOf(section), language_));
}

// ---- sorting and filtering ----

void UnitListFilter::SetFilterText(const QString& text) {
  // Text made only of blanks becomes empty, and an empty filter shows all rows.
  filter_ = text.trimmed().toStdU16String();
  invalidateFilter();
}

bool UnitListFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (filter_.empty()) return true;
  // The cast is unchecked: the source model must be a UnitListModel, as the panel's constructor
  // sets it.
  const auto* model = static_cast<const UnitListModel*>(sourceModel());
  const session::UnitListRow* row = model->RowAt(sourceRow);
  return row && session::UnitListRowMatches(*row, filter_, model->Language());
}

// Both indexes come from the source model, so they need no mapping. Numbers are compared as
// numbers where both rows have one, which puts 9 before 10; as text, "10" would come before "9".
// If either number is missing, the texts decide.
bool UnitListFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* model = static_cast<const UnitListModel*>(sourceModel());
  const session::UnitListRow* a = model->RowAt(left.row());
  const session::UnitListRow* b = model->RowAt(right.row());
  if (!a || !b) return false;
  const auto column = ColumnOf(left.column());
  const session::UnitListSortKey ka = session::UnitListSortKeyOf(*a, column, model->Language());
  const session::UnitListSortKey kb = session::UnitListSortKeyOf(*b, column, model->Language());
  if (ka.number && kb.number) return *ka.number < *kb.number;
  return ka.text < kb.text;
}

// ---- panel ----

UnitListPanel::UnitListPanel(QWidget* parent, std::function<void(const session::UnitListRow&)> centre,
                             std::function<void()> closed)
    : QDockWidget(parent), closed_(std::move(closed)) {
  // QMainWindow recognises docks by object name when it saves and restores its layout, so a
  // changed name loses the stored place.
  setObjectName("UnitListPanel");
  // Docked at either side of the map, or floating as a window of its own.
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

  model_ = new UnitListModel(this);
  filter_ = new UnitListFilter(this);
  filter_->setSourceModel(model_);
  filter_->setDynamicSortFilter(true);

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  filterField_ = new QLineEdit(body);
  filterField_->setObjectName("UnitListFilter");
  filterField_->setClearButtonEnabled(true);
  layout->addWidget(filterField_);
  table_ = new QTableView(body);
  table_->setObjectName("UnitListTable");
  table_->setModel(filter_);
  // Turning sorting on sorts at once by the header's current column, so the reset to column -1 has
  // to follow it.
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // frame order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  const int rowHeight = table_->fontMetrics().height() + 4;
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(rowHeight);
  // Lets FitColumns make a column as narrow as its text, where the style's own minimum could be
  // wider.
  table_->horizontalHeader()->setMinimumSectionSize(1);
  layout->addWidget(table_);
  setWidget(body);
  // There are no rows yet, so this fits the headers alone.
  FitColumns();

  connect(filterField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { filter_->SetFilterText(text); });
  connect(table_, &QTableView::doubleClicked, this,
          [this, centre = std::move(centre)](const QModelIndex& index) {
            if (const session::UnitListRow* row = model_->RowAt(filter_->mapToSource(index).row()))
              centre(*row);
          });
}

void UnitListPanel::SetRows(std::vector<session::UnitListRow> rows, base::Language language,
                            std::size_t total) {
  // The selection follows its unit (its track) to wherever the unit's row lands; it goes when the
  // unit has left the frame or the filter hides it.
  session::TrackId selected = session::kNoTrack;
  // Read before the model changes: rows are rewritten in place, so afterwards the selected row may
  // hold another unit. If the chosen unit moves from row 2 to row 0, the old selection would still
  // mark row 2.
  const QModelIndexList chosen = table_->selectionModel()->selectedRows();
  if (!chosen.isEmpty()) {
    if (const session::UnitListRow* row = model_->RowAt(filter_->mapToSource(chosen.front()).row()))
      selected = row->track;
  }
  model_->SetRows(std::move(rows), language);
  total_ = total;
  // The model already has this language from SetRows, so this call only renews the caption and the
  // hint. It comes after total_ is set and the rows are in, because the caption uses both counts.
  SetLanguage(language);
  FitColumns();
  if (selected == session::kNoTrack) return;
  // A track that is gone gives row -1, which makes an invalid index, and a row the filter hides
  // maps to an invalid one too. Both cases end in the same check.
  const QModelIndex index = filter_->mapFromSource(model_->index(model_->RowOfTrack(selected), 0));
  if (!index.isValid()) {
    table_->clearSelection();
  } else if (!table_->selectionModel()->isRowSelected(index.row(), {})) {
    // select() leaves the current index alone, so restoring the selection does not fire
    // currentRowChanged.
    table_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

// Columns only grow, so the table does not jitter as texts change: a widest text of 50 pixels
// needs 62, and a column already at 70 stays at 70. All rows of the model are measured, including
// those the filter hides, so typing a filter does not affect the widths.
void UnitListPanel::FitColumns() {
  const QFontMetrics cells = table_->fontMetrics();
  const QFontMetrics header = table_->horizontalHeader()->fontMetrics();
  for (int c = 0; c < session::kUnitListColumns; ++c) {
    int widest = header.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < model_->rowCount(); ++r)
      widest = std::max(widest, cells.horizontalAdvance(model_->index(r, c).data().toString()));
    widest += kCellRoom;
    if (widest > table_->columnWidth(c)) table_->setColumnWidth(c, widest);
  }
}

// Counts the scroll bar even while none is visible, so the columns still fit once one appears.
// Columns of 300 in all, a bar of 16, a frame of 1 and margins of 2 give 300 + 16 + 2 + 4 = 322.
// The result is current only after FitColumns has run on the latest rows.
int UnitListPanel::FittingWidth() const {
  int columns = 0;
  for (int c = 0; c < session::kUnitListColumns; ++c) columns += table_->columnWidth(c);
  const int scrollBar = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
  const QMargins margins = widget()->layout()->contentsMargins();
  return columns + scrollBar + 2 * table_->frameWidth() + margins.left() + margins.right();
}

void UnitListPanel::SetLanguage(base::Language language) {
  // Measuring goes through every cell, so it is done here only when the texts have really changed.
  if (language != model_->Language()) {
    model_->SetLanguage(language);
    FitColumns();
  }
  setWindowTitle(
      Text(session::UnitListCaption(static_cast<std::size_t>(model_->rowCount()), total_, language)));
  filterField_->setPlaceholderText(Text(session::UnitListFilterHint(language)));
}

void UnitListPanel::closeEvent(QCloseEvent* event) {
  // The menu item and the setting follow: the window turns the list off, which hides the panel.
  event->ignore();
  // Calling an empty std::function throws, so a panel built without this callback just ignores the
  // close.
  if (closed_) closed_();
}

}  // namespace vostrell::app
