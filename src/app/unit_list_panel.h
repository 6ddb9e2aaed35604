// The unit list panel, docked beside the map (at either side) or floating as a window of its
// own: the units of the latest frame in a table that sorts by any column and filters by what is
// typed above it. The rows come from the session (UnitList); the window hands them over at most a
// few times a second, and a double-click on a row asks the window to centre the view on that unit.
#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QSortFilterProxyModel>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "session/unit_list.h"

class QLineEdit;
class QTableView;

namespace vostrell::app {

// The rows as a table; cell texts are made once per hand-over, not per paint.
class UnitListModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Replaces the rows in place: rows are the frame's units in the sender's order, which mostly
  // stays the same from frame to frame.
  void SetRows(std::vector<session::UnitListRow> rows, base::Language language);
  void SetLanguage(base::Language language);
  const session::UnitListRow* RowAt(int row) const;
  // The row of a unit's track, -1 none.
  int RowOfTrack(session::TrackId track) const;
  base::Language Language() const { return language_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Row {
    session::UnitListRow unit;
    std::array<QString, session::kUnitListColumns> cells;
  };
  void MakeCells(Row& row) const;

  std::vector<Row> rows_;
  base::Language language_ = base::Language::English;
};

// Sorting by the session's sort keys and filtering by its match rule.
class UnitListFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetFilterText(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  std::u16string filter_;
};

class UnitListPanel : public QDockWidget {
 public:
  // `centre` runs for a double-clicked row; `closed` when the user closes the panel with its button.
  UnitListPanel(QWidget* parent, std::function<void(const session::UnitListRow&)> centre,
                std::function<void()> closed);

  // `total` counts the units the view filter shows, the rows' units and those the icon pool cut
  // off; the caption says how many are shown when that is fewer.
  void SetRows(std::vector<session::UnitListRow> rows, base::Language language, std::size_t total);
  void SetLanguage(base::Language language);
  // The panel's width that shows every column whole, as the columns are fitted now.
  int FittingWidth() const;

  QTableView* Table() const { return table_; }
  QLineEdit* FilterField() const { return filterField_; }
  UnitListModel* Model() const { return model_; }
  UnitListFilter* Filter() const { return filter_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Widens each column to its header and to the widest of its cells; columns never narrow while
  // rows come, so the table does not shake as figures change.
  void FitColumns();

  UnitListModel* model_ = nullptr;
  UnitListFilter* filter_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* filterField_ = nullptr;
  std::function<void()> closed_;
  std::size_t total_ = 0;  // of the last hand-over
};

}  // namespace vostrell::app
