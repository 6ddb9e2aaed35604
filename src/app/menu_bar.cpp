/*
 * Walks the menu table once to create the Qt menus and actions, filing each action by name and,
 * where it applies, among the items that carry a mark or change caption. A click runs the item's
 * command through `run`; marks and captions are refreshed when Sync copies them from the session,
 * so Sync must follow whatever changes that state. Pointers to the table's captions are kept, so
 * the table must outlive the bar.
 */
#include "app/menu_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace vostrell::app {
namespace {

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

MenuBar::MenuBar(QMenuBar* bar, std::function<void(session::MenuCommand)> run) : QObject(bar) {
  std::map<std::string_view, QMenu*> menus;
  // The radio items of a submenu show a bullet and exclude each other; a group may be empty.
  std::map<std::string_view, QActionGroup*> radioGroups;
  for (const session::MenuItemDef& def : session::kMenuTree) {
    // A submenu must stand before its children in the table: `at` throws std::out_of_range for a
    // parent not built yet.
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
    if (def.check != session::MenuCheck::None) {
      action->setCheckable(true);
      checkable_.push_back({action, def.command});
    }
    if (def.check == session::MenuCheck::Radio) {
      // A reference to the map slot, so the group created for a parent's first radio item is found
      // again by its later ones.
      QActionGroup*& group = radioGroups[def.parent];
      if (!group) {
        group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
      }
      group->addAction(action);
    }
    // An item with no English caption keeps its initial caption for good.
    if (!def.caption.english.empty()) captioned_.push_back({action, &def.caption});
  }
}

QAction* MenuBar::Item(std::string_view name) const {
  const auto it = items_.find(name);
  return it == items_.end() ? nullptr : it->second;
}

void MenuBar::SetShellMark(session::MenuCommand command, std::function<bool()> marked) {
  shellMarks_[command] = std::move(marked);
}

void MenuBar::Sync(const session::MapSession& session) {
  // A click toggles a checkable item behind the session's back: every mark is set from the session.
  for (const auto& [a, command] : checkable_) {
    session::MenuMark mark = session.MarkOf(command);
    // A shell mark replaces the session's answer and is never bold.
    if (const auto shell = shellMarks_.find(command); shell != shellMarks_.end())
      mark = {shell->second(), false};
    // setChecked does not emit triggered, so syncing runs no command.
    a->setChecked(mark.marked);
    QFont f = a->font();
    f.setBold(mark.isDefault);
    a->setFont(f);
  }
  // Without a caption language the present texts stay.
  if (const auto language = session.CaptionLanguage()) {
    for (const auto& [a, caption] : captioned_) a->setText(Utf8(caption->Pick(*language)));
  }
}

}  // namespace vostrell::app
