#include "app/unit_list_dock.h"

#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "app/unit_list_panel.h"

namespace vostrell::app {
namespace {

constexpr int kUnitListIntervalMs = 250;  // the unit list follows the frames 4 times a second

}  // namespace

UnitListDock::UnitListDock(QMainWindow* window, const session::MapSession& session,
                           std::function<void(const session::UnitListRow&)> centre,
                           std::function<void()> closed)
    : QObject(window), window_(window), session_(session) {
  panel_ = new UnitListPanel(window, std::move(centre), std::move(closed));
  window->addDockWidget(Qt::RightDockWidgetArea, panel_);
  panel_->hide();
  timer_ = new QTimer(this);
  timer_->setInterval(kUnitListIntervalMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (stale_) Refresh();
  });
}

bool UnitListDock::Shown() const { return !panel_->isHidden(); }

void UnitListDock::SetShown(bool shown) {
  if (shown == Shown()) return;
  if (shown) {
    Refresh();  // first, so the columns fit the rows it opens with
    Widen();
    timer_->start();
  } else {
    GiveBackWidth();
    timer_->stop();
  }
}

void UnitListDock::MarkStale() {
  if (Shown()) stale_ = true;
}

void UnitListDock::Refresh() {
  stale_ = false;
  panel_->SetRows(session_.UnitList(), session::TextLanguageOf(session_.CurrentSettings().uiLanguage),
                  session_.UnitListTotal());
}

void UnitListDock::OnSelection(std::function<void(session::TrackId)> selected) {
  QTableView* table = panel_->Table();
  connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this, selected = std::move(selected)](const QModelIndex& current) {
            const QModelIndex source = panel_->Filter()->mapToSource(current);
            const session::UnitListRow* row =
                source.isValid() ? panel_->Model()->RowAt(source.row()) : nullptr;
            selected(row ? row->track : session::kNoTrack);
          });
}

void UnitListDock::Widen() {
  if (panel_->isFloating()) {
    panel_->show();
    return;
  }
  // Docked, the list opens beside the map: the window widens by the list's width (the dock's
  // separator included) as far as the screen has room, so the map keeps its size, and moves left
  // where it would cross the screen's right edge.
  const int listWidth = panel_->FittingWidth();
  const int separator = window_->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, window_);
  const QSize size = window_->size();
  int grow = listWidth + separator;
  if (const QScreen* shown = window_->screen()) {
    const QRect room = shown->availableGeometry();
    const QRect frame = window_->frameGeometry();
    grow = std::clamp(room.width() - frame.width(), 0, grow);
    const int overRight = frame.right() + grow - room.right();
    if (overRight > 0) window_->move(std::max(room.left(), frame.left() - overRight), frame.top());
  }
  panel_->show();
  window_->resize(size.width() + grow, size.height());
  window_->resizeDocks({panel_}, {listWidth}, Qt::Horizontal);
  widened_ = grow;
}

void UnitListDock::GiveBackWidth() {
  // The window gives back the width it gained for the list, if the list is still docked.
  const bool docked = !panel_->isFloating();
  panel_->hide();
  if (docked && widened_ > 0)
    window_->resize(std::max(window_->width() - widened_, window_->minimumWidth()), window_->height());
  widened_ = 0;
}

}  // namespace vostrell::app
