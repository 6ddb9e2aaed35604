#include "app/menu_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace vostrell::app {
namespace {

// The items whose check mark the session keeps.
constexpr const char* kMarkedItems[] = {
    "EN1",           "RU1",       "N5",          "N6",         "N7",          "N8",           "N10",
    "x11",           "x21",       "x31",         "N16",        "N17",         "PositionItem", "MeasureItem",
    "DataWatchItem", "RingsOff",  "Rings10Km",   "Rings20Km",  "Rings50Km",   "Rings10Nm",    "Rings20Nm",
    "TrailsOff",     "Trails30S", "Trails1Min",  "Trails3Min", "ThreatsItem", "DimOff",       "Dim25",
    "Dim50",         "Dim75",     "UnitListItem"};

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

MenuBar::MenuBar(QMenuBar* bar, std::function<void(session::MenuCommand)> run) : QObject(bar) {
  std::map<std::string_view, QMenu*> menus;
  for (const session::MenuItemDef& def : session::kMenuTree) {
    QMenu* parentMenu = def.parent.empty() ? nullptr : menus.at(def.parent);
    QAction* action = nullptr;
    if (def.kind == session::MenuKind::Submenu) {
      QMenu* menu =
          parentMenu ? parentMenu->addMenu(Utf8(def.initialCaption)) : bar->addMenu(Utf8(def.initialCaption));
      menus[def.name] = menu;
      action = menu->menuAction();
    } else if (def.kind == session::MenuKind::Separator) {
      action = parentMenu->addSeparator();
    } else {
      action = parentMenu ? parentMenu->addAction(Utf8(def.initialCaption))
                          : bar->addAction(Utf8(def.initialCaption));
      QObject::connect(action, &QAction::triggered, this, [run, command = def.command] { run(command); });
    }
    action->setObjectName(Utf8(def.name));
    // No item has a shortcut or an accelerator letter.
    action->setShortcut(QKeySequence());
    action->setIconVisibleInMenu(false);
    items_[std::string(def.name)] = action;
  }
  for (const char* name : kMarkedItems) Item(name)->setCheckable(true);
  // TRACK shows a radio-style bullet when on: a one-item group that may be empty.
  auto* trackGroup = new QActionGroup(this);
  trackGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  trackGroup->addAction(Item("N10"));
  // The range ring choices show as radio items: one of them is chosen.
  auto* ringsGroup = new QActionGroup(this);
  ringsGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const session::RingChoice& choice : session::kRingChoices) ringsGroup->addAction(Item(choice.item));
}

QAction* MenuBar::Item(std::string_view name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void MenuBar::Sync(const session::MapSession& session) {
  // A click toggles a checkable item behind the session's back: every mark is set from the session.
  for (const char* name : kMarkedItems) {
    const session::MenuMark mark = session.MarkOf(name);
    QAction* a = Item(name);
    a->setChecked(mark.marked);
    QFont f = a->font();
    f.setBold(mark.isDefault);
    a->setFont(f);
  }
  if (const auto language = session.CaptionLanguage()) {
    for (const session::CaptionPair& c : session::kCaptionSets)
      Item(c.name)->setText(Utf8(*language == 0 ? c.english : c.russian));
  }
}

}  // namespace vostrell::app
